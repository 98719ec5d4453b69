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
#include <random>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/replay_driver.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/field_model.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

constexpr std::u16string_view passage =
    u"きょうはあさからあめがふっていたので、でんしゃにのってがっこうへいきました。"
    u"えきのまえでともだちにあい、いっしょにほんやへよりました。"
    u"あたらしいじしょをかって、ゆっくりよむのがたのしみです。"
    u"かえりにはかぜもやんで、そらがきれいにはれていました。";

struct Range {
    int low = 0;
    int high = 0;
};

// How a typist strikes the keys, in ms: from one character's press to the next, how long a
// character key is held, when the thumb key goes down against its character (negative: before)
// and when it comes up against the next character's press.
struct TypistStyle {
    const char* name;
    Range interval;
    Range hold;
    Range thumb_press;
    Range thumb_release;
};

constexpr TypistStyle styles[] = {
    {"rolled", {100, 140}, {80, 150}, {-30, 15}, {5, 35}},
    {"held_apart", {200, 260}, {110, 170}, {-25, 10}, {-60, -30}},
    {"thumbs_early", {120, 160}, {80, 140}, {-45, -10}, {0, 30}},
    {"thumbs_late", {120, 160}, {90, 150}, {5, 35}, {5, 35}},
    {"fast", {70, 95}, {55, 90}, {-15, 12}, {0, 20}},
    {"slow", {300, 400}, {150, 250}, {-35, 25}, {-80, -20}},
};

struct KanaKey {
    std::uint16_t scan = 0;
    int plane = 0; // 0 no shift, 1 left thumb, 2 right thumb
};

KanaKey key_of(const LayoutBlock& block, char16_t kana) {
    for (int plane = 0; plane < 3; ++plane) {
        for (std::uint16_t scan = 1; scan < 0x80; ++scan) {
            const std::int32_t key = block.scan_to_key[scan];
            if (key < 0 || key >= no_key) {
                continue;
            }
            const KeyEntry& entry = cell(block, 0, plane, key);
            if (entry.count == 1 && kana_character(entry.codes[0]) == kana) {
                return {scan, plane};
            }
        }
    }
    return {};
}

// The timeline of the passage in `style`; `presses` gets each kana's press time.
std::vector<KeyEvent> typist_timeline(const LayoutBlock& block, const TypistStyle& style,
                                      std::vector<std::uint32_t>& presses) {
    std::mt19937 random(27);
    auto pick = [&](Range range) {
        return range.low + static_cast<int>(random() % (range.high - range.low + 1));
    };
    constexpr std::uint16_t thumb_scans[] = {0x7B, 0x39};
    constexpr std::uint16_t thumb_vks[] = {0x1D, 0x20};
    std::vector<KanaKey> keys;
    for (char16_t kana : passage) {
        keys.push_back(key_of(block, kana));
    }
    std::uint32_t time = 1000;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        presses.push_back(time);
        time += static_cast<std::uint32_t>(pick(style.interval));
    }
    std::vector<KeyEvent> events;
    std::uint32_t thumb_free[2] = {0, 0};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::uint32_t down = presses[i];
        const std::uint32_t next = i + 1 < keys.size() ? presses[i + 1] : down + 300;
        std::uint32_t up = down + static_cast<std::uint32_t>(pick(style.hold));
        if (i + 1 < keys.size() && keys[i + 1].scan == keys[i].scan) {
            up = std::min(up, next - 10); // released before it is pressed again
        }
        events.push_back({keys[i].scan, 0, false, true, down});
        events.push_back({keys[i].scan, 0, false, false, up});
        if (keys[i].plane == 0) {
            continue;
        }
        const int side = keys[i].plane - 1;
        auto press = static_cast<std::uint32_t>(static_cast<int>(down) + pick(style.thumb_press));
        if (thumb_free[side] >= press) {
            press = thumb_free[side] + 10; // struck again after its last stroke
        }
        auto release =
            static_cast<std::uint32_t>(static_cast<int>(next) + pick(style.thumb_release));
        release = std::max(release, std::max(press, down) + 40);
        events.push_back({thumb_scans[side], thumb_vks[side], false, true, press});
        events.push_back({thumb_scans[side], thumb_vks[side], false, false, release});
        thumb_free[side] = release;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
    return events;
}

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
    std::vector<std::uint32_t> presses;
    const std::vector<KeyEvent> events = typist_timeline(*block, style, presses);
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
