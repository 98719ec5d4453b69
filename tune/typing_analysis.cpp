/*
 * Measures how a typist's recorded key events fare under each thumb-shift setting. The recording
 * is replayed at the current settings, the resulting presses are aligned with the passage by key
 * alone, and that one alignment then serves the overlap histograms and the wrong-kana count of
 * each later replay. Those counts fill a table by continuous shift and range, and the middle of
 * its widest best band becomes the suggestion. The replays share the caller's layout block, so
 * they must run one after another, and nothing else may rely on its settings meanwhile.
 */
#include "tune/typing_analysis.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <tuple>

#include "block/output_code.h"
#include "engine/replay_driver.h"

namespace hotaru {
namespace {

// --- Replaying a recording through the engine. ---

// A press of a character key: the event that made it and the cell the engine decided it as.
struct Press {
    // Index into the recording, by which the overlap code looks up the time of the press.
    std::size_t event = 0;
    CellDecision cell; // its key is the key pressed
};

// The characters the cell of a press types.
std::u16string typed_text(const LayoutBlock& layout, const CellDecision& decided) {
    std::u16string text;
    // A code that gives no character adds nothing, so a cell made only of such codes yields an
    // empty text; several characters are joined in the order of their codes.
    for (const OutputCode code :
         valid_codes(cell(layout, decided.layer, decided.mode, decided.key))) {
        if (const char16_t character = typed_character(code)) {
            text += character;
        }
    }
    return text;
}

enum class ZeroDelay : std::uint8_t { off, on };

// Plays the recording through the replay driver with `settings` and `zero_delay` in the block's
// fields (put back afterwards), in a kana-input context (the kana group converts), handing each
// step to `take`.
template <typename Take>
void replay_with(LayoutBlock& layout, const std::vector<KeyEvent>& recording,
                 const ShiftSettings& settings, ZeroDelay zero_delay, Take&& take) {
    // The tuple holds copies, so the writes below leave it intact. Its order must match the
    // std::tie at the end, or values would go back into the wrong fields.
    const auto loaded = std::tuple{layout.thumb_shift_range, layout.left_continuation,
                                   layout.right_continuation, layout.zero_delay};
    layout.thumb_shift_range = settings.range;
    layout.left_continuation = settings.left_continuation ? 1 : 0;
    layout.right_continuation = settings.right_continuation ? 1 : 0;
    layout.zero_delay = zero_delay == ZeroDelay::on ? 1 : 0;
    // The driver gets a pointer to this same block, so the fields are set before it is made and
    // put back only after the replay has returned.
    ReplayDriver driver = make_replay_driver(&layout);
    replay(driver, recording, {InputMode::kana_input}, take);
    std::tie(layout.thumb_shift_range, layout.left_continuation, layout.right_continuation,
             layout.zero_delay) = loaded;
}

// The engine numbers the presses and names the cell each character press is decided as: those
// presses, in press order, for the recording replayed at `settings`.
std::vector<Press> decided_presses(LayoutBlock& layout, const std::vector<KeyEvent>& recording,
                                   const ShiftSettings& settings) {
    std::vector<std::size_t> event_of_press; // by press number, from 1
    std::vector<Press> presses;
    replay_with(layout, recording, settings, ZeroDelay::off, [&](const ReplayStep& step) {
        // The press is noted before the decisions are read, so that a decision in the same step
        // finds its entry. The index comes from pointer subtraction, which holds only while the
        // step points into this very vector.
        if (step.reaction.press) {
            event_of_press.push_back(static_cast<std::size_t>(step.event - recording.data()));
        }
        // A press is decided after its own press, and the presses one after the other.
        for (const CellDecision& decided : step.reaction.decisions) {
            presses.push_back({event_of_press[decided.press - 1], decided});
        }
    });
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
    // Entry (i, j) is the fewest mistakes between the first i needed keys and the first j presses.
    // Memory grows with the product of both counts.
    std::vector<std::uint32_t> cost((n + 1) * (m + 1));
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return cost[i * (m + 1) + j]; };
    // Against no presses, i needed keys are i missed keys; against no needed keys, j presses are j
    // extra ones.
    for (std::size_t i = 0; i <= n; ++i) {
        at(i, 0) = static_cast<std::uint32_t>(i);
    }
    for (std::size_t j = 0; j <= m; ++j) {
        at(0, j) = static_cast<std::uint32_t>(j);
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            // Only the key is compared, not the thumb. A kana typed on the right key with the
            // wrong shift still matches here and is left for wrong_kana to count.
            const std::uint32_t diagonal =
                at(i - 1, j - 1) + (needed[i - 1].key == presses[j - 1].cell.key ? 0 : 1);
            at(i, j) = std::min({diagonal, at(i - 1, j) + 1, at(i, j - 1) + 1});
        }
    }
    Aligned aligned;
    aligned.kana.assign(n, Match::missed);
    // The 0 is only a filler: press_of means something only where the kana is marked as matched.
    aligned.press_of.assign(n, 0);
    std::size_t i = n;
    std::size_t j = m;
    // Walks back from the last entry to recover one cheapest alignment. With key A needed and A, A
    // pressed, the cost is 1: the second A matches, which leads to entry (0, 1), also 1, and the
    // first A becomes the extra press.
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && needed[i - 1].key == presses[j - 1].cell.key &&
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
            // Reached only with presses left: when j is 0, entry (i, 0) is one more than (i - 1,
            // 0), so the branch above takes the step and j cannot drop below 0.
            ++aligned.extra;
            --j;
        }
    }
    return aligned;
}

