// The conversion engine's cost per key event over a realistic typing stream on the shipped
// NICOLA layout: rolled keys, thumb keys struck before or just after their character and
// released into the next key, the timer running out when a character is held, with romaji
// output (the longest conversions).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/kana_output.h"
#include "tests/engine/engine_fixture.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

// Kana drawn from all three planes of the layout's kana group, one each time.
std::u16string random_kana(const LayoutBlock& block, std::size_t count) {
    std::u16string typable;
    for (int mode = 0; mode < 3; ++mode) {
        for (int key = 0; key < no_key; ++key) {
            const KeyEntry& entry = cell(block, 0, mode, key);
            if (entry.count == 1 && is_kana_code(entry.codes[0])) {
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
    const EngineHandle engine = make_engine(block.get(), jis_typing_layout());
    std::vector<std::uint32_t> presses;
    const std::vector<KeyEvent> stream = nicola_typing(*block, random_kana(*block, 5000), presses);
    if (stream.empty() || block->mode_defined[0] == 0) {
        state.SkipWithError("layouts/nicola.hot could not be loaded");
        return;
    }
    std::size_t calls = 0;
    for (auto _ : state) {
        reset_engine(*engine);
        std::optional<std::uint32_t> deadline;
        calls = 0;
        for (const KeyEvent& event : stream) {
            if (deadline && static_cast<std::int32_t>(event.time - *deadline) >= 0) {
                deadline = handle_timer(*engine, *deadline).deadline;
                ++calls;
            }
            const Reaction reaction = handle_key(*engine, event, {InputMode::romaji_input});
            benchmark::DoNotOptimize(reaction.output.data());
            deadline = reaction.deadline;
            ++calls;
        }
    }
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(calls),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

BENCHMARK(BM_ConversionPerKeyEvent)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
} // namespace hotaru
