// The conversion engine's cost per key event over a realistic thumb-shift typing stream: strokes
// of the home and upper rows, a third of them with a thumb key struck before or just after the
// character, overlapping strokes, some Shift, auto-repeat and the timer running out now and then.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "hook/engine/conversion_engine.h"
#include "tests/hook/engine_fixture.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

// Fills modes 0 to 3 of every key with exactly one code, so each character stroke finds an entry
// whichever of them it lands in. The remainder keeps codes within 0x11 to 0x58: key 70 in mode 3
// gives 70 + 21 = 91, remainder 19, code 0x24.
std::unique_ptr<LayoutBlock> make_typing_block() {
    auto block = make_block();
    for (int key = 0; key < no_key; ++key) {
        for (int mode = 0; mode < 4; ++mode) {
            set_cell(*block, 0, mode, key,
                     {static_cast<std::uint8_t>(0x11 + (key + mode * 7) % 0x48)});
        }
    }
    return block;
}

// Builds the whole stream from a fixed seed, so each run measures the same events. Every stroke
// draws scan, hold, kind and side in that order, used or not; an added or moved draw changes all
// that follows. Times never run backwards, which the deadline check in the benchmark relies on.
std::vector<KeyEvent> typing_stream(std::size_t strokes) {
    std::mt19937 random(20260301);
    const std::uint16_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                   0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
                                   0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34};
    std::vector<KeyEvent> stream;
    std::uint32_t time = 0;
    auto add = [&](std::uint16_t scan, std::uint16_t vk, bool down, std::uint32_t at) {
        stream.push_back({scan, vk, false, down, at});
    };
    for (std::size_t i = 0; i < strokes; ++i) {
        const std::uint16_t scan = scans[random() % std::size(scans)];
        const std::uint32_t hold = 60 + random() % 70;
        // Out of 100: 15 thumb first, 18 thumb second, 3 Shift, 1 held, 13 overlapping, 50 plain.
        const int kind = static_cast<int>(random() % 100);
        const bool left = random() % 2 == 0;
        const std::uint16_t thumb_scan = left ? 0x7B : 0x39;
        const std::uint16_t thumb_vk = left ? 0x1D : 0x20;
        if (kind < 15) { // thumb key first
            add(thumb_scan, thumb_vk, true, time);
            add(scan, 0, true, time + 25);
            add(scan, 0, false, time + 25 + hold);
            add(thumb_scan, thumb_vk, false, time + 40 + hold);
        } else if (kind < 33) { // thumb key just after the character
            add(scan, 0, true, time);
            add(thumb_scan, thumb_vk, true, time + 20);
            add(scan, 0, false, time + hold);
            add(thumb_scan, thumb_vk, false, time + hold + 15);
        } else if (kind < 36) { // Shift
            add(0x2A, 0xA0, true, time);
            add(scan, 0, true, time + 40);
            add(scan, 0, false, time + 40 + hold);
            add(0x2A, 0xA0, false, time + 60 + hold);
        } else if (kind < 37) { // held into auto-repeat
            add(scan, 0, true, time);
            // Seven repeats, at 500, 533 and so on to 698 ms, all before the release at 710.
            for (std::uint32_t at = time + 500; at < time + 700; at += 33) {
                add(scan, 0, true, at);
            }
            add(scan, 0, false, time + 710);
            // Without this the next stroke could start before the release at 710; with it the
            // earliest start is 600 + 60 + 60 = 720.
            time += 600;
        } else if (kind < 50) { // overlapping the next stroke
            const std::uint16_t next = scans[random() % std::size(scans)];
            add(scan, 0, true, time);
            add(next, 0, true, time + 50);
            add(scan, 0, false, time + 70);
            add(next, 0, false, time + 50 + hold);
        } else {
            add(scan, 0, true, time);
            add(scan, 0, false, time + hold);
        }
        // At least 60 ms beyond the hold, so the latest release above, Shift's at hold + 60, is
        // not overtaken by the next stroke.
        time += hold + 60 + random() % 120;
    }
    return stream;
}

void BM_ConversionPerKeyEvent(benchmark::State& state) {
    const auto block = make_typing_block();
    const auto engine = std::make_unique<ConversionEngine>();
    // The engine borrows the block, which is declared first and so outlives it.
    engine->block = block.get();
    engine->typing_layout = jis_typing_layout();
    const std::vector<KeyEvent> stream = typing_stream(5000);
    std::size_t calls = 0;
    for (auto _ : state) {
        // Each pass starts from the same state and so makes the same calls; the reset itself is
        // timed.
        reset_engine(*engine);
        std::optional<std::uint32_t> deadline;
        calls = 0;
        for (const KeyEvent& event : stream) {
            // A timer due at or before the event runs first, at its own due time. The signed
            // difference survives wrap-around of the 32-bit clock: deadline 0xFFFFFFF0 and event
            // 0x10 give 32, so it is due.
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
    // Time per engine call, timer calls included: 10000 calls in a pass of 2 ms show as 200 ns.
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(calls),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

BENCHMARK(BM_ConversionPerKeyEvent)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
} // namespace hotaru
