// What zero-delay mode gives a typist: a passage typed on the shipped NICOLA layout in several
// styles (keys held or rolled, thumb keys early or late, fast and slow), replayed through the
// engine's replay driver with zero_delay 0 and 1. For each kana, the time from its character key's
// press to its first output in the field; their median and 95th percentile, the Backspaces sent per
// 100 kana, and whether the field ends with the same text in both modes (identical 1). The times
// are the timeline's own milliseconds, not the machine's: the benchmark's wall time is the engine's
// cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/replay_driver.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/field_model.h"
#include "tests/engine/typist.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

constexpr std::u16string_view passage =
    u"きょうはあさからあめがふっていたので、でんしゃにのってがっこうへいきました。"
    u"えきのまえでともだちにあい、いっしょにほんやへよりました。"
    u"あたらしいじしょをかって、ゆっくりよむのがたのしみです。"
    u"かえりにはかぜもやんで、そらがきれいにはれていました。";

constexpr TypistStyle styles[] = {
    {"rolled", {100, 140}, {80, 150}, {-30, 15}, {5, 35}, ThumbRun::released_into_next},
    {"held_apart", {200, 260}, {110, 170}, {-25, 10}, {-60, -30}, ThumbRun::released_into_next},
    {"thumbs_early", {120, 160}, {80, 140}, {-45, -10}, {0, 30}, ThumbRun::released_into_next},
    {"thumbs_late", {120, 160}, {90, 150}, {5, 35}, {5, 35}, ThumbRun::released_into_next},
    {"fast", {70, 95}, {55, 90}, {-15, 12}, {0, 20}, ThumbRun::released_into_next},
    {"slow", {300, 400}, {150, 250}, {-35, 25}, {-80, -20}, ThumbRun::released_into_next},
};

struct TypingOutcome {
    std::u16string text;              // the field at the end, Backspace applied
    std::vector<std::uint32_t> first; // each kana's first output: when the field first held it
    std::size_t backspaces = 0;
};

// The timeline replayed through the engine's replay driver, into a field without IME (kana as
// characters); the thumb keys type nothing themselves.
TypingOutcome type(LayoutBlock& block, const std::vector<KeyEvent>& events,
                   std::uint8_t zero_delay) {
    block.zero_delay = zero_delay;
    block.left_on = block.right_on = 0;
    ReplayDriver driver = make_replay_driver(&block, jis_typing_layout());
    std::vector<Arrival> arrivals;
    replay(driver, events, {InputMode::ime_off},
           [&](const ReplayStep& step) { receive(arrivals, step); });
    TypingOutcome outcome;
    FieldModel field;
    for (const Arrival& arrival : arrivals) {
        field.receive(arrival.stroke);
        if (arrival.stroke.kind == Stroke::Kind::key_down && arrival.stroke.virtual_key == 0x08) {
            ++outcome.backspaces;
        }
        while (outcome.first.size() < field.text.size()) {
            outcome.first.push_back(arrival.time);
        }
    }
    outcome.text = field.text;
    return outcome;
}

double percentile(std::vector<std::uint32_t> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

void BM_ZeroDelayTyping(benchmark::State& state) {
    const TypistStyle& style = styles[state.range(0)];
    const auto zero_delay = static_cast<std::uint8_t>(state.range(1));
    const std::unique_ptr<LayoutBlock> block = load_layout(nicola_file());
    if (block->mode_defined[0] == 0) {
        state.SkipWithError("layouts/nicola.hot could not be loaded");
        return;
    }
    const TypedText typed = typist_timeline(*block, passage, style, 27);
    const std::vector<KeyEvent>& events = typed.events;
    const std::vector<std::uint32_t>& presses = typed.presses;
    TypingOutcome outcome;
    for (auto _ : state) {
        outcome = type(*block, events, zero_delay);
        benchmark::DoNotOptimize(outcome.text.data());
    }
    const TypingOutcome waiting = type(*block, events, 0);
    std::vector<std::uint32_t> latencies;
    for (std::size_t i = 0; i < presses.size() && i < outcome.first.size(); ++i) {
        latencies.push_back(outcome.first[i] - presses[i]);
    }
    state.SetLabel(style.name);
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["backspaces_per_100"] =
        100.0 * static_cast<double>(outcome.backspaces) / static_cast<double>(presses.size());
    state.counters["identical"] = outcome.text == waiting.text ? 1 : 0;
    state.counters["as_typed"] = outcome.text == passage ? 1 : 0;
}

BENCHMARK(BM_ZeroDelayTyping)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(styles) - 1, 1), {0, 1}})
    ->ArgNames({"style", "zero_delay"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace hotaru
