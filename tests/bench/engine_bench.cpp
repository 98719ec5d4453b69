// The conversion engine's cost per key event over a realistic typing stream on the shipped
// NICOLA layout: rolled keys, thumb keys struck before or just after their character and
// released into the next key, the timer running out when a character is held, with romaji
// output (the longest conversions).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/kana_output.h"
#include "engine/replay_driver.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/typist.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

// Kana drawn from all three planes of the layout's kana group, one each time.
std::u16string random_kana(const LayoutBlock& block, std::size_t count) {
    std::u16string typable;
    for (int mode = 0; mode < 3; ++mode) {
        for (int key = 0; key < no_key; ++key) {
            const KeyEntry& entry = cell(block, 0, mode, key);
            if (entry.count == 1 && code_kind(entry.codes[0]) == CodeKind::kana) {
                typable += kana_character(entry.codes[0]);
            }
        }
    }
    std::mt19937 random(20261218);
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += typable[random() % typable.size()];
    }
    return text;
}

void BM_ConversionPerKeyEvent(benchmark::State& state) {
    const std::unique_ptr<LayoutBlock> block = load_layout(nicola_file());
    ReplayDriver driver = make_replay_driver(block.get(), jis_typing_layout());
    const std::vector<KeyEvent> stream =
        typist_timeline(*block, random_kana(*block, 5000), rolled_nicola, 9).events;
    if (stream.empty() || block->mode_defined[0] == 0) {
        state.SkipWithError("layouts/nicola.hot could not be loaded");
        return;
    }
    std::size_t calls = 0;
    for (auto _ : state) {
        reset_replay(driver);
        calls = 0;
        replay(driver, stream, {InputMode::romaji_input}, [&](const ReplayStep& step) {
            benchmark::DoNotOptimize(step.reaction.output.data());
            ++calls;
        });
    }
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(calls),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

BENCHMARK(BM_ConversionPerKeyEvent)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
} // namespace hotaru
