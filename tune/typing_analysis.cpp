#include "tune/typing_analysis.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "block/output_code.h"
#include "engine/kana_output.h"

namespace hotaru {
namespace {

constexpr int kana_group_modes = 4; // no shift, left thumb, right thumb, little finger

// --- The marked layout: a cell's output names the cell. ---
//
// Every cell of the kana group that the layout fills, and every other cell of a key the layout
// covers (the engine treats such a key as a character key), types three kana instead: those of
// the codes 1 + mode, 1 + key and 1 + layer. Layer references stay, so a prefix key works as
// loaded. Keys the layout leaves empty stay empty and pass as they do.

OutputCode marker_code(int value) {
    return static_cast<OutputCode>(first_kana_code + value);
}

constexpr int marker_length = 3;

struct MarkedCell {
    int layer = 0;
    int mode = 0;
    int key = 0;
};

// The kana code of each character a marker can hold; -1 for any other.
struct MarkerDecoder {
    std::array<int, 0x10000> value_of{};
    MarkerDecoder() {
        value_of.fill(-1);
        for (int code = first_kana_code; code <= last_kana_code; ++code) {
            value_of[kana_character(static_cast<OutputCode>(code))] = code - first_kana_code;
        }
    }
};

const MarkerDecoder& marker_decoder() {
    static const MarkerDecoder decoder;
    return decoder;
}

int cell_count(const KeyEntry& entry) {
    return static_cast<int>(std::min<std::uint32_t>(entry.count, max_codes));
}

bool covers(const LayoutBlock& block, int layer, int key) {
    for (int mode = 0; mode < kana_group_modes; ++mode) {
        if (cell_count(cell(block, layer, mode, key)) > 0) {
            return true;
        }
    }
    return false;
}

void mark_cells(const LayoutBlock& layout, LayoutBlock& marked) {
    for (int layer = 0; layer < layer_count; ++layer) {
        for (int key = 0; key < no_key; ++key) {
            if (!covers(layout, layer, key)) {
                continue;
            }
            for (int mode = 0; mode < kana_group_modes; ++mode) {
                const KeyEntry& source = cell(layout, layer, mode, key);
                KeyEntry& target = cell(marked, layer, mode, key);
                target.count = 0;
                for (int value : {mode, key, layer}) {
                    target.codes[target.count++] = marker_code(value);
                }
                for (int i = 0; i < cell_count(source) && target.count < max_codes; ++i) {
                    if (source.codes[i] >= first_layer_reference_code) {
                        target.codes[target.count++] = source.codes[i];
                    }
                }
            }
        }
    }
}

// What a cell of the layout types, as characters: kana and ASCII; keys and references type none.
std::u16string cell_text(const LayoutBlock& layout, const MarkedCell& marked) {
    std::u16string text;
    const KeyEntry& entry = cell(layout, marked.layer, marked.mode, marked.key);
    for (int i = 0; i < cell_count(entry); ++i) {
        const OutputCode code = entry.codes[i];
        if (is_kana_code(code)) {
            text += kana_character(code);
        } else if (code > last_kana_code && code < first_special_key_code) {
            text += static_cast<char16_t>(code - 0x39);
        }
    }
    return text;
}

// --- Replaying a recording through the engine. ---

bool reached(std::uint32_t now, std::uint32_t deadline) {
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

int key_slot(const KeyEvent& event) {
    if (event.scan_code == 0 || event.scan_code > 0xFF) {
        return -1;
    }
    return event.scan_code + (event.extended ? 0x100 : 0);
}

int key_index(const KeyEvent& event) {
    if (event.extended || event.scan_code > 0xFF) {
        return no_key;
    }
    return scan_to_key_table[event.scan_code];
}

// A press of a character key: the event that made it and the cell it came out as (none: it
// typed nothing).
struct Press {
    std::size_t event = 0;
    int key = no_key;
    std::optional<MarkedCell> outcome;
};

void apply_settings(LayoutBlock& block, const ShiftSettings& settings) {
    block.thumb_shift_range = settings.range;
    block.left_continuation = settings.left_continuation ? 1 : 0;
    block.right_continuation = settings.right_continuation ? 1 : 0;
}

// Plays the recording as the hook would, the engine's timer fired at its deadlines. A key-down
// the engine swallows on a key with a key index is a character press (thumb keys have none);
// its output follows in press order, each marker naming the cell the press was decided as.
std::vector<Press> replay_presses(LayoutBlock& marked, const std::vector<KeyEvent>& recording,
                                  const ShiftSettings& settings) {
    apply_settings(marked, settings);
    const EngineHandle engine = make_engine(&marked);
    std::vector<Press> presses;
    std::deque<std::size_t> awaiting; // presses whose output has not come yet
    std::vector<int> marker;
    std::optional<std::uint32_t> timer;
    const MarkerDecoder& decoder = marker_decoder();

    auto take = [&](const Reaction& reaction) {
        for (const Stroke& stroke : reaction.output) {
            if (stroke.kind != Stroke::Kind::character) {
                continue;
            }
            marker.push_back(decoder.value_of[stroke.character]);
            if (marker.size() < marker_length) {
                continue;
            }
            if (!awaiting.empty()) {
                Press& press = presses[awaiting.front()];
                awaiting.pop_front();
                if (marker[0] >= 0 && marker[1] == press.key && marker[2] >= 0) {
                    press.outcome = MarkedCell{marker[2], marker[0], marker[1]};
                }
            }
            marker.clear();
        }
        timer = reaction.deadline;
    };
    auto run_timer_until = [&](std::uint32_t time) {
        while (timer && reached(time, *timer)) {
            take(handle_timer(*engine, *timer));
        }
    };

    std::array<bool, key_slot_count> down{};
    for (std::size_t i = 0; i < recording.size(); ++i) {
        const KeyEvent& event = recording[i];
        run_timer_until(event.time);
        const int slot = key_slot(event);
        const bool repeat = slot >= 0 && event.down && down[slot];
        if (slot >= 0) {
            down[slot] = event.down;
        }
        const Reaction reaction = handle_key(*engine, event, {});
        const Stroke event_stroke{Stroke::Kind::key_down, event.extended, event.virtual_key,
                                  event.scan_code, 0};
        const bool passed = reaction.disposition == Disposition::pass ||
                            (!reaction.output.empty() && reaction.output.back() == event_stroke);
        if (event.down && !repeat && !passed && key_index(event) < no_key) {
            awaiting.push_back(presses.size());
            presses.push_back({i, key_index(event), std::nullopt});
        }
        take(reaction);
    }
    const std::uint32_t end = recording.empty() ? 0 : recording.back().time;
    run_timer_until(end + 10 * decision_bound_ms);
    take(resolve_all(*engine, end + 10 * decision_bound_ms));
    return presses;
}

// --- Aligning the presses with the passage. ---

enum class Match : std::uint8_t { matched, wrong_key, missed };

struct Aligned {
    std::vector<Match> kana;           // by kana of the passage
    std::vector<std::size_t> press_of; // by kana: the press it was typed with (matched)
    std::size_t extra = 0;             // presses that match no kana
};

// The fewest mistakes that turn the keys needed into the keys pressed: a wrong key, a key left
// out or an extra key each count one; among equal alignments, matches are taken first from the
// end, so an extra key is placed before the press that matches.
Aligned align(const std::vector<NeededKana>& needed, const std::vector<Press>& presses) {
    const std::size_t n = needed.size();
    const std::size_t m = presses.size();
    std::vector<std::uint32_t> cost((n + 1) * (m + 1));
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return cost[i * (m + 1) + j]; };
    for (std::size_t i = 0; i <= n; ++i) {
        at(i, 0) = static_cast<std::uint32_t>(i);
    }
    for (std::size_t j = 0; j <= m; ++j) {
        at(0, j) = static_cast<std::uint32_t>(j);
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::uint32_t diagonal =
                at(i - 1, j - 1) + (needed[i - 1].key == presses[j - 1].key ? 0 : 1);
            at(i, j) = std::min({diagonal, at(i - 1, j) + 1, at(i, j - 1) + 1});
        }
    }
    Aligned aligned;
    aligned.kana.assign(n, Match::missed);
    aligned.press_of.assign(n, 0);
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && needed[i - 1].key == presses[j - 1].key &&
            at(i, j) == at(i - 1, j - 1)) {
            aligned.kana[i - 1] = Match::matched;
            aligned.press_of[i - 1] = j - 1;
            --i;
            --j;
        } else if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + 1) {
            aligned.kana[i - 1] = Match::wrong_key;
            --i;
            --j;
        } else if (i > 0 && at(i, j) == at(i - 1, j) + 1) {
            aligned.kana[i - 1] = Match::missed;
            --i;
        } else {
            ++aligned.extra;
            --j;
        }
    }
    return aligned;
}

