/*
 * Splits the setting at ';' and reduces each piece to a bare executable file name. Names that pass
 * the checks are joined again with ';' as the list to match against, and refused pieces are
 * reported with their reason. Blank pieces vanish without a report.
 */
#include "settings/excluded_programs.h"

#include <algorithm>

#include "block/profile_text.h"
#include "settings/program_list.h"

namespace hotaru {
namespace {

constexpr std::u16string_view executable_suffix = u".exe";

// The length check comes first because the subtraction would wrap for a name shorter than the
// suffix.
bool ends_with_suffix(std::u16string_view name) {
    return name.size() >= executable_suffix.size() &&
           same_ignoring_ascii_case(name.substr(name.size() - executable_suffix.size()),
                                    executable_suffix);
}

std::u16string_view without_quotes(std::u16string_view entry) {
    // At least two units are needed, so that a lone quote is not taken as both the opening and the
    // closing one.
    if (entry.size() >= 2 && entry.front() == u'"' && entry.back() == u'"') {
        return trim_spaces_and_tabs(entry.substr(1, entry.size() - 2));
    }
    return entry;
}

} // namespace

ExcludedPrograms read_excluded_programs(std::u16string_view setting) {
    ExcludedPrograms programs;
    std::size_t at = 0;
    // Position size() is still valid for substr. For "a;" the second round starts at 2, reads an
    // empty piece and sets the position to 3, which ends the loop.
    while (at <= setting.size()) {
        const std::size_t semicolon = std::min(setting.find(u';', at), setting.size());
        const std::u16string_view entry = trim_spaces_and_tabs(setting.substr(at, semicolon - at));
        at = semicolon + 1;
        const std::u16string_view unquoted = without_quotes(entry);
        if (unquoted.empty()) {
            continue;
        }
        const std::u16string_view name = executable_name(unquoted);
        if (name.empty()) {
            programs.problems.push_back({std::u16string(entry), ExcludedEntryFault::no_file_name});
            continue;
        }
        if (name.find_first_of(u"*?") != std::u16string_view::npos) {
            programs.problems.push_back({std::u16string(entry), ExcludedEntryFault::wildcard});
            continue;
        }
        // The folder part is already gone, so the colon of "C:\x.exe" does no harm, while
        // "C:x.exe" is refused.
        if (name.find_first_of(u"<>:\"|") != std::u16string_view::npos ||
            std::any_of(name.begin(), name.end(), [](char16_t c) { return c < u' '; })) {
            programs.problems.push_back(
                {std::u16string(entry), ExcludedEntryFault::invalid_character});
            continue;
        }
        std::u16string listed(name);
        if (!ends_with_suffix(listed)) {
            listed += executable_suffix;
        }
        const std::size_t separator_units = programs.names.empty() ? 0 : 1;
        // Once one name fails to fit, later ones are left out even if shorter, but their faults
        // are still reported. With 32760 units stored, "ab.exe" fits exactly (32760 + 1 + 6 =
        // 32767) and "abc.exe" does not.
        if (programs.cut ||
            programs.names.size() + separator_units + listed.size() > max_program_list_units) {
            programs.cut = true;
            continue;
        }
        if (separator_units != 0) {
            programs.names += u';';
        }
        programs.names += listed;
    }
    return programs;
}

} // namespace hotaru