// --- The thumb keys' overlaps with the characters. ---

// The recording's times on one unwrapped clock.
std::vector<std::int64_t> unwrapped_times(const std::vector<KeyEvent>& recording) {
    // The clock starts at 0 with the first event; an empty recording gives an empty list.
    std::vector<std::int64_t> times(recording.size());
    for (std::size_t i = 1; i < recording.size(); ++i) {
        // The difference is cut to a signed 32-bit value, so a wrap of the clock between two
        // events still gives the small step: from 0xFFFFFFF0 to 0x10 is 32. An event stamped
        // slightly earlier than the one before gives a small negative step.
        times[i] =
            times[i - 1] + static_cast<std::int32_t>(recording[i].time - recording[i - 1].time);
    }
    return times;
}

// One hold of a thumb key, in the times of the unwrapped clock.
struct ThumbStroke {
    std::int64_t down = 0;
    std::int64_t up = 0;
};

// Collects the holds of each thumb key, oldest first. The side number is the index, and
// overlap_distribution reads 0 as left and 1 as right.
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
        // A press while the key is held is auto-repeat and starts no new stroke. The end is preset
        // to the last event's time, so a key still held when the recording stops has a stroke
        // reaching to its end. A release without a press is ignored.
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
    // Thumb key events and the releases of other character keys are passed over, so a thumb
    // pressed or released within the span does not shorten it.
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

// A length of 0 with found set means that the nearest stroke lies outside the span; found is false
// only when the thumb key has no stroke at all.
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
        // A negative length is the gap between stroke and span. For a span of 100 to 200, a stroke
        // from 150 to 260 gives 50, character first; one from 60 to 90 gives -10, so a distance of
        // 10, thumb first. A thumb pressed at the same time as the character counts as first.
        const std::int64_t length = std::min(stroke.up, end) - std::max(stroke.down, start);
        const std::int64_t distance = length > 0 ? 0 : -length;
        const StrokeOrder order =
            stroke.down <= start ? StrokeOrder::thumb_first : StrokeOrder::character_first;
        // The stored length is never negative, so distances decide only until some stroke
        // overlaps; after that a stroke must be strictly longer to win, and of equal ones the
        // earlier stays.
        if (!best.found || length > best.length || (best.length <= 0 && distance < nearest)) {
            best = {std::max<std::int64_t>(length, 0), order, true};
            nearest = distance;
        }
    }
    return best;
}

// Both divisions round down: 50 of 80 is 62 percent, so bucket 6, and the last bucket takes only a
// complete overlap. The span must be greater than 0.
int bucket_of(std::int64_t length, std::int64_t span) {
    const std::int64_t percent = length * 100 / span;
    return static_cast<int>(std::clamp<std::int64_t>(percent / 10, 0, overlap_buckets - 1));
}