// --- The thumb keys' overlaps with the characters. ---

int thumb_side(const LayoutBlock& block, const KeyEvent& event) {
    if (event.extended) {
        return -1;
    }
    const std::int32_t settings[2] = {block.left_thumb_shift, block.right_thumb_shift};
    for (int side = 0; side < 2; ++side) {
        if (settings[side] < 0 || settings[side] >= thumb_shift_key_count) {
            continue;
        }
        const ThumbShiftKey& key = thumb_shift_keys[static_cast<std::size_t>(settings[side])];
        if (event.scan_code == key.scan_code || event.scan_code == key.second_scan_code) {
            return side;
        }
    }
    return -1;
}

// The recording's times on one unwrapped clock.
std::vector<std::int64_t> unwrapped_times(const std::vector<KeyEvent>& recording) {
    std::vector<std::int64_t> times(recording.size());
    for (std::size_t i = 1; i < recording.size(); ++i) {
        times[i] =
            times[i - 1] + static_cast<std::int32_t>(recording[i].time - recording[i - 1].time);
    }
    return times;
}

struct ThumbStroke {
    std::int64_t down = 0;
    std::int64_t up = 0;
};

std::array<std::vector<ThumbStroke>, 2> thumb_strokes(const LayoutBlock& block,
                                                      const std::vector<KeyEvent>& recording,
                                                      const std::vector<std::int64_t>& times) {
    std::array<std::vector<ThumbStroke>, 2> strokes;
    std::array<bool, 2> held{};
    for (std::size_t i = 0; i < recording.size(); ++i) {
        const int side = thumb_side(block, recording[i]);
        if (side < 0) {
            continue;
        }
        auto& list = strokes[static_cast<std::size_t>(side)];
        if (recording[i].down && !held[side]) {
            list.push_back({times[i], times.back()});
        } else if (!recording[i].down && held[side]) {
            list.back().up = times[i];
        }
        held[side] = recording[i].down;
    }
    return strokes;
}

