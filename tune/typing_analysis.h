// How a typist types thumb-shift kana, from a recording of the physical key events made while
// they type a practice passage: which key and thumb each kana of the passage needed, which
// presses match them (typing mistakes aligned out and counted apart), which cell the conversion
// engine decides each press as at every simultaneity range with and without continuous shift,
// how long the thumb keys overlapped the characters, and the setting that types it right with
// the widest margin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "engine/conversion_engine.h"

namespace hotaru {

inline constexpr int max_range = 100;
inline constexpr int range_count = max_range + 1;

// Kana of a passage at most; a longer text is cut there.
inline constexpr std::size_t max_passage_kana = 1000;

// Key events of a recording at most; the rest of a longer practice is not recorded.
inline constexpr std::size_t max_recorded_events = 20000;

enum class Thumb : std::uint8_t { none, left, right };

// One kana of a passage and the stroke that types it on the layout: its key, with which thumb.
struct NeededKana {
    char16_t kana = 0;
    int key = 0;
    Thumb thumb = Thumb::none;
};

struct Passage {
    std::vector<NeededKana> kana;
    std::size_t left_out = 0; // characters of the text the layout does not type in one stroke
};

// The stroke that types `kana` in the kana group of layer 0: its own cell holding just that
// kana, unshifted if it can, else with the left thumb, else the right; none if no key does.
std::optional<NeededKana> stroke_for(const LayoutBlock& layout, char16_t kana);

// The characters of `text` the layout types in one stroke, at most max_passage_kana of them;
// line ends and blanks are passed over, everything else it cannot type is counted as left out.
Passage make_passage(const LayoutBlock& layout, std::u16string_view text);

enum class Continuation : std::uint8_t { off, on };
inline constexpr Continuation continuation_states[] = {Continuation::off, Continuation::on};

// The settings a replay varies: the range and the continuous shift of each thumb key.
struct ShiftSettings {
    int range = 50;
    bool left_continuation = true;
    bool right_continuation = true;
};

ShiftSettings shift_settings_of(const LayoutBlock& block);
ShiftSettings shift_settings(int range, Continuation continuation);

// Overlaps in percent of the character's span, in buckets of ten (100 in the last).
inline constexpr int overlap_buckets = 11;
using OverlapHistogram = std::array<int, overlap_buckets>;

enum class StrokeOrder : std::uint8_t { character_first, thumb_first };

// The overlaps of the thumb keys with the characters, in each order: `needed` for the kana that
// need a thumb (the overlap of that thumb), `unwanted` for the kana that need none (the longest
// overlap of either thumb key, when there is one).
struct OverlapDistribution {
    std::array<OverlapHistogram, 2> needed{};   // by StrokeOrder
    std::array<OverlapHistogram, 2> unwanted{}; // by StrokeOrder
};

// The setting that types the recording with the fewest wrong kana and the widest band of ranges
// around it that do as well: the middle of that band.
struct Suggestion {
    int range = 50;
    Continuation continuation = Continuation::on;
    int band_low = 0; // the band: every range in it gives `wrong` wrong kana
    int band_high = 0;
    int wrong = 0;
    // How often zero-delay mode would replace a kana it typed at the press, at this setting, per
    // 100 kana judged.
    double replacements_per_100_kana = 0;
};

struct Analysis {
    std::size_t passage_kana = 0;
    std::size_t judged = 0;      // kana matched by a press of their key
    std::size_t wrong_keys = 0;  // kana typed with another key
    std::size_t missed_keys = 0; // kana whose key was left out
    std::size_t extra_keys = 0;  // presses that match no kana
    std::size_t wrong_at_current = 0;
    // Wrong kana among the judged ones, by continuation (off, on) and range.
    std::array<std::array<int, range_count>, 2> wrong_by_range{};
    OverlapDistribution overlaps;
    std::optional<Suggestion> suggestion; // none when no kana was judged
};

// Whether a layout can be analysed at all: it needs the kana group with thumb shift.
bool has_thumb_shift(const LayoutBlock& layout);

// The analysis of `recording` (key events in the order they came) typed for `passage` on
// `layout`, `current` being the settings in effect. The replays run on `layout` itself, so the
// tool holds one block: each writes its range and continuous shift into the block's settings
// fields and puts back what was there.
Analysis analyse(LayoutBlock& layout, const ShiftSettings& current, const Passage& passage,
                 const std::vector<KeyEvent>& recording);

// What each character press of `recording` types at `settings`, one entry per press in press
// order (empty for a press whose cell types no character).
std::vector<std::u16string> replay_text(LayoutBlock& layout, const std::vector<KeyEvent>& recording,
                                        const ShiftSettings& settings);

// The suggestion from a table of wrong kana; prefers the current continuation and then the
// range nearest the current one among equally wide bands.
Suggestion suggest(const std::array<std::array<int, range_count>, 2>& wrong_by_range,
                   const ShiftSettings& current);

} // namespace hotaru
