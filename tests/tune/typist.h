// Scripted typists: the key events of a passage of kana typed on a layout in one of a few
// styles, with fixed pseudo-random timings. The left thumb key is 無変換 and the right one the
// space bar (the settings file's defaults). Platform-free, so the analysis tests and the typing
// under Wine use the same typists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "engine/conversion_engine.h"
#include "tune/typing_analysis.h"

namespace hotaru::testing_typist {

// Times of a thumb key's press and release relative to its character's press, in percent of
// the time to the next character's press; a release from 100 on lies that much into the next
// character's span (the time from its press to the one after), so 160 holds the thumb key down
// for 60% of it.
struct TypingStyle {
    const char* name;
    int thumb_down_low, thumb_down_high;
    int thumb_up_low, thumb_up_high;
    bool holds_through; // the thumb key stays down through the next character of the same thumb
    bool makes_mistakes = false; // a wrong key, a key left out and an extra key
};

// Thumb struck with the character, released a little into the next one.
inline constexpr TypingStyle rolling{"rolling", -15, 10, 105, 125, true};
// Thumb pressed well after the character, held together with it for 25-40% of its span.
inline constexpr TypingStyle late_thumb{"late thumb", 60, 75, 103, 110, true};
// Thumb pressed just before the character and released a third into its span.
inline constexpr TypingStyle early_release{"early release", -8, -4, 30, 45, false};
// Thumb held well into the next character, 55-70% of its span.
inline constexpr TypingStyle long_hold{"long hold", -15, 0, 155, 170, true};
// Rolling, with a wrong key, a key left out and an extra key.
inline constexpr TypingStyle rolling_with_mistakes{
    "rolling with mistakes", -15, 10, 105, 125, true, true};

// The scan code of a key index, as a JIS keyboard's row table places it.
inline std::uint16_t scan_of_key(int key) {
    for (const auto& row : initial_row_table) {
        for (std::uint8_t scan : row) {
            if (scan != 0 && scan_to_key_table[scan] == key) {
                return scan;
            }
        }
    }
    return 0;
}

struct Timings {
    std::uint32_t state;
    int between(int low, int high) {
        state = state * 1103515245u + 12345u;
        return low + static_cast<int>((state >> 16) % static_cast<std::uint32_t>(high - low + 1));
    }
};

struct TypedKey {
    int key;
    Thumb thumb;
};

// The keys a typist presses for the passage: its strokes, with the style's mistakes.
inline std::vector<TypedKey> typed_keys(const Passage& passage, const TypingStyle& style) {
    std::vector<TypedKey> keys;
    for (std::size_t i = 0; i < passage.kana.size(); ++i) {
        const NeededKana& kana = passage.kana[i];
        if (style.makes_mistakes && i == 5) {
            keys.push_back({kana.key == 24 ? 25 : 24, kana.thumb}); // a neighbouring key
            continue;
        }
        if (style.makes_mistakes && i == 12) {
            continue; // left out
        }
        if (style.makes_mistakes && i == 20) {
            keys.push_back({kana.key == 36 ? 37 : 36, Thumb::none}); // an extra key
        }
        keys.push_back({kana.key, kana.thumb});
    }
    return keys;
}

// The key events, in time order, starting at `start` ms; a character every 110-150 ms, each
// released 10-30 ms after the next went down (a key typed twice in a row is released first).
inline std::vector<KeyEvent> type_passage(const Passage& passage, const TypingStyle& style,
                                          std::uint32_t seed = 7, std::uint32_t start = 1000) {
    const std::vector<TypedKey> keys = typed_keys(passage, style);
    Timings timings{seed};
    std::vector<int> press(keys.size() + 2);
    press[0] = static_cast<int>(start);
    for (std::size_t i = 0; i + 1 < press.size(); ++i) {
        press[i + 1] = press[i] + timings.between(110, 150);
    }
    const ThumbShiftKey thumb_keys[2] = {thumb_shift_keys[2], thumb_shift_keys[3]};
    std::vector<KeyEvent> events;
    auto add = [&](std::uint16_t scan, std::uint16_t virtual_key, bool down, int time) {
        events.push_back({scan, virtual_key, false, down, static_cast<std::uint32_t>(time)});
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int interval = press[i + 1] - press[i];
        const std::uint16_t scan = scan_of_key(keys[i].key);
        const bool last = i + 1 == keys.size();
        const bool same_key_next = !last && keys[i + 1].key == keys[i].key;
        add(scan, 0, true, press[i]);
        add(scan, 0, false,
            last            ? press[i] + 80
            : same_key_next ? press[i + 1] - 15
                            : press[i + 1] + timings.between(10, 30));
        if (keys[i].thumb == Thumb::none) {
            continue;
        }
        const ThumbShiftKey& thumb = thumb_keys[keys[i].thumb == Thumb::left ? 0 : 1];
        const bool held_from_before =
            style.holds_through && i > 0 && keys[i - 1].thumb == keys[i].thumb;
        const bool held_on = style.holds_through && !last && keys[i + 1].thumb == keys[i].thumb;
        if (!held_from_before) {
            add(thumb.scan_code, thumb.virtual_key, true,
                press[i] +
                    interval * timings.between(style.thumb_down_low, style.thumb_down_high) / 100);
        }
        if (!held_on) {
            const int up = timings.between(style.thumb_up_low, style.thumb_up_high);
            add(thumb.scan_code, thumb.virtual_key, false,
                up < 100 ? press[i] + interval * up / 100
                         : press[i + 1] + (press[i + 2] - press[i + 1]) * (up - 100) / 100);
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) {
        return static_cast<std::int32_t>(a.time - b.time) < 0;
    });
    return events;
}

} // namespace hotaru::testing_typist