// The character's span: from its press to its release, a further key's press or its own
// auto-repeat, at most the decision bound.
std::int64_t span_end(const LayoutBlock& block, const std::vector<KeyEvent>& recording,
                      const std::vector<std::int64_t>& times, std::size_t press) {
    const std::int64_t bound = times[press] + decision_bound_ms;
    const KeyEvent& character = recording[press];
    for (std::size_t i = press + 1; i < recording.size() && times[i] < bound; ++i) {
        const KeyEvent& event = recording[i];
        const bool same_key =
            event.scan_code == character.scan_code && event.extended == character.extended;
        if (same_key || (event.down && thumb_side(block, event) < 0)) {
            return times[i];
        }
    }
    return bound;
}

struct Overlap {
    std::int64_t length = 0;
    StrokeOrder order = StrokeOrder::character_first;
    bool found = false;
};

// The stroke of one thumb key that overlaps the span most; with none overlapping, the nearest.
Overlap overlap_with(const std::vector<ThumbStroke>& strokes, std::int64_t start,
                     std::int64_t end) {
    Overlap best;
    std::int64_t nearest = 0;
    for (const ThumbStroke& stroke : strokes) {
        const std::int64_t length = std::min(stroke.up, end) - std::max(stroke.down, start);
        const std::int64_t distance = length > 0 ? 0 : -length;
        const StrokeOrder order =
            stroke.down <= start ? StrokeOrder::thumb_first : StrokeOrder::character_first;
        if (!best.found || length > best.length || (best.length <= 0 && distance < nearest)) {
            best = {std::max<std::int64_t>(length, 0), order, true};
            nearest = distance;
        }
    }
    return best;
}

int bucket_of(std::int64_t length, std::int64_t span) {
    const std::int64_t percent = length * 100 / span;
    return static_cast<int>(std::clamp<std::int64_t>(percent / 10, 0, overlap_buckets - 1));
}

OverlapDistribution overlap_distribution(const LayoutBlock& block, const Passage& passage,
                                         const Aligned& aligned, const std::vector<Press>& presses,
                                         const std::vector<KeyEvent>& recording) {
    OverlapDistribution distribution;
    if (recording.empty()) {
        return distribution;
    }
    const std::vector<std::int64_t> times = unwrapped_times(recording);
    const auto strokes = thumb_strokes(block, recording, times);
    for (std::size_t k = 0; k < passage.kana.size(); ++k) {
        if (aligned.kana[k] != Match::matched) {
            continue;
        }
        const std::size_t event = presses[aligned.press_of[k]].event;
        const std::int64_t start = times[event];
        const std::int64_t end = span_end(block, recording, times, event);
        if (end <= start) {
            continue;
        }
        const Thumb thumb = passage.kana[k].thumb;
        if (thumb != Thumb::none) {
            const Overlap overlap = overlap_with(strokes[thumb == Thumb::left ? 0 : 1], start, end);
            if (overlap.found) {
                ++distribution
                      .needed[static_cast<std::size_t>(overlap.order)]
                             [static_cast<std::size_t>(bucket_of(overlap.length, end - start))];
            }
            continue;
        }
        const Overlap left = overlap_with(strokes[0], start, end);
        const Overlap right = overlap_with(strokes[1], start, end);
        const Overlap& longer = right.length > left.length ? right : left;
        if (longer.length > 0) {
            ++distribution.unwanted[static_cast<std::size_t>(
                longer.order)][static_cast<std::size_t>(bucket_of(longer.length, end - start))];
        }
    }
    return distribution;
}

