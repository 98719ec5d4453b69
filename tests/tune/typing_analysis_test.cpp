// The analysis against scripted typists on the shipped NICOLA layout: each style's recording
// replayed at every range, the suggestion checked by replaying the recording again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/replay_driver.h"
#include "tests/engine/engine_fixture.h"
#include "tests/tune/typist.h"
#include "tune/passages.h"
#include "tune/typing_analysis.h"

namespace hotaru {
namespace {

using namespace testing_typist;

// Each call hands its caller a block of its own, so a test may overwrite the settings fields
// without disturbing another test or a second block in the same one.
std::unique_ptr<LayoutBlock> nicola() {
    return testing_fixture::load_layout(testing_fixture::nicola_file());
}

// The widest run of ranges without a wrong kana in either continuation state: its width.
int widest_error_free_band(const Analysis& analysis) {
    int widest = 0;
    for (const auto& row : analysis.wrong_by_range) {
        // The run starts again at 0 for each row, so a band ending at range 100 in one
        // continuation state is not joined to one starting at 0 in the other. Within a row, the
        // counts 0 0 3 0 give runs of 1, 2, 0, 1 and a widest of 2.
        int run = 0;
        for (int wrong : row) {
            run = wrong == 0 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    return widest;
}

// Compares press by press: the text of press i must be exactly kana i. A press that typed nothing,
// or two characters, counts as one wrong kana. This needs a recording with one press for every
// kana; after a missed or extra key, the pairs that follow would be out of step.
std::size_t wrong_in_replay(LayoutBlock& layout, const Passage& passage,
                            const std::vector<KeyEvent>& recording, const ShiftSettings& settings) {
    const std::vector<std::u16string> typed = replay_text(layout, recording, settings);
    EXPECT_EQ(typed.size(), passage.kana.size()) << "a press for every kana";
    std::size_t wrong = 0;
    // The size check above does not stop the test when it fails, so the loop stays within the
    // shorter of the two.
    for (std::size_t i = 0; i < std::min(typed.size(), passage.kana.size()); ++i) {
        wrong += typed[i] != std::u16string(1, passage.kana[i].kana) ? 1 : 0;
    }
    return wrong;
}

TEST(PracticePassages, EveryKanaIsTypedInOneStrokeOnNicola) {
    const auto layout = nicola();
    for (const PracticePassage& practice : practice_passages) {
        const Passage passage = make_passage(*layout, practice.text);
        // The other tests rely on this: they compare counts with passage.kana.size() and expect
        // one press for every kana of these passages.
        EXPECT_EQ(passage.left_out, 0u);
        EXPECT_GE(passage.kana.size(), 50u);
    }
}

TEST(Passage, BlanksArePassedOverAndWhatTheLayoutCannotTypeIsCounted) {
    const auto layout = nicola();
    // Nine characters: the space, the carriage return and the line feed count nowhere, か, な and の
    // become kana, and 漢, 字 and the full-width Ａ make the 3 left out.
    const Passage passage = make_passage(*layout, u"か な\r\n漢字のＡ");
    ASSERT_EQ(passage.kana.size(), 3u);
    EXPECT_EQ(passage.left_out, 3u);
    // か: unshifted; な: left thumb; の: right thumb, on the home row's K.
    EXPECT_EQ(passage.kana[0].thumb, Thumb::none);
    EXPECT_EQ(passage.kana[1].thumb, Thumb::left);
    EXPECT_EQ(passage.kana[2].thumb, Thumb::right);
    EXPECT_EQ(passage.kana[2].key, testing_fixture::key_k);
}

TEST(Passage, ALongTextIsCutAtTheLimit) {
    const auto layout = nicola();
    // Five kana over the limit, all of them typeable, so that the cut alone can account for the
    // shorter passage.
    const std::u16string text(max_passage_kana + 5, u'か');
    EXPECT_EQ(make_passage(*layout, text).kana.size(), max_passage_kana);
}

struct StyleCase {
    const TypingStyle* style;
    bool default_types_it; // the default setting, 50 with continuation, has no wrong kana
};

// Used twice: as the parameters of TypistStyles and as the loop in
// WhatEachPressTypesIsWhatTheDriverReplayDelivers. A style added here is covered by both and needs
// its default_types_it worked out.
const StyleCase style_cases[] = {
    {&rolling, true},    {&late_thumb, false},           {&early_release, false},
    {&long_hold, false}, {&rolling_with_mistakes, true},
};

class TypistStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(TypistStyles, TheSuggestionTypesTheRecordingRightInsideTheWidestErrorFreeBand) {
    const StyleCase& style_case = GetParam();
    const auto layout = nicola();
    const Passage passage = make_passage(*layout, practice_passages[0].text);
    const std::vector<KeyEvent> recording = type_passage(passage, *style_case.style);
    const Analysis analysis = analyse(*layout, shift_settings_of(*layout), passage, recording);

    // Has to be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(analysis.suggestion.has_value());
    const Suggestion& suggestion = *analysis.suggestion;
    EXPECT_EQ(suggestion.wrong, 0);
    EXPECT_LE(suggestion.band_low, suggestion.range);
    EXPECT_GE(suggestion.band_high, suggestion.range);
    // Both ends belong to the band, hence the + 1: a band of 40 to 90 holds 51 ranges. The width
    // is compared with one counted independently from the table, so a suggestion in a narrower
    // error-free band fails here.
    EXPECT_EQ(suggestion.band_high - suggestion.band_low + 1, widest_error_free_band(analysis));
    // The first index of the table is the continuation state, 0 for off and 1 for on; the second
    // is the range itself.
    EXPECT_EQ(analysis.wrong_by_range[suggestion.continuation == Continuation::on ? 1 : 0]
                                     [static_cast<std::size_t>(suggestion.range)],
              0);
    // Checked in both directions: a style marked false must really have wrong kana at the default,
    // otherwise its case would not show that the suggestion improves anything.
    EXPECT_EQ((analysis.wrong_at_current == 0), style_case.default_types_it)
        << analysis.wrong_at_current << " wrong at the default";

    // A recording with mistakes has no press-for-kana match, which wrong_in_replay needs, and some
    // of its kana are not judged, so these checks are for the other styles.
    if (!style_case.style->makes_mistakes) {
        EXPECT_EQ(analysis.judged, passage.kana.size());
        EXPECT_EQ(wrong_in_replay(*layout, passage, recording,
                                  shift_settings(suggestion.range, suggestion.continuation)),
                  0u);
        // The settings are read from the block again after the analysis and a replay, so this also
        // depends on both having left its fields as they were.
        EXPECT_EQ(wrong_in_replay(*layout, passage, recording, shift_settings_of(*layout)),
                  analysis.wrong_at_current);
    }
}

INSTANTIATE_TEST_SUITE_P(Analysis, TypistStyles, testing::ValuesIn(style_cases),
                         [](const testing::TestParamInfo<StyleCase>& style_info) {
                             // Test names in GoogleTest may hold only letters, digits and
                             // underscores, so the spaces in a style's name are replaced.
                             std::string name = style_info.param.style->name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(Analysis, TypingMistakesAreMatchedOutAndCountedApart) {
    const auto layout = nicola();
    const Passage passage = make_passage(*layout, practice_passages[1].text);
    const Analysis analysis = analyse(*layout, shift_settings_of(*layout), passage,
                                      type_passage(passage, rolling_with_mistakes));
    EXPECT_EQ(analysis.wrong_keys, 1u);
    EXPECT_EQ(analysis.missed_keys, 1u);
    EXPECT_EQ(analysis.extra_keys, 1u);
    // The wrong key and the missed key each take one kana out of the judged ones. The extra key
    // belongs to no kana and takes none, so it is 2 and not 3.
    EXPECT_EQ(analysis.judged, passage.kana.size() - 2);
    EXPECT_EQ(analysis.wrong_at_current, 0u);
}

TEST(Analysis, ThePressesOfARecordingComeOutAsTheEngineDecidesThem) {
    // A late thumb at the default: the shifted kana come out unshifted; with the range low
    // enough they come out right.
    const auto layout = nicola();
    const Passage passage = make_passage(*layout, u"のか");
    const auto recording = type_passage(passage, late_thumb);
    // The K key gives き alone and の with the right thumb. This typist's overlap is 25-40% of the
    // stroke, which falls short at range 50 and is enough at range 20. か needs no thumb key and is
    // the same at both.
    EXPECT_EQ(replay_text(*layout, recording, shift_settings(50, Continuation::on)),
              (std::vector<std::u16string>{u"き", u"か"}));
    EXPECT_EQ(replay_text(*layout, recording, shift_settings(20, Continuation::on)),
              (std::vector<std::u16string>{u"の", u"か"}));
}

// The analysis asks the engine which cell each press was decided as; what the presses type, one
// after the other, is what the application receives when the same recording is replayed through
// the driver at the same settings, kana arriving as characters.
TEST(Analysis, WhatEachPressTypesIsWhatTheDriverReplayDelivers) {
    const auto layout = nicola();
    const Passage passage = make_passage(*layout, practice_passages[0].text);
    // The style with mistakes can take part here, because the two replays are compared with each
    // other and not with the passage.
    for (const StyleCase& style_case : style_cases) {
        const std::vector<KeyEvent> recording = type_passage(passage, *style_case.style);
        for (const Continuation continuation : continuation_states) {
            for (const int range : {0, 20, 35, 50, 65, 80, 100}) {
                const ShiftSettings settings = shift_settings(range, continuation);
                std::u16string by_press;
                for (const std::u16string& text : replay_text(*layout, recording, settings)) {
                    // A press that types nothing adds nothing, so the comparison below is of the
                    // whole text and not of single presses.
                    by_press += text;
                }
                // The driver takes its settings from the block's fields, whereas replay_text is
                // given them as an argument. A separate block keeps these writes out of the one
                // replay_text uses; it is declared before the driver so that it outlives it.
                const auto block = nicola();
                block->alphabet_kana = 1;
                block->thumb_shift_range = range;
                block->left_continuation = block->right_continuation =
                    continuation == Continuation::on ? 1 : 0;
                ReplayDriver driver = make_replay_driver(block.get());
                std::vector<Arrival> arrivals;
                replay(driver, recording, {InputMode::ime_off},
                       [&](const ReplayStep& step) { receive(arrivals, step); });
                std::u16string delivered;
                for (const Arrival& arrival : arrivals) {
                    // Other kinds of stroke are passed over, so a kana that arrived as anything
                    // but a character would be absent from the delivered text and fail the
                    // comparison.
                    if (arrival.stroke.kind == Stroke::Kind::character) {
                        delivered += arrival.stroke.character;
                    }
                }
                EXPECT_EQ(by_press, delivered)
                    << style_case.style->name << " at range " << range << ", continuation "
                    << (continuation == Continuation::on);
            }
        }
    }
}

// The replays borrow the block's settings fields and leave them as they were.
TEST(Analysis, TheBlocksSettingsAreAsBeforeAfterAnAnalysis) {
    const auto layout = nicola();
    // The value lies outside the table's 0 to 100, so a restore that clamped it would be noticed.
    // The two continuation fields differ for a like reason: writing one state back to both would
    // change one of them.
    layout->thumb_shift_range = 250; // as a settings file may hold it
    layout->left_continuation = 1;
    layout->right_continuation = 0;
    const Passage passage = make_passage(*layout, practice_passages[0].text);
    // The settings analysed are given outright, not read from the block, so that they differ from
    // what the block holds; only the effect on the block matters, and the result is dropped.
    analyse(*layout, shift_settings(50, Continuation::on), passage, type_passage(passage, rolling));
    EXPECT_EQ(layout->thumb_shift_range, 250);
    EXPECT_EQ(layout->left_continuation, 1);
    EXPECT_EQ(layout->right_continuation, 0);
}

TEST(Analysis, OverlapsAreSortedByOrderAndShare) {
    const auto layout = nicola();
    const Passage passage = make_passage(*layout, practice_passages[2].text);
    // The expected total comes from the passage alone, independently of the analysis.
    std::size_t shifted = 0;
    for (const NeededKana& kana : passage.kana) {
        shifted += kana.thumb != Thumb::none ? 1 : 0;
    }
    auto total = [](const OverlapHistogram& histogram) {
        int sum = 0;
        for (int count : histogram) {
            sum += count;
        }
        return static_cast<std::size_t>(sum);
    };
    // Late thumbs: a shifted kana is struck character first and held together for 25-40%, or
    // follows one of the same thumb, which is held through it.
    const Analysis late =
        analyse(*layout, shift_settings_of(*layout), passage, type_passage(passage, late_thumb));
    const auto& character_first =
        late.overlaps.needed[static_cast<std::size_t>(StrokeOrder::character_first)];
    const auto& held_through =
        late.overlaps.needed[static_cast<std::size_t>(StrokeOrder::thumb_first)];
    // Together the two orders must account for each shifted kana once: one dropped, or counted
    // under both, would upset the sum.
    EXPECT_EQ(total(character_first) + total(held_through), shifted);
    // Without this the next check would also pass on an empty histogram, as 0 equals 0.
    EXPECT_GT(total(character_first), 0u);
    // A bin covers ten percent, so overlaps of 25-40% fall in bins 2, 3 and 4.
    EXPECT_EQ(
        static_cast<std::size_t>(character_first[2] + character_first[3] + character_first[4]),
        total(character_first));
    // Bin 10 is the full overlap: the thumb key is down for the whole of the character's stroke.
    EXPECT_EQ(static_cast<std::size_t>(held_through[10]), total(held_through));
    // Long holds: a kana after a shifted one is overlapped thumb first for 40-79% of its span
    // (55-70% of the time to the next press).
    const Analysis held =
        analyse(*layout, shift_settings_of(*layout), passage, type_passage(passage, long_hold));
    const auto& unwanted =
        held.overlaps.unwanted[static_cast<std::size_t>(StrokeOrder::thumb_first)];
    // As above, this keeps the check on bins 4 to 7 from passing with nothing counted.
    EXPECT_GT(total(unwanted), 0u);
    EXPECT_EQ(static_cast<std::size_t>(unwanted[4] + unwanted[5] + unwanted[6] + unwanted[7]),
              total(unwanted));
}

// Zero-delay mode types a kana at its press with the thumb keys held then: a thumb key that
// comes after the character replaces it, one held first does not.
TEST(Analysis, ZeroDelayReplacementsAreTheKanaAThumbKeyChangesAfterThePress) {
    const auto layout = nicola();
    const Passage passage = make_passage(*layout, u"ののの");
    const struct {
        const char* order;
        const char* first;
        const char* second;
        double replacements;
    } cases[] = {{"thumb key after", "K", "Space", 100}, {"thumb key first", "Space", "K", 0}};
    for (const auto& c : cases) {
        std::vector<KeyEvent> recording;
        // Three separate strokes: in each the second key follows the first by 20 ms, K is released
        // at 120 ms and Space at 130 ms. The next stroke starts 170 ms later, so no thumb key is
        // held over into it. The two cases differ only in which key leads.
        for (std::uint32_t start : {1000u, 1300u, 1600u}) {
            recording.push_back(testing_fixture::key_event(c.first, true, start));
            recording.push_back(testing_fixture::key_event(c.second, true, start + 20));
            recording.push_back(testing_fixture::key_event("K", false, start + 120));
            recording.push_back(testing_fixture::key_event("Space", false, start + 130));
        }
        const Analysis analysis = analyse(*layout, shift_settings_of(*layout), passage, recording);
        ASSERT_TRUE(analysis.suggestion.has_value()) << c.order;
        EXPECT_EQ(analysis.suggestion->wrong, 0) << c.order;
        // The figure is scaled to 100 kana: three of three replaced gives 100, none of three gives
        // 0.
        EXPECT_DOUBLE_EQ(analysis.suggestion->replacements_per_100_kana, c.replacements) << c.order;
    }
}

TEST(Analysis, NothingTypedGivesNoSuggestion) {
    const auto layout = nicola();
    const Passage passage = make_passage(*layout, practice_passages[0].text);
    // An empty recording has to give an empty optional, not a suggestion with 0 wrong, so callers
    // must test it before reading; every kana of the passage counts as missed.
    const Analysis analysis = analyse(*layout, shift_settings_of(*layout), passage, {});
    EXPECT_FALSE(analysis.suggestion.has_value());
    EXPECT_EQ(analysis.missed_keys, passage.kana.size());
}

// Rows: wrong kana by range for continuation off and on, the current setting, and the
// suggestion expected.
struct SuggestionCase {
    const char* rule;
    std::vector<std::pair<int, int>> off_zero_bands; // ranges [low, high] with 0, else 3
    std::vector<std::pair<int, int>> on_zero_bands;
    ShiftSettings current;
    Suggestion expected;
};

TEST(Suggest, TheMiddleOfTheWidestBandOfTheFewestWrongKana) {
    // The current setting is the range, then left and right continuation; the expected one is
    // range, continuation, band low, band high and wrong count. In the fifth row the band 40 to 51
    // has twelve ranges and two middles, 45 and 46, and the current 90 is nearer 46. In the last,
    // 3 is the fewest everywhere, so both states offer 0 to 100; the current continuation picks
    // on, and the middle is 50.
    const SuggestionCase cases[] = {
        {"the wider band wins",
         {{10, 30}},
         {{40, 90}},
         {50, true, true},
         {65, Continuation::on, 40, 90, 0}},
        {"in either continuation state",
         {{0, 80}},
         {{40, 60}},
         {50, true, true},
         {40, Continuation::off, 0, 80, 0}},
        {"of equal bands, the current continuation",
         {{10, 30}},
         {{60, 80}},
         {50, false, false},
         {20, Continuation::off, 10, 30, 0}},
        {"then the one nearer the current range",
         {{10, 30}, {60, 80}},
         {},
         {70, false, false},
         {70, Continuation::off, 60, 80, 0}},
        {"of two middles, the nearer",
         {},
         {{40, 51}},
         {90, true, true},
         {46, Continuation::on, 40, 51, 0}},
        {"no error-free range: the fewest",
         {},
         {},
         {50, true, true},
         {50, Continuation::on, 0, 100, 3}},
    };
    for (const SuggestionCase& row : cases) {
        std::array<std::array<int, range_count>, 2> table{};
        for (int state = 0; state < 2; ++state) {
            // Filled first because the table starts as zeros, which would make every range
            // error-free.
            table[static_cast<std::size_t>(state)].fill(3);
            for (const auto& [low, high] : state == 0 ? row.off_zero_bands : row.on_zero_bands) {
                // Both ends are included, as in band_low and band_high.
                for (int range = low; range <= high; ++range) {
                    table[static_cast<std::size_t>(state)][static_cast<std::size_t>(range)] = 0;
                }
            }
        }
        const Suggestion got = suggest(table, row.current);
        EXPECT_EQ(got.range, row.expected.range) << row.rule;
        EXPECT_EQ(got.continuation, row.expected.continuation) << row.rule;
        EXPECT_EQ(got.band_low, row.expected.band_low) << row.rule;
        EXPECT_EQ(got.band_high, row.expected.band_high) << row.rule;
        EXPECT_EQ(got.wrong, row.expected.wrong) << row.rule;
    }
}

} // namespace
} // namespace hotaru
