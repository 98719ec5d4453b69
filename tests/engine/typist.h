// A typist for the engine's tests and benchmarks: the key events of a whole text of kana typed on
// a layout block in a given style, with seeded pseudo-random timings. The left thumb key is
// 無変換 and the right one the space bar (the settings file's defaults).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "block/output_code.h"
#include "engine/conversion_engine.h"
#include "tests/engine/engine_fixture.h"

namespace hotaru::testing_fixture {

struct Range {
    int low = 0;
    int high = 0;
};

// What a thumb key does over a run of kana of its side.
enum class ThumbRun {
    struck_per_kana,   // released before the next kana's press and struck again for it
    held_over_run,     // held down from the run's first kana until after its last
    released_into_next // released against the next kana's press like any other, struck again
};

// How a typist strikes the keys, in ms: from one kana's press to the next, how long a character
// key is held, when a thumb key goes down against its kana (negative: before) and comes up
// against the next kana's press; what it does over a run of kana of its side; and how often (in
// percent of the kana) a key is held into auto-repeat, Shift is held over a kana, or Backspace is
// typed after one.
struct TypistStyle {
    const char* name;
    Range interval;
    Range hold;
    Range thumb_press;
    Range thumb_release;
    ThumbRun thumb_run = ThumbRun::struck_per_kana;
    int repeat_percent = 0;
    int shift_percent = 0;
    int backspace_percent = 0;
};

// Keys rolled (the next key down before the last is up), each thumb key struck around its kana
// and released 5-35 ms into the next one.
inline constexpr TypistStyle rolled_nicola{"rolled",  {100, 140}, {80, 150},
                                           {-30, 15}, {5, 35},    ThumbRun::released_into_next};

struct KanaKey {
    std::uint16_t scan = 0;
    int plane = 0; // 0 no shift, 1 left thumb, 2 right thumb
};

// The key and plane of the kana group that type `kana` alone (the first found).
inline std::optional<KanaKey> key_of(const LayoutBlock& block, char16_t kana) {
    for (int plane = 0; plane < 3; ++plane) {
        for (std::uint16_t scan = 1; scan < 0x80; ++scan) {
            const std::int32_t key = block.scan_to_key[scan];
            if (key >= 0 && key < no_key && cell(block, 0, plane, key).count == 1 &&
                kana_character(cell(block, 0, plane, key).codes[0]) == kana) {
                return KanaKey{scan, plane};
            }
        }
    }
    return std::nullopt;
}

struct TypedText {
    std::vector<KeyEvent> events;       // in time order
    std::vector<std::uint32_t> presses; // each typed kana's press
    std::u16string without_key;         // the kana no key types, left out
};

// The text as `style` types it, the first kana at 1000 ms.
inline TypedText typist_timeline(const LayoutBlock& block, std::u16string_view text,
                                 const TypistStyle& style, std::uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](Range range) {
        return range.low + static_cast<int>(random() % (range.high - range.low + 1));
    };
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const NamedKey& shift = *key_named("LShift");
    const NamedKey& backspace = *key_named("BS");
    const NamedKey* const thumbs[] = {key_named("Muhenkan"), key_named("Space")};
    TypedText typed;
    std::vector<KanaKey> keys;
    for (char16_t kana : text) {
        if (const std::optional<KanaKey> key = key_of(block, kana)) {
            keys.push_back(*key);
        } else {
            typed.without_key += kana;
        }
    }
    std::vector<std::uint32_t>& presses = typed.presses;
    std::uint32_t time = 1000;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        presses.push_back(time);
        time += static_cast<std::uint32_t>(pick(style.interval));
    }
    std::vector<KeyEvent>& events = typed.events;
    auto add = [&](std::uint16_t scan, std::uint16_t vk, bool down, std::uint32_t at) {
        events.push_back({scan, vk, false, down, at});
    };
    std::uint32_t thumb_free[2] = {0, 0}; // when each thumb key's last stroke came up
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::uint32_t down = presses[i];
        const bool last = i + 1 == keys.size();
        const std::uint32_t next = last ? down + 400 : presses[i + 1];
        std::uint32_t up = down + static_cast<std::uint32_t>(pick(style.hold));
        if (chance(style.repeat_percent)) {
            // Held into auto-repeat: the next kana waits until the key is up.
            up = down + 620;
            for (std::uint32_t repeat = down + 500; repeat < up; repeat += 33) {
                add(keys[i].scan, 0, true, repeat);
            }
            for (std::size_t j = i + 1; j < keys.size(); ++j) {
                presses[j] += 700;
            }
        } else if (!last && keys[i + 1].scan == keys[i].scan) {
            up = std::min(up, next - 10); // released before it is pressed again
        }
        add(keys[i].scan, 0, true, down);
        add(keys[i].scan, 0, false, up);
        if (keys[i].plane == 0 && chance(style.shift_percent)) {
            add(shift.scan_code, shift.virtual_key, true, down - 25);
            add(shift.scan_code, shift.virtual_key, false, up + 5);
        }
        if (!last && chance(style.backspace_percent)) {
            const std::uint32_t gap = presses[i + 1] - up;
            add(backspace.scan_code, backspace.virtual_key, true, up + gap / 3);
            add(backspace.scan_code, backspace.virtual_key, false, up + gap / 3 + 1);
        }
        if (keys[i].plane == 0) {
            continue;
        }
        const int side = keys[i].plane - 1;
        const bool run_goes_on = !last && keys[i + 1].plane == keys[i].plane;
        const bool held_over_run = style.thumb_run == ThumbRun::held_over_run;
        if (held_over_run && thumb_free[side] > down) {
            continue; // still held from an earlier kana of the run
        }
        auto press = static_cast<std::uint32_t>(static_cast<int>(down) + pick(style.thumb_press));
        if (thumb_free[side] + 10 >= press) {
            press = thumb_free[side] + 10; // struck again after its last stroke
        }
        std::size_t run_end = i;
        while (held_over_run && run_end + 1 < keys.size() &&
               keys[run_end + 1].plane == keys[i].plane) {
            ++run_end;
        }
        const std::uint32_t after =
            run_end + 1 < keys.size() ? presses[run_end + 1] : presses[run_end] + 400;
        auto release =
            static_cast<std::uint32_t>(static_cast<int>(after) + pick(style.thumb_release));
        if (run_goes_on && style.thumb_run == ThumbRun::struck_per_kana) {
            release = std::min(release, presses[i + 1] - 5);
        }
        release = std::max(release, std::max(press, down) + 40);
        add(thumbs[side]->scan_code, thumbs[side]->virtual_key, true, press);
        add(thumbs[side]->scan_code, thumbs[side]->virtual_key, false, release);
        thumb_free[side] = release;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
    return typed;
}

} // namespace hotaru::testing_fixture