std::size_t wrong_kana(const LayoutBlock& layout, const Passage& passage, const Aligned& aligned,
                       const std::vector<Press>& presses) {
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < passage.kana.size(); ++k) {
        if (aligned.kana[k] != Match::matched) {
            continue;
        }
        if (aligned.press_of[k] >= presses.size()) {
            ++wrong; // every replay finds the same presses; one that found fewer counts as wrong
            continue;
        }
        const Press& press = presses[aligned.press_of[k]];
        if (!press.outcome ||
            cell_text(layout, *press.outcome) != std::u16string(1, passage.kana[k].kana)) {
            ++wrong;
        }
    }
    return wrong;
}

int continuation_index(Continuation continuation) {
    return continuation == Continuation::on ? 1 : 0;
}

} // namespace

std::optional<NeededKana> stroke_for(const LayoutBlock& layout, char16_t kana) {
    constexpr std::pair<int, Thumb> modes[] = {
        {0, Thumb::none}, {1, Thumb::left}, {2, Thumb::right}};
    for (const auto& [mode, thumb] : modes) {
        for (int key = 0; key < no_key; ++key) {
            const KeyEntry& entry = cell(layout, 0, mode, key);
            if (cell_count(entry) == 1 && is_kana_code(entry.codes[0]) &&
                kana_character(entry.codes[0]) == kana) {
                return NeededKana{kana, key, thumb};
            }
        }
    }
    return std::nullopt;
}

Passage make_passage(const LayoutBlock& layout, std::u16string_view text) {
    Passage passage;
    for (char16_t character : text) {
        if (character == u'\r' || character == u'\n' || character == u' ' ||
            character == u'\u3000' || character == u'\t') {
            continue;
        }
        if (passage.kana.size() == max_passage_kana) {
            break;
        }
        if (const std::optional<NeededKana> needed = stroke_for(layout, character)) {
            passage.kana.push_back(*needed);
        } else {
            ++passage.left_out;
        }
    }
    return passage;
}

ShiftSettings shift_settings_of(const LayoutBlock& block) {
    return {std::clamp(block.thumb_shift_range, std::int32_t{0}, std::int32_t{max_range}),
            block.left_continuation != 0, block.right_continuation != 0};
}

ShiftSettings shift_settings(int range, Continuation continuation) {
    const bool on = continuation == Continuation::on;
    return {range, on, on};
}

bool has_thumb_shift(const LayoutBlock& layout) {
    return layout.mode_defined[kana_group_flag] != 0 &&
           layout.mode_defined[kana_group_flag + 1] != 0;
}

ReplayLayout make_replay_layout(const LayoutBlock& layout) {
    ReplayLayout replay;
    replay.layout = std::make_unique<LayoutBlock>(layout);
    replay.marked = std::make_unique<LayoutBlock>(layout);
    mark_cells(layout, *replay.marked);
    // Kana come out as characters whatever the IME does, and a held key's auto-repeat types
    // nothing more: only the decisions count.
    replay.marked->alphabet_kana = 1;
    replay.marked->key_repeat = 0;
    return replay;
}

std::vector<std::u16string> replay_text(ReplayLayout& replay,
                                        const std::vector<KeyEvent>& recording,
                                        const ShiftSettings& settings) {
    std::vector<std::u16string> texts;
    for (const Press& press : replay_presses(*replay.marked, recording, settings)) {
        texts.push_back(press.outcome ? cell_text(*replay.layout, *press.outcome) : u"");
    }
    return texts;
}

