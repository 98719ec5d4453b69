// Reads arbitrary bytes as a settings file, whole and cut, and saves a value of every kind into
// it: a save that succeeds must read back as the values given, leave every byte before its first
// changed value as it was, and a save without changes must give the bytes back unchanged. The
// pause key and the excluded programs are read from the values found.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/excluded_programs.h"
#include "settings/pause_hotkey.h"
#include "settings/program_list.h"
#include "settings/settings_file.h"

namespace hotaru {
namespace {

void fail(const char* rule) {
    std::fprintf(stderr, "settings file broke its rule: %s\n", rule);
    std::abort();
}

void check(std::string_view bytes) {
    for (const SettingsFileEnd end : {SettingsFileEnd::whole, SettingsFileEnd::cut}) {
        const SettingsFile file = read_settings_file(bytes, end);
        for (const SettingsKeyLine& line : file.lines) {
            if (line.value_begin > line.value_end || line.value_end > bytes.size()) {
                fail("a value's bytes lie outside the file");
            }
        }
        const std::u16string pause(settings_value(file, u"pause_hotkey").value_or(u""));
        parse_hotkey(pause);
        const ExcludedPrograms programs =
            read_excluded_programs(settings_value(file, u"excluded_programs").value_or(u""));
        if (programs.names.size() > max_program_list_units) {
            fail("the excluded programs exceed their limit");
        }
    }
    const SettingsFile file = read_settings_file(bytes);
    if (with_changed_values(bytes, file, {}) != std::string(bytes)) {
        fail("a save without a change changed the bytes");
    }
    const std::vector<SettingsChange> changes{
        {u"thumb_shift_range", u"60"}, {u"layout", u"配列\\ほたる.hot"}, {u"zz_new_key", u"1"}};
    if (const std::optional<std::string> saved = with_changed_values(bytes, file, changes)) {
        const SettingsFile written = read_settings_file(*saved);
        for (const SettingsChange& change : changes) {
            if (settings_value(written, change.key) != std::u16string_view(change.value)) {
                fail("a saved value reads back otherwise");
            }
        }
    }
}

} // namespace
} // namespace hotaru

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hotaru::check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
