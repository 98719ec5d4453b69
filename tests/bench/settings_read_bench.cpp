// Reading a settings file of a given size as a load does (the encoding told, the lines of the
// first [parameter] section found, the values of its keys taken) and saving one value into it:
// the settings at the top of a file of many megabytes, a user's notes below them. Arguments:
// the file's size in MiB.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace {

std::string settings_file(std::size_t bytes) {
    std::string file = "; \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\r\n[parameter]\r\nlayout=layouts\\"
                       "nicola.hot\r\nthumb_shift_range=77\r\n[notes]\r\n";
    const std::string note =
        "note=\xE3\x81\xBB\xE3\x81\x9F\xE3\x82\x8B " + std::string(80, 'x') + "\r\n";
    while (file.size() < bytes) {
        file += note;
    }
    return file;
}

void ReadSettings(benchmark::State& state) {
    const std::string file = settings_file(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        const hotaru::SettingsFile read = hotaru::read_settings_file(file);
        benchmark::DoNotOptimize(hotaru::settings_value(read, u"thumb_shift_range"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(ReadSettings)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

void SaveOneValue(benchmark::State& state) {
    const std::string file = settings_file(static_cast<std::size_t>(state.range(0)) << 20);
    const std::vector<hotaru::SettingsChange> changes{{u"thumb_shift_range", u"60"}};
    for (auto _ : state) {
        const hotaru::SettingsFile read = hotaru::read_settings_file(file);
        benchmark::DoNotOptimize(hotaru::with_changed_values(file, read, changes));
    }
}
BENCHMARK(SaveOneValue)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