// Sorts each matched kana's overlap into a histogram. The presses must come from this same
// recording, since their event indexes are looked up in its times.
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
        // Two events with the same time can leave an empty span, which would make bucket_of divide
        // by zero.
        if (end <= start) {
            continue;
        }
        const Thumb thumb = passage.kana[k].thumb;
        if (thumb != Thumb::none) {
            const Overlap overlap = overlap_with(strokes[thumb == Thumb::left ? 0 : 1], start, end);
            // A needed thumb that missed the span still counts, in bucket 0, with the order of its
            // nearest stroke. Only a thumb key never pressed in the recording leaves the kana out.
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
        // Here a stroke outside the span is no overlap at all and is not counted, unlike for a
        // needed thumb. At equal lengths the left key is taken.
        if (longer.length > 0) {
            ++distribution.unwanted[static_cast<std::size_t>(
                longer.order)][static_cast<std::size_t>(bucket_of(longer.length, end - start))];
        }
    }
    return distribution;
}

// Counts matched kana whose press types something else in the given replay. The alignment may come
// from a replay at other settings, because it refers to presses by their position, and the
// settings change the cell decided, not the keys pressed.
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
        // The whole text must be exactly the one kana, so a cell that types nothing, or the kana
        // and something more, counts as wrong.
        if (typed_text(layout, press.cell) != std::u16string(1, passage.kana[k].kana)) {
            ++wrong;
        }
    }
    return wrong;
}

// The row of the wrong-kana table: 0 for off, 1 for on. Both analyse and suggest go through it, so
// that writer and reader agree.
int continuation_index(Continuation continuation) {
    return continuation == Continuation::on ? 1 : 0;
}

} // namespace