Suggestion suggest(const std::array<std::array<int, range_count>, 2>& wrong_by_range,
                   const ShiftSettings& current) {
    int fewest = wrong_by_range[0][0];
    for (const auto& row : wrong_by_range) {
        fewest = std::min(fewest, *std::min_element(row.begin(), row.end()));
    }
    const Continuation current_continuation =
        current.left_continuation || current.right_continuation ? Continuation::on
                                                                : Continuation::off;
    std::optional<Suggestion> best;
    auto better = [&](const Suggestion& candidate) {
        if (!best) {
            return true;
        }
        const int width = candidate.band_high - candidate.band_low;
        const int best_width = best->band_high - best->band_low;
        if (width != best_width) {
            return width > best_width;
        }
        if (candidate.continuation != best->continuation) {
            return candidate.continuation == current_continuation;
        }
        return std::abs(candidate.range - current.range) < std::abs(best->range - current.range);
    };
    for (Continuation continuation : continuation_states) {
        const auto& row =
            wrong_by_range[static_cast<std::size_t>(continuation_index(continuation))];
        for (int low = 0; low < range_count;) {
            if (row[static_cast<std::size_t>(low)] != fewest) {
                ++low;
                continue;
            }
            int high = low;
            while (high + 1 < range_count && row[static_cast<std::size_t>(high + 1)] == fewest) {
                ++high;
            }
            // The middle of the band; of two middles, the one nearer the current range.
            int middle = (low + high) / 2;
            if ((high - low) % 2 == 1 && current.range > middle) {
                ++middle;
            }
            const Suggestion candidate{middle, continuation, low, high, fewest};
            if (better(candidate)) {
                best = candidate;
            }
            low = high + 1;
        }
    }
    return *best;
}

// The Backspaces zero-delay mode sends to replace what it typed at a press, for the recording
// typed at `settings` into a field without IME: those beyond the ones the same typing sends
// without the mode (a layout's own Backspace key sends them in both).
std::size_t replacing_backspaces(const LayoutBlock& layout, const std::vector<KeyEvent>& recording,
                                 const ShiftSettings& settings) {
    constexpr std::uint16_t backspace_key = 0x08;
    std::size_t backspaces[2] = {0, 0};
    auto block = std::make_unique<LayoutBlock>(layout);
    apply_settings(*block, settings);
    block->alphabet_kana = 1;
    block->key_repeat = 0;
    for (const int zero_delay : {0, 1}) {
        block->zero_delay = static_cast<std::uint8_t>(zero_delay);
        const EngineHandle engine = make_engine(block.get());
        std::optional<std::uint32_t> timer;
        auto take = [&](const Reaction& reaction) {
            for (const Stroke& stroke : reaction.output) {
                if (stroke.kind == Stroke::Kind::key_down && stroke.virtual_key == backspace_key) {
                    ++backspaces[zero_delay];
                }
            }
            timer = reaction.deadline;
        };
        for (const KeyEvent& event : recording) {
            while (timer && reached(event.time, *timer)) {
                take(handle_timer(*engine, *timer));
            }
            take(handle_key(*engine, event, {}));
        }
        while (timer) {
            take(handle_timer(*engine, *timer));
        }
    }
    return backspaces[1] > backspaces[0] ? backspaces[1] - backspaces[0] : 0;
}

Analysis analyse(ReplayLayout& replay, const Passage& passage,
                 const std::vector<KeyEvent>& recording) {
    Analysis analysis;
    analysis.passage_kana = passage.kana.size();
    const ShiftSettings current = shift_settings_of(*replay.layout);
    const std::vector<Press> presses = replay_presses(*replay.marked, recording, current);
    const Aligned aligned = align(passage.kana, presses);
    for (Match match : aligned.kana) {
        analysis.judged += match == Match::matched ? 1 : 0;
        analysis.wrong_keys += match == Match::wrong_key ? 1 : 0;
        analysis.missed_keys += match == Match::missed ? 1 : 0;
    }
    analysis.extra_keys = aligned.extra;
    analysis.wrong_at_current = wrong_kana(*replay.layout, passage, aligned, presses);
    analysis.overlaps = overlap_distribution(*replay.layout, passage, aligned, presses, recording);
    for (Continuation continuation : continuation_states) {
        for (int range = 0; range <= max_range; ++range) {
            const std::vector<Press> replayed =
                replay_presses(*replay.marked, recording, shift_settings(range, continuation));
            analysis.wrong_by_range[static_cast<std::size_t>(continuation_index(continuation))]
                                   [static_cast<std::size_t>(range)] =
                static_cast<int>(wrong_kana(*replay.layout, passage, aligned, replayed));
        }
    }
    if (analysis.judged > 0) {
        Suggestion suggestion = suggest(analysis.wrong_by_range, current);
        const std::size_t replacements = replacing_backspaces(
            *replay.layout, recording, shift_settings(suggestion.range, suggestion.continuation));
        suggestion.replacements_per_100_kana =
            100.0 * static_cast<double>(replacements) / static_cast<double>(analysis.judged);
        analysis.suggestion = suggestion;
    }
    return analysis;
}

} // namespace hotaru