std::optional<NeededKana> stroke_for(const LayoutBlock& layout, char16_t kana) {
    // The kana group's shift modes without shift, with the left and with the right thumb key.
    constexpr std::pair<int, Thumb> modes[] = {
        {0, Thumb::none}, {1, Thumb::left}, {2, Thumb::right}};
    // The modes form the outer loop, so an unshifted cell on any key wins over a shifted one;
    // within a mode the lowest key number wins.
    for (const auto& [mode, thumb] : modes) {
        for (int key = 0; key < no_key; ++key) {
            const std::span<const OutputCode> codes = valid_codes(cell(layout, 0, mode, key));
            if (codes.size() == 1 && kana_character(codes[0]) == kana) {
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
        // Checked before the character is looked up, so text beyond the limit is not counted as
        // left out. Characters left out earlier do not use up the limit.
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

// The clamp brings a stored range outside 0 to 100 back to the nearest end, within the ranges the
// table covers.
ShiftSettings shift_settings_of(const LayoutBlock& block) {
    return {std::clamp(block.thumb_shift_range, std::int32_t{0}, std::int32_t{max_range}),
            block.left_continuation != 0, block.right_continuation != 0};
}

// Sets both thumb keys alike. A block with continuous shift on for just one of them therefore
// matches neither row of the table, and its wrong_at_current may differ from both.
ShiftSettings shift_settings(int range, Continuation continuation) {
    const bool on = continuation == Continuation::on;
    return {range, on, on};
}

bool has_thumb_shift(const LayoutBlock& layout) {
    return layout.mode_defined[kana_group_flag] != 0 && group_has_thumb_shift(layout, 0);
}

std::vector<std::u16string> replay_text(LayoutBlock& layout, const std::vector<KeyEvent>& recording,
                                        const ShiftSettings& settings) {
    std::vector<std::u16string> texts;
    for (const Press& press : decided_presses(layout, recording, settings)) {
        texts.push_back(typed_text(layout, press.cell));
    }
    return texts;
}

Suggestion suggest(const std::array<std::array<int, range_count>, 2>& wrong_by_range,
                   const ShiftSettings& current) {
    // The minimum is taken over both rows, so a row that never reaches it contributes no band.
    int fewest = wrong_by_range[0][0];
    for (const auto& row : wrong_by_range) {
        fewest = std::min(fewest, *std::min_element(row.begin(), row.end()));
    }
    const Continuation current_continuation =
        current.left_continuation || current.right_continuation ? Continuation::on
                                                                : Continuation::off;
    std::optional<Suggestion> best;
    // Ranks by band width, then current continuation, then distance from the current range. On a
    // complete tie the earlier candidate stays, which is the one with the lower range.
    auto better = [&](const Suggestion& candidate) {
        if (!best) {
            return true;
        }
        const int width = candidate.band_high - candidate.band_low;
        const int best_width = best->band_high - best->band_low;
        if (width != best_width) {
            return width > best_width;
        }
        // There are only two states, so when they differ exactly one of the two candidates has the
        // current one.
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
            // Extends the band over neighbouring ranges with the same minimum; the scan then
            // resumes after it, so each band is considered once and at full width.
            while (high + 1 < range_count && row[static_cast<std::size_t>(high + 1)] == fewest) {
                ++high;
            }
            // The middle of the band; of two middles, the one nearer the current range.
            int middle = (low + high) / 2;
            // A band of 40 to 55 has the middles 47 and 48: a current range of 50 gives 48, one of
            // 30 gives 47.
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
    // There is always a candidate, since the minimum was taken from this table and so occurs in at
    // least one row.
    return *best;
}

// How many kana zero-delay mode would replace, for the recording typed at `settings`: the
// Backspaces it sends beyond those the same typing sends without the mode (a layout's own
// Backspace key sends them in both).
std::size_t zero_delay_replacements(LayoutBlock& layout, const std::vector<KeyEvent>& recording,
                                    const ShiftSettings& settings) {
    std::size_t backspaces[2] = {0, 0};
    for (const ZeroDelay zero_delay : {ZeroDelay::off, ZeroDelay::on}) {
        std::size_t& sent = backspaces[zero_delay == ZeroDelay::on ? 1 : 0];
        replay_with(layout, recording, settings, zero_delay, [&](const ReplayStep& step) {
            for (const Stroke& stroke : step.reaction.output) {
                // Only the key-down is counted, so a Backspace sent as a down and an up counts
                // once.
                if (stroke.kind == Stroke::Kind::key_down && stroke.virtual_key == vk_backspace) {
                    ++sent;
                }
            }
        });
    }
    // The counts are unsigned, so the comparison keeps a smaller second count from wrapping to a
    // huge number; 2 without the mode and 7 with it give 5.
    return backspaces[1] > backspaces[0] ? backspaces[1] - backspaces[0] : 0;
}

Analysis analyse(LayoutBlock& layout, const ShiftSettings& current, const Passage& passage,
                 const std::vector<KeyEvent>& recording) {
    Analysis analysis;
    analysis.passage_kana = passage.kana.size();
    const std::vector<Press> presses = decided_presses(layout, recording, current);
    // Aligned once, at the current settings, and reused for every range, so all entries of the
    // table judge the same kana and can be compared.
    const Aligned aligned = align(passage.kana, presses);
    for (Match match : aligned.kana) {
        analysis.judged += match == Match::matched ? 1 : 0;
        analysis.wrong_keys += match == Match::wrong_key ? 1 : 0;
        analysis.missed_keys += match == Match::missed ? 1 : 0;
    }
    analysis.extra_keys = aligned.extra;
    analysis.wrong_at_current = wrong_kana(layout, passage, aligned, presses);
    analysis.overlaps = overlap_distribution(layout, passage, aligned, presses, recording);
    // Two states with 101 ranges each make 202 full replays, so the time taken grows directly with
    // the length of the recording.
    for (Continuation continuation : continuation_states) {
        for (int range = 0; range <= max_range; ++range) {
            const std::vector<Press> replayed =
                decided_presses(layout, recording, shift_settings(range, continuation));
            analysis.wrong_by_range[static_cast<std::size_t>(continuation_index(continuation))]
                                   [static_cast<std::size_t>(range)] =
                static_cast<int>(wrong_kana(layout, passage, aligned, replayed));
        }
    }
    // With no kana judged, the table is all zeros and would suggest a setting from no evidence,
    // and the rate below would divide by zero.
    if (analysis.judged > 0) {
        Suggestion suggestion = suggest(analysis.wrong_by_range, current);
        const std::size_t replacements = zero_delay_replacements(
            layout, recording, shift_settings(suggestion.range, suggestion.continuation));
        // For example, 3 replacements over 60 judged kana give 5 per 100.
        suggestion.replacements_per_100_kana =
            100.0 * static_cast<double>(replacements) / static_cast<double>(analysis.judged);
        analysis.suggestion = suggestion;
    }
    return analysis;
}

} // namespace hotaru
