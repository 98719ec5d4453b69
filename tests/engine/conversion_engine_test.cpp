/*
 * Feeds scripted key events, with their times in milliseconds, to the conversion engine and
 * compares what comes out with an exact rendering of keys, characters and, in the timing checks,
 * moments. Rows of the tables become parameterised tests, while cases that need a call between
 * events, such as a focus change or a failed output, are written out by hand. A new Driver is
 * built for each case, so no pending character, held key or layer prefix carries over. Layout
 * changes go into the driver's block after it is built and before the first event is sent. Output
 * appears only when a decision falls: at a key event, at the timer, or when everything is
 * resolved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "engine/conversion_engine.h"
#include "engine/engine_inspection.h"
#include "engine/kana_output.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/typist.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

// Rows written with {} take all the defaults; a designated initialiser such as {.range = 0}
// replaces one field and leaves the others at theirs.
struct Options {
    // Percentage of the character's span for which the thumb key must be down together with it,
    // the limit itself included. At 50, with A down from 0 to 100, Space pressed at 50 overlaps 50
    // ms and shifts, while Space pressed at 51 overlaps 49 ms and does not. At 0 a press anywhere
    // within the span is enough.
    int range = 50;
    // Whether a thumb key that has shifted one character may shift further ones during the same
    // hold. With Space down from 0 to 200 and K struck twice, true gives の の and false gives の き.
    bool continuation = true;
    // Whether a thumb key struck alone sends its own key on release. When false the stroke
    // vanishes: the key is swallowed and nothing takes its place.
    bool on = true;
    // Whether auto-repeat of a lone thumb key turns into key-downs of its own key. When false the
    // repeats send nothing and the release still gives one ordinary stroke.
    bool repeat = true;
    // Whether auto-repeat of a character sends its converted output again. The first output is
    // unaffected: A held from 0 still gives う at 101 with this off.
    bool key_repeat = true;
};

// The pointers refer to string literals, so the copies of a row that GoogleTest keeps stay valid
// for the whole run.
struct Timeline {
    const char* rule;
    Options options;
    // Strokes separated by spaces: a key name, then + for down, - for up or * for auto-repeat,
    // then the time in ms. Space+0 Space*500 Space-540 is a key pressed at 0, repeated once at 500
    // and released at 540.
    const char* events;
    // The whole output, so an empty string demands that nothing at all is sent. For A+0 Space+51
    // A-100 Space-150 the overlap is 49 of 100 ms: A is decided unshifted when it comes up, and
    // Space, having shifted nothing, counts as struck alone at 150.
    const char* expected;
};

// Writes the same value to the left and right fields, so a row means the same whichever thumb key
// its events use. It has to run before the first event, since a decision already taken would not
// be revisited.
void apply(LayoutBlock& block, const Options& options) {
    block.thumb_shift_range = options.range;
    block.left_continuation = block.right_continuation = options.continuation ? 1 : 0;
    block.left_on = block.right_on = options.on ? 1 : 0;
    block.left_repeat = block.right_repeat = options.repeat ? 1 : 0;
    block.key_repeat = options.key_repeat ? 1 : 0;
}

// IME off with the kana layout: kana arrive as characters, other keys as {key} (+key and -key
// for a key-down and a key-up on their own), each moment's output followed by @ and its time.
const Timeline timelines[] = {
    {"a character key alone gives its unshifted kana", {}, "A+0 A-80", "う@80"},
    {"a thumb key pressed within the span and held together for R% of it shifts",
     {},
     "A+0 Space+30 A-100 Space-110",
     "ヴ@100"},
    {"held together for exactly R% shifts", {}, "A+0 Space+50 A-100 Space-120", "ヴ@100"},
    {"held together for less does not; the thumb key is then struck alone",
     {},
     "A+0 Space+51 A-100 Space-150",
     "う@100 {Space}@150"},
    {"the left thumb key shifts to the left plane",
     {},
     "S+0 Muhenkan+20 S-90 Muhenkan-95",
     "あ@90"},
    {"R=0: a thumb key pressed within the span shifts, however late",
     {.range = 0},
     "A+0 Space+99 A-100 Space-150",
     "ヴ@100"},
    {"R=0: a thumb key at the same instant does",
     {.range = 0},
     "A+0 Space+0 A-100 Space-120",
     "ヴ@100"},
    {"R=0: a character held alone waits the whole bound", {.range = 0}, "A+0 A-300", "う@200"},
    {"R=100: a thumb key held through the whole span shifts",
     {.range = 100},
     "A+0 Space+0 A-100 Space-120",
     "ヴ@100"},
    {"R=100: one pressed 1 ms late cannot, which is certain at once",
     {.range = 100},
     "A+0 Space+1 A-100 Space-120",
     "う@1 {Space}@120"},
    {"a thumb key pressed too late in a long press does not shift it and is struck alone",
     {},
     "A+0 Space+120 A-300 Space-400",
     "う@101 {Space}@400"},
    {"a thumb key tapped inside a long press counts as struck alone",
     {},
     "A+0 Space+120 Space-150 A-300",
     "う@101 {Space}@150"},
    {"a character released before the thumb key arrives stays unshifted",
     {},
     "A+0 A-60 Space+70 Space-120",
     "う@60 {Space}@120"},
    {"a thumb key held first shifts the character", {}, "Space+0 K+30 K-100 Space-120", "の@100"},
    {"a character held on is shifted as soon as its thumb key held first has overlapped enough",
     {},
     "Space+0 K+10 K-300 Space-310",
     "の@111"},
    {"so is one whose thumb key came after it", {}, "A+0 Space+10 A-300 Space-320", "ヴ@110"},
    {"continuation: every character while the thumb key is held",
     {},
     "Space+0 K+30 K-80 K+120 K-170 Space-200",
     "の@80 の@170"},
    {"no continuation: only the first character",
     {.continuation = false},
     "Space+0 K+30 K-80 K+120 K-170 Space-200",
     "の@80 き@170"},
    {"three keys: the thumb key nearer the first character shifts it",
     {.continuation = false},
     "A+0 Space+20 S+100 A-110 S-150 Space-160",
     "ヴ@100 し@150"},
    {"three keys: the thumb key nearer the second character shifts that one",
     {},
     "A+0 Space+70 S+100 A-110 S-150 Space-160",
     "う@100 じ@150"},

    // Rolled typing: the next key goes down before the last is up, the thumb key comes up a few
    // ms into the next character and has not held enough of its span to shift it.
    {"roll: a thumb key held first and released 15 ms into the next character",
     {},
     "Space+0 K+20 S+100 K-110 Space-115 S-180",
     "の@100 し@180"},
    {"roll: the same without continuation",
     {.continuation = false},
     "Space+0 K+20 S+100 K-110 Space-115 S-180",
     "の@100 し@180"},
    {"roll: a thumb key released 35 ms into the next character",
     {},
     "Space+0 K+10 S+90 K-120 Space-125 S-170",
     "の@90 し@170"},
    {"roll: a thumb key pressed after its character and released into the next",
     {},
     "K+0 Space+10 S+90 K-100 Space-110 S-180",
     "の@90 し@180"},
    {"roll: the thumb key struck again for the next character",
     {},
     "Space+0 K+10 S+90 K-100 Space-100 Space+115 S-180 Space-190",
     "の@90 じ@180"},
    {"roll: struck again, without continuation",
     {.continuation = false},
     "Space+0 K+10 S+90 K-100 Space-100 Space+115 S-180 Space-190",
     "の@90 じ@180"},

    // Thumb key first: the part of the span during which it is still held counts.
    {"thumb first, released at R% of the span: shifts",
     {},
     "Space+0 K+100 Space-150 K-200",
     "の@200"},
    {"thumb first, released just before R% of the span: struck alone, before the character",
     {},
     "Space+0 K+100 Space-149 K-200",
     "{Space}き@200"},
    {"thumb first at R=70, released at 70% of the span: shifts",
     {.range = 70},
     "Space+0 K+100 Space-170 K-200",
     "の@200"},
    {"thumb first at R=70, released at 69%: does not, certain once 69 ms fall short of 70%",
     {.range = 70},
     "Space+0 K+100 Space-169 K-200",
     "{Space}き@199"},

    // Both thumb keys down: the one held together longer wins.
    {"both thumbs: left held from the last character, right struck 10 ms into this one",
     {},
     "Muhenkan+0 S+10 S-90 K+100 Space+110 Muhenkan-120 K-180 Space-190",
     "あ@90 の@180"},
    {"both thumbs: the mirror case",
     {},
     "Space+0 J+10 J-90 K+100 Muhenkan+110 Space-120 K-180 Muhenkan-190",
     "お@90 ぎ@180"},
    {"both thumbs without continuation",
     {.continuation = false},
     "Muhenkan+0 S+10 S-90 K+100 Space+110 Muhenkan-120 K-180 Space-190",
     "あ@90 の@180"},
    {"both thumbs held on: the one pressed earlier in the span wins",
     {},
     "K+0 Muhenkan+10 Space+20 K-150 Muhenkan-160 Space-170",
     "ぎ@150 {Space}@170"},
    {"a thumb key pressed as the other comes up can still tie it and win as the later pressed, "
     "so the first is not certain before that",
     {},
     "Space+0 K+10 Space-110 Muhenkan+110 K-400 Muhenkan-420",
     "{Space}ぎ@210"},
    {"both thumbs pressed together and held on: decided at the bound, the later pressed wins",
     {},
     "K+0 Muhenkan+10 Space+10 K-400 Muhenkan-410 Space-420",
     "の@200 {Muhenkan}@410"},

    // Thumb keys on their own.
    {"a thumb key struck alone sends its own key", {}, "Muhenkan+0 Muhenkan-80", "{Muhenkan}@80"},
    {"without its option a thumb key struck alone sends nothing",
     {.on = false},
     "Muhenkan+0 Muhenkan-80",
     ""},
    {"a thumb key held alone for 300 ms is still struck alone",
     {},
     "Space+0 Space-300",
     "{Space}@300"},
    {"a thumb key held alone repeats its own key, held down like the key itself",
     {},
     "Space+0 Space*500 Space*533 Space-540",
     "+Space+Space@500 +Space@533 -Space@540"},
    {"without its repeat option it is struck alone on release",
     {.repeat = false},
     "Space+0 Space*500 Space*533 Space-540",
     "{Space}@540"},
    {"a thumb key that shifted does not repeat",
     {},
     "Space+0 K+20 K-60 Space*500 Space-540",
     "の@60"},
    {"character auto-repeat repeats the converted output",
     {},
     "A+0 A*500 A*533 A-540",
     "う@101 う@500 う@533"},
    {"without key_repeat the auto-repeat is swallowed",
     {.key_repeat = false},
     "A+0 A*500 A*533 A-540",
     "う@101"},

    // Modifiers and other keys.
    {"Shift held gives the little-finger plane, Shift lifted around the output",
     {},
     "LShift+0 A+50 A-100 LShift-150",
     "+LShift@0 -LShift+LShift{A}-LShift+LShift@50 -LShift@150"},
    {"Shift held makes a thumb key an ordinary key",
     {},
     "LShift+0 Space+50 Space-90 LShift-150",
     "+LShift@0 +Space@50 -Space@90 -LShift@150"},
    {"Ctrl held: keys pass unconverted",
     {},
     "LCtrl+0 A+50 A-100 LCtrl-150",
     "+LCtrl@0 +A@50 -A@100 -LCtrl@150"},
    {"Ctrl held: thumb keys pass too",
     {},
     "LCtrl+0 Space+50 Space-100 LCtrl-150",
     "+LCtrl@0 +Space@50 -Space@100 -LCtrl@150"},
    {"a layer reference is a one-shot prefix",
     {},
     "Q+0 Q-50 A+100 A-150 A+200 A-250",
     "ぱ@150 う@250"},
    {"a key outside the layout cancels the prefix",
     {},
     "Q+0 Q-50 Left+60 Left-70 A+100 A-150",
     "+Left@60 -Left@70 う@150"},
    {"Shift keeps the prefix",
     {},
     "Q+0 Q-50 LShift+60 LShift-70 A+100 A-150",
     "+LShift@60 -LShift@70 ぱ@150"},
    {"a special code sends its key", {}, "P+0 P-50", "{BS}@50"},
    {"a key the layout leaves empty types as usual", {}, "Z+0 Z-50", "+Z@0 -Z@50"},
    {"another key decides the pending character first",
     {},
     "A+0 Left+50 Left-60 A-100",
     "う+Left@50 -Left@60"},
    {"another key ends a thumb key's stroke: its own key first",
     {},
     "Space+0 Left+50 Left-60 Space-100",
     "{Space}+Left@50 -Left@60"},
    {"Ctrl pressed after a thumb key: the thumb key's own key comes before Ctrl",
     {},
     "Space+0 LCtrl+50 Space-80 LCtrl-100",
     "{Space}+LCtrl@50 -LCtrl@100"},
    {"the other thumb key ends a thumb key's stroke",
     {},
     "Muhenkan+0 Space+50 Muhenkan-60 Space-100",
     "{Muhenkan}@50 {Space}@100"},
    {"the later of two held thumb keys shifts",
     {},
     "Muhenkan+0 Space+30 K+40 K-90 Muhenkan-100 Space-110",
     "{Muhenkan}@30 の@90"},
    {"a character held alone is sent once no thumb key could still shift it",
     {},
     "A+0 A-500",
     "う@101"},
    {"a second character decides the first", {}, "A+0 S+60 A-90 S-120", "う@60 し@120"},

    // The IME and mode keys reach the IME as they are.
    {"半角/全角 passes and decides the pending character first",
     {},
     "A+0 HankakuAuto+30 HankakuAuto-40 A-100",
     "う+vkF3@30 -vkF3@40"},
    {"英数 and カタカナ/ひらがな pass",
     {},
     "Eisu+0 Eisu-30 Kana+50 Kana-80",
     "+vkF0@0 -vkF0@30 +vkF2@50 -vkF2@80"},
};

// Empty because the fixture only carries the parameter type. The plain TEST cases sharing this
// name derive from testing::Test and have no parameter; the instantiation's prefix keeps the two
// groups apart.
class ConversionTimeline : public testing::TestWithParam<Timeline> {};

// Comparing the full timed text catches an output that is extra, missing, out of order or 1 ms
// off. Where both thumb keys overlap a character, the longer overlap wins: with K down from 100 to
// 180, Muhenkan released at 120 has 20 ms and Space pressed at 110 has 70 ms, so K gives の.
TEST_P(ConversionTimeline, GivesTheExpectedText) {
    const Timeline& timeline = GetParam();
    Driver driver;
    apply(*driver.block, timeline.options);
    // Times can fall between events. At R=70, Space released 69 ms into K still suffices if K ends
    // after 98 ms, as 69/98 is 70.4%, but not after 99 ms, as 69/99 is 69.7%. K went down at 100,
    // so the answer is certain at 199, before its release at 200.
    EXPECT_EQ(driver.play(timeline.events), timeline.expected)
        << timeline.rule << "\n  events: " << timeline.events;
}

// No name generator is given, so GoogleTest numbers the rows; the rule text in the failure message
// is what tells which row broke.
INSTANTIATE_TEST_SUITE_P(Rules, ConversionTimeline, testing::ValuesIn(timelines));

// Here send returns true when the event was swallowed. Down and up of one stroke must share a
// fate: a passed key-down whose key-up is swallowed leaves the key stuck down for the application,
// and the reverse gives it a key-up without a press.
TEST(ConversionTimeline, ASwallowedKeyDownHasItsKeyUpSwallowedAndAPassedOnePassed) {
    Driver driver;
    auto event = key_event;
    EXPECT_TRUE(driver.send(event("A", true, 0)));
    EXPECT_TRUE(driver.send(event("A", false, 50)));
    EXPECT_FALSE(driver.send(event("Z", true, 100)));
    EXPECT_FALSE(driver.send(event("Z", false, 150)));
    EXPECT_TRUE(driver.send(event("Space", true, 200)));
    EXPECT_TRUE(driver.send(event("Space", false, 250)));
    // A key already down when the hook came sees its key-up pass.
    EXPECT_FALSE(driver.send(event("K", false, 300)));
}

TEST(ConversionTimeline, APendingCharacterIsSentAtTheBoundNotLater) {
    // At R 0 a thumb key pressed at any moment of the span would shift the character, so alone
    // it waits the whole bound.
    Driver driver;
    // At R 50 the answer would be certain at 101 ms: a thumb key pressed then could overlap at
    // most 99 ms of a span that is cut off at 200 ms, which is less than half.
    driver.block->thumb_shift_range = 0;
    const NamedKey* a = key_named("A");
    // The fourth value says key-down and the last is the time. Starting at 1000 instead of 0 tells
    // an absolute deadline from a delay counted from the press.
    driver.send({a->scan_code, a->virtual_key, false, true, 1000});
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(driver.timer.has_value());
    EXPECT_EQ(*driver.timer, 1000 + decision_bound_ms);
    // One millisecond before the deadline nothing may have been sent; at the deadline itself the
    // character must go out, although A is still down.
    driver.run_timer_until(1000 + decision_bound_ms - 1);
    EXPECT_EQ(render(driver.received()), "");
    driver.run_timer_until(1000 + decision_bound_ms);
    EXPECT_EQ(render(driver.received()), "う");
    // With the character decided nothing is pending, so no timer may be left to fire again for the
    // same press.
    EXPECT_FALSE(driver.timer.has_value());
}

TEST(ConversionTimeline, ATimerThatFiresLateDecidesAsIfOnTime) {
    // The thumb key comes 250 ms after the character, the timer did not run: the character was
    // decided at the bound, alone, and the thumb key is a stroke of its own.
    Driver driver;
    const NamedKey* a = key_named("A");
    const NamedKey* space = key_named("Space");
    // Calling the engine directly keeps the driver from running the timer between the two events,
    // which is what makes it late.
    Reaction first = handle_key(*driver.engine, {a->scan_code, a->virtual_key, false, true, 0}, {});
    EXPECT_TRUE(first.output.empty());
    Reaction second =
        handle_key(*driver.engine, {space->scan_code, space->virtual_key, false, true, 250}, {});
    // Only the character comes out at this point. The thumb key's own key must wait, because its
    // press alone does not show whether it will shift something.
    EXPECT_EQ(render({second.output.begin(), second.output.end()}), "う");
}

TEST(ConversionTimeline, AFocusChangeResolvesThePendingCharacter) {
    Driver driver;
    const NamedKey* a = key_named("A");
    driver.send({a->scan_code, a->virtual_key, false, true, 0});
    // Decides A at 40 ms with what is known by then, without waiting for its release or the timer.
    driver.resolve(40);
    EXPECT_EQ(render(driver.received()), "う");
    EXPECT_FALSE(driver.timer.has_value());
    // The key-down was swallowed, so the key-up has to be too, even though its character has long
    // been sent. The unchanged text afterwards shows that the release does not send う a second
    // time.
    EXPECT_TRUE(driver.send({a->scan_code, a->virtual_key, false, false, 80}));
    EXPECT_EQ(render(driver.received()), "う");
}

TEST(ConversionTimeline, AFocusChangeEndsAThumbKeysStroke) {
    Driver driver;
    const NamedKey* space = key_named("Space");
    driver.send({space->scan_code, space->virtual_key, false, true, 0});
    // Unlike a pending character, a lone thumb key is dropped by the resolve, not sent. Its later
    // release is still swallowed but no longer counts as a stroke, so no {Space} appears.
    driver.resolve(40);
    EXPECT_TRUE(driver.send({space->scan_code, space->virtual_key, false, false, 80}));
    EXPECT_EQ(render(driver.received()), "");
}

// Each reaction names the cells it decided and the presses they belong to: presses are numbered
// in the order the keys went down, thumb keys and passed keys included.
TEST(ConversionTimeline, ReactionsNameTheCellEachPressWasDecidedAs) {
    // A record reads press:layer/plane/key@time. In 2:1/0/24@150 the second press was decided at
    // 150 as layer 1, plane 0, key 24, which is A after the layer prefix on Q. Planes 0 to 3 are
    // unshifted, left thumb, right thumb and little finger. Auto-repeats add neither a press
    // number nor a record.
    const std::pair<const char*, const char*> cases[] = {
        {"A+0 A-80", "1:0/0/24@80"},
        {"A+0 Space+30 A-100 Space-110", "1:0/2/24@100"},
        {"Space+0 K+30 K-100 Space-120", "2:0/2/31@100"},
        {"S+0 Muhenkan+20 S-90 Muhenkan-95", "1:0/1/25@90"},
        {"A+0 S+60 A-90 S-120", "1:0/0/24@60 2:0/0/25@120"},
        {"Q+0 Q-50 A+100 A-150", "1:0/0/12@50 2:1/0/24@150"},
        {"LShift+0 A+50 A-100 LShift-150", "2:0/3/24@50"},
        {"Z+0 Z-50 Space+60 Space-70 A+100 A-150", "3:0/0/24@150"},
        {"A+0 A*500 A*533 A-540", "1:0/0/24@101"},
    };
    for (const auto& [events, expected] : cases) {
        // Press numbers run on for the life of an engine, so a shared driver would not start the
        // next case at 1.
        Driver driver;
        driver.play_events(events);
        EXPECT_EQ(driver.decision_rendering(), expected) << events;
    }
    Driver driver;
    driver.send_events("Muhenkan+0 A+10");
    // A has been down for 30 ms, all of it together with Muhenkan, so the early decision is the
    // left plane and not the unshifted one.
    driver.resolve(40);
    EXPECT_EQ(driver.decision_rendering(), "2:0/1/24@40") << "resolved on a focus change";
}

TEST(NicolaTyping, ARolledPassageGivesTheTypedTextAtOnceWithAndWithoutContinuation) {
    const std::string file = nicola_file();
    ASSERT_FALSE(file.empty()) << "layouts/nicola.hot could not be read";
    const std::u16string passage =
        u"きょうはあさからあめがふっていたので、でんしゃにのってがっこうへいきました。"
        u"えきのまえでともだちにあい、いっしょにほんやへよりました。"
        u"あたらしいじしょをかって、ゆっくりよむのがたのしみです。"
        u"かえりにはかぜもやんで、そらがきれいにはれていました。";
    // Guards against a passage cut down so far that it no longer exercises rolled typing. Kana
    // take one UTF-16 unit each, so the size is the number of characters.
    ASSERT_GE(passage.size(), 100u);
    for (const bool continuation : {true, false}) {
        Driver driver(load_layout(file));
        // Set after loading, so that both values are tried whatever the layout file itself asks
        // for.
        driver.block->left_continuation = driver.block->right_continuation = continuation ? 1 : 0;
        const TypedText typed = typist_timeline(*driver.block, passage, rolled_nicola, 9);
        // A character with no key on this layout could not be typed, and the comparison below
        // would then fail for a reason unrelated to timing.
        ASSERT_TRUE(typed.without_key.empty());
        const std::vector<std::uint32_t>& presses = typed.presses;
        for (const KeyEvent& event : typed.events) {
            driver.send(event);
        }
        // Runs the clock well past the last event so that a character still pending at the end is
        // decided before the text is read.
        driver.run_timer_until(driver.now + 10 * decision_bound_ms);
        EXPECT_EQ(render(driver.received()), encode_utf8(passage, LoneSurrogate::kept))
            << "continuation " << continuation;
        // Each character arrives within the bound of its press.
        ASSERT_EQ(driver.arrivals.size(), presses.size());
        // Arrival i can be matched to press i because the text has already been compared in order
        // and the two counts are equal.
        for (std::size_t i = 0; i < presses.size(); ++i) {
            EXPECT_LE(driver.arrivals[i].time - presses[i], decision_bound_ms) << "kana " << i;
        }
    }
}

// The pairs that came out wrong with every thumb key held at the press shifting: the thumb
// key of the first character released 10-25 ms into the second, keys rolled.
TEST(NicolaTyping, AThumbKeyReleasedIntoTheNextKeyDoesNotShiftIt) {
    const std::string file = nicola_file();
    ASSERT_FALSE(file.empty()) << "layouts/nicola.hot could not be read";
    // In the second case Space covers only 20 of the second R's 90 ms, so こ stays unshifted. In
    // the third, Muhenkan went down at 100 and could reach 100 ms by S's 200 ms limit, winning a
    // tie as the later pressed. Space, down since 5, is beyond reach once it has 101 ms, which is
    // at 106.
    const std::pair<const char*, const char*> cases[] = {
        {"Space+0 K+10 C+110 K-130 Space-125 C-200", "の@110 す@200"}, // not のず
        {"R+0 Space+10 R-100 R+120 Space-140 R-210", "ご@100 こ@210"}, // not ごご
        {"S+0 Space+5 Muhenkan+100 F+110 S-120 Space-130 F-200 Muhenkan-210",
         "じ@106 ゅ@200"}, // not じげ; じ is certain at 106 ms, S still down
    };
    // The expected text is the same for both settings: it is the short overlap that leaves the
    // second character unshifted, not continuation being off.
    for (const bool continuation : {true, false}) {
        for (const auto& [events, expected] : cases) {
            Driver driver(load_layout(file));
            driver.block->left_continuation = driver.block->right_continuation =
                continuation ? 1 : 0;
            EXPECT_EQ(driver.play(events), expected)
                << events << " with continuation " << continuation;
        }
    }
}

// On the NICOLA layout the ￥ key (scan 0x7D) shares its cell with scan 0x29, which on a JIS
// keyboard is 半角/全角: that key reaches the IME, whichever virtual key it reports.
TEST(NicolaTyping, TheImeKeysPassWhileTheKeyBesideThemConverts) {
    const std::string file = nicola_file();
    ASSERT_FALSE(file.empty()) << "layouts/nicola.hot could not be read";
    // The last case puts a thumb key inside the IME key's stroke. As that key is not treated as a
    // character there is nothing to shift, and Space ends up struck alone.
    const std::pair<const char*, const char*> cases[] = {
        {"HankakuAuto+0 HankakuAuto-50", "+vkF3@0 -vkF3@50"},
        {"HankakuEnlw+0 HankakuEnlw-50", "+vkF4@0 -vkF4@50"},
        {"HankakuKanji+0 HankakuKanji-50", "+vk19@0 -vk19@50"},
        {"HankakuAuto+0 Space+10 HankakuAuto-50 Space-60", "+vkF3@0 -vkF3@50 {Space}@60"},
    };
    for (const auto& [events, expected] : cases) {
        Driver driver(load_layout(file));
        EXPECT_EQ(driver.play(events), expected) << events;
    }
    Driver driver(load_layout(file));
    // Sent by raw scan code and virtual key. A single character at the release time, with no
    // key-down at 0, shows that this key was converted and not passed.
    driver.send({0x7D, 0xDC, false, true, 0});
    driver.send({0x7D, 0xDC, false, false, 50});
    EXPECT_EQ(driver.timed_rendering(), "\\@50");
}

// Output forms: one code in the cell of A, struck alone, in each input context.
struct OutputForm {
    std::uint8_t code;
    // With the IME off, kana go out as characters and render as themselves, while codes that stand
    // for keys render as strokes such as {Enter}.
    const char* ime_off;
    // The strokes that spell the kana in romaji. ん takes two N, since a single one would merge
    // with a following vowel or y.
    const char* romaji;
    // The strokes of the JIS kana keyboard. A voiced kana is its base key plus the voicing mark,
    // so が is {T}{vkC0}; small kana and を need Shift, which is pressed for that one key and let go
    // again.
    const char* kana;
};

// The codes for A, a and ~ are the ASCII value plus 0x39: 0x41 gives 0x7A, 0x61 gives 0x9A and
// 0x7E gives 0xB7. The last row is a code that sends nothing in any of the three modes.
const OutputForm output_forms[] = {
    {0x13, "う", "{U}", "{4}"},
    {0x40, "が", "{G}{A}", "{T}{vkC0}"},
    {0x3D, "ん", "{N}{N}", "{Y}"},
    {0x07, "ぁ", "{L}{A}", "+LShift{3}-LShift"},
    {0x0F, "っ", "{L}{T}{U}", "+LShift{Z}-LShift"},
    {0x06, "を", "{W}{O}", "+LShift{0}-LShift"},
    {0x01, "。", "{vkBE}", "+LShift{vkBE}-LShift"},
    {0x10, "ー", "{vkBD}", "{vkDC}"},
    {0x3E, "゛", "゛", "{vkC0}"},
    {0x58, "ぽ", "{P}{O}", "{vkBD}{vkDB}"},
    {0x59, "ヴ", "{V}{U}", "{4}{vkC0}"},
    {0x7A, "+LShift{A}-LShift", "+LShift{A}-LShift", "A"},
    {0x9A, "{A}", "{A}", "a"},
    {0xB7, "~", "~", "~"},
    {0xBD, "{Enter}", "{Enter}", "{Enter}"},
    {0xB9, "{Tab}", "{Tab}", "{Tab}"},
    {0xBC, "{Henkan}", "{Henkan}", "{Henkan}"},
    {0xF2, "", "", ""},
};

class OutputForms : public testing::TestWithParam<OutputForm> {};

TEST_P(OutputForms, FollowTheInputContext) {
    const OutputForm& form = GetParam();
    const std::pair<InputMode, const char*> contexts[] = {
        {InputMode::ime_off, form.ime_off},
        {InputMode::romaji_input, form.romaji},
        {InputMode::kana_input, form.kana},
    };
    for (const auto& [mode, expected] : contexts) {
        Driver driver;
        driver.mode = mode;
        // Replaces the whole cell with this one code, so anything else in the output would come
        // from the conversion itself.
        set_cell(*driver.block, 0, no_shift, key_a, {form.code});
        // The code is cast for the message because a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(driver.play_text("A+0 A-50"), expected)
            << "code " << int(form.code) << " in input mode " << int(mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, OutputForms, testing::ValuesIn(output_forms));

// Layer references send nothing themselves and do not stop the codes after them. The first stroke
// sends か, Space and an exclamation mark, typed as Shift with 1. The reference to layer 1 then
// replaces the one to layer 2, and the second A gives ぱ.
TEST(OutputForms, AllCodesOfACellInOrderAndTheLastLayerReferenceWins) {
    Driver driver;
    set_cell(*driver.block, 0, no_shift, key_a,
             {0x16, 0xBB, layer_reference_code(2), 0x5A, layer_reference_code(1)});
    EXPECT_EQ(driver.play_text("A+0 A-50 A+100 A-150"), "か{Space}+LShift{vk31}-LShiftぱ");
}

// A Shift that stayed down would alter the keys the engine sends, so it is let go around the
// output and pressed again afterwards, on the side that is really held.
TEST(OutputForms, ShiftHeldOnTheRightIsLiftedAndRestoredToo) {
    Driver driver;
    set_cell(*driver.block, 0, little_finger, key_a, {0x11});
    // The held Shift's own key-down and key-up frame the lifted pair.
    EXPECT_EQ(driver.play_text("RShift+0 A+50 A-100 RShift-150"), "{RShift}あ{RShift}");
}

// Which section group converts: K holds き in the kana group, r in the romaji group and e in the
// alphanumeric group.
struct GroupCase {
    const char* rule;
    InputMode mode;
    // The first three say which section groups the layout defines. The last is a separate flag
    // that permits the kana group while the IME is off.
    bool kana, romaji, alphanumeric, alphabet_kana;
    const char* expected;
};

// The group chooses the cell and the input mode chooses how its code is sent. Romaji input falling
// back to the kana group therefore spells き as {K}{I}, and kana input falling back to the romaji
// group sends r as a character, where romaji input would press {R}.
const GroupCase group_cases[] = {
    {"romaji input uses the romaji group", InputMode::romaji_input, true, true, false, false,
     "{R}"},
    {"romaji input without it uses the kana group", InputMode::romaji_input, true, false, false,
     false, "{K}{I}"},
    {"kana input uses the kana group", InputMode::kana_input, true, true, false, false, "{G}"},
    {"kana input without it uses the romaji group", InputMode::kana_input, false, true, false,
     false, "r"},
    {"IME off with alphabet_kana uses the kana group", InputMode::ime_off, true, true, true, true,
     "き"},
    {"IME off without alphabet_kana uses the alphanumeric group", InputMode::ime_off, true, true,
     true, false, "{E}"},
    {"IME off, alphabet_kana but no kana group: alphanumeric group", InputMode::ime_off, false,
     true, true, true, "{E}"},
    {"IME off, no alphanumeric group: keys pass", InputMode::ime_off, true, true, false, false,
     "{K}"},
    {"no group at all: keys pass", InputMode::romaji_input, false, false, false, true, "{K}"},
};

class SectionGroups : public testing::TestWithParam<GroupCase> {};

TEST_P(SectionGroups, FollowTheInputContextAndTheDefinedSections) {
    const GroupCase& group = GetParam();
    Driver driver;
    LayoutBlock& block = *driver.block;
    driver.mode = group.mode;
    block.alphabet_kana = group.alphabet_kana ? 1 : 0;
    // A group has three sections in a row: unshifted, thumb and little finger. The groups thus
    // start at 0, 3 and 6, and only the first two sections of each are switched here.
    block.mode_defined[0] = block.mode_defined[1] = group.kana ? 1 : 0;
    block.mode_defined[3] = block.mode_defined[4] = group.romaji ? 1 : 0;
    block.mode_defined[6] = block.mode_defined[7] = group.alphanumeric ? 1 : 0;
    // Planes are counted in fours per group, because the thumb section covers a left and a right
    // plane. The romaji planes therefore start at 4 and the alphanumeric ones at 8, unlike the
    // section numbers above.
    set_cell(block, 0, 4 + no_shift, key_k, {'r' + 0x39});
    set_cell(block, 0, 8 + no_shift, key_k, {'e' + 0x39});
    EXPECT_EQ(driver.play_text("K+0 K-50"), group.expected) << group.rule;
}

INSTANTIATE_TEST_SUITE_P(Contexts, SectionGroups, testing::ValuesIn(group_cases));

// With no thumb plane to choose there is nothing to wait for, so う is sent before Space arrives,
// although A is still down. Space then passes as an ordinary key.
TEST(SectionGroups, WithoutThumbSectionsCharactersGoOutAtOnceAndThumbKeysArePlainKeys) {
    Driver driver;
    driver.block->mode_defined[1] = 0;
    EXPECT_EQ(driver.play_text("A+0 Space+10 Space-20 A-50"), "う{Space}");
}

TEST(SectionGroups, WithoutTheLittleFingerSectionShiftedKeysPass) {
    Driver driver;
    // Section 2 is the little-finger one of the kana group. Without it the Shift stays down and A
    // passes beneath it, with no lifting around the key.
    driver.block->mode_defined[2] = 0;
    EXPECT_EQ(driver.play_text("LShift+0 A+50 A-100 LShift-150"), "+LShift{A}-LShift");
}

// The block is read as untrusted input.
std::string fifty_times(const char* text) {
    std::string result;
    for (int i = 0; i < 50; ++i) {
        result += text;
    }
    return result;
}

struct BrokenBlock {
    const char* rule;
    // Changes an otherwise valid block in place, so a row's outcome comes from that one damage.
    std::function<void(LayoutBlock&)> damage;
    const char* events;
    // Owned, unlike the other texts, because one row builds its expectation at run time and a
    // pointer into that temporary would dangle.
    std::string expected;
};

// Values out of range are either clamped or treated as absent. A range of 250 acts as 100, so
// Space pressed 1 ms after A cannot cover the full span; a range of -7 acts as 0, so Space pressed
// at 99 of 100 ms still shifts.
const BrokenBlock broken_blocks[] = {
    {"a count above 50 sends the first 50 codes",
     [](LayoutBlock& b) {
         KeyEntry& entry = cell(b, 0, no_shift, key_a);
         for (auto& code : entry.codes) {
             code = 0x13;
         }
         // The count has to be limited to the 50 codes filled above. Taken as it stands, it would
         // carry the reading far beyond the array.
         entry.count = 0xFFFFFFFF;
     },
     "A+0 A-50", fifty_times("う")},
    {"a thumb index outside 0..6 makes no thumb key",
     [](LayoutBlock& b) { b.right_thumb_shift = 9; }, "A+0 Space+10 A-50 Space-60", "う{Space}"},
    {"a negative thumb index makes no thumb key", [](LayoutBlock& b) { b.left_thumb_shift = -1; },
     "Muhenkan+0 S+10 S-50 Muhenkan-60", "+Muhenkanし-Muhenkan"},
    {"a range above 100 acts as 100", [](LayoutBlock& b) { b.thumb_shift_range = 250; },
     "A+0 Space+1 A-100 Space-150", "う{Space}"},
    {"a negative range acts as 0", [](LayoutBlock& b) { b.thumb_shift_range = -7; },
     "A+0 Space+99 A-100 Space-120", "ヴ"},
    {"a key index outside 0..48 is no key", [](LayoutBlock& b) { b.scan_to_key[0x1E] = 4000; },
     "A+0 A-50", "{A}"},
    {"a negative key index is no key", [](LayoutBlock& b) { b.scan_to_key[0x1E] = -3; }, "A+0 A-50",
     "{A}"},
    {"Shift given a character key's index stays Shift, so it is never left down",
     [](LayoutBlock& b) { b.scan_to_key[0x2A] = key_a; }, "LShift+0 A+20 A-60 LShift-80",
     "{LShift}+LShift{A}-LShift{LShift}"},
    {"codes F2..FF and 00 send nothing",
     [](LayoutBlock& b) {
         // The valid code comes last to show that the codes before it are skipped and do not end
         // the cell; a zero is not a terminator.
         set_cell(b, 0, no_shift, key_a, {0xFF, 0x00, 0xF2, 0x13});
     },
     "A+0 A-50", "う"},
    {"flags other than 1 count as set",
     [](LayoutBlock& b) {
         // Flags are tested against zero. A comparison with 1 would read both of these as off and
         // leave A unconverted.
         b.mode_defined[0] = 0x80;
         b.alphabet_kana = 0xFF;
     },
     "A+0 A-50", "う"},
};

class UntrustedBlock : public testing::TestWithParam<BrokenBlock> {};

TEST_P(UntrustedBlock, GivesADefinedResult) {
    const BrokenBlock& broken = GetParam();
    Driver driver;
    // The damage is done after the driver is built and before any event, so the engine meets the
    // bad values while it handles keys.
    broken.damage(*driver.block);
    EXPECT_EQ(driver.play_text(broken.events), broken.expected) << broken.rule;
}

INSTANTIATE_TEST_SUITE_P(Damage, UntrustedBlock, testing::ValuesIn(broken_blocks));

TEST(UntrustedBlock, WithoutABlockEveryKeyPasses) {
    // An engine that has been given no layout yet. It must still answer, and passing the key with
    // no output leaves the keyboard working as usual.
    const EngineHandle engine = make_engine();
    const Reaction reaction = handle_key(*engine, {0x1E, 'A', false, true, 0}, {});
    EXPECT_EQ(reaction.disposition, Disposition::pass);
    EXPECT_TRUE(reaction.output.empty());
}

// The edge's calls around the key events.
TEST(EdgeCalls, ModifiersHeldWhenTheHookCameAreTakenFromTheSynchronisation) {
    struct Case {
        std::uint8_t held;
        const char* events;
        const char* expected;
    };
    // With left Shift reported, the engine lifts and restores a Shift whose key-down it never saw,
    // and A at 100 is plain again once the key-up at 60 has passed. In the Windows key row no
    // key-up follows, so A passes at both ends.
    const Case cases[] = {
        // Ctrl reported without its side: any Ctrl key-up ends it.
        {control_held, "A+0 A-50 RCtrl-60 A+100 A-150", "+A@0 -A@50 -RCtrl@60 う@150"},
        {control_held, "A+0 A-50 LCtrl-60 A+100 A-150", "+A@0 -A@50 -LCtrl@60 う@150"},
        {left_shift_held, "A+0 A-50 LShift-60 A+100 A-150",
         "-LShift+LShift{A}-LShift+LShift@0 -LShift@60 う@150"},
        {windows_held, "A+0 A-50", "+A@0 -A@50"},
        {0, "A+0 A-50", "う@50"},
    };
    for (const Case& c : cases) {
        Driver driver;
        // Has to come before the first event: the key-downs of these modifiers happened earlier
        // and will not be delivered again.
        synchronise_modifiers(*driver.engine, c.held);
        EXPECT_EQ(driver.play(c.events), c.expected) << c.events;
    }
}

TEST(EdgeCalls, AKeyHeldAcrossAResumeKeepsPassingItsRepeatsAndItsKeyUp) {
    for (const char* name : {"A", "Space", "Muhenkan"}) {
        Driver driver;
        // Records the key as already down and passed. Without this, a repeat at 500 would look
        // like a fresh press and be converted, and its key-up would be swallowed while the
        // application still holds the key.
        adopt_held_key(*driver.engine, key_event(name, true, 0));
        const std::string key = name;
        // The K stroke at the end shows that only the adopted stroke is exempt; conversion resumes
        // after its release.
        EXPECT_EQ(driver.play(key + "*500 " + key + "*533 " + key + "-540 K+600 K-650"),
                  "+" + key + "@500 +" + key + "@533 -" + key + "@540 き@650");
    }
}

TEST(EdgeCalls, AKeyWhoseOutputFailedBecomesAPassedKey) {
    struct Case {
        const char* before;
        const char* failing; // the event whose output cannot be sent
        // True also for an auto-repeat, which is one more key-down of a key already held, as with
        // Space at 500 in the second case.
        bool down;
        std::uint32_t time;
        const char* after;
        const char* expected;
    };
    const Case cases[] = {
        // S decides A; that output fails: S passes from then on, A's key-up is still swallowed.
        {"A+0", "S", true, 60, "A-90 S*560 S-580 K+600 K-650", "+S@60 +S@560 -S@580 き@650"},
        // The thumb key's own key would start repeating: the thumb key becomes a passed key and
        // nothing is left held in the ledger.
        {"Space+0", "Space", true, 500, "Space*533 Space-540 K+600 K-650",
         "+Space@500 +Space@533 -Space@540 き@650"},
        // A repeating thumb key's key-up would let its own key go: the ledger keeps it down
        // until everything is resolved.
        {"Space+0 Space*500", "Space", false, 540, "K+600 K-650",
         "+Space+Space@500 -Space@540 き@650"},
    };
    for (const Case& c : cases) {
        Driver driver;
        driver.send_events(c.before);
        driver.send_failing(key_event(c.failing, c.down, c.time));
        driver.play_events(c.after);
        // The rendering covers the whole run, including the event whose output failed and was
        // passed instead.
        EXPECT_EQ(driver.timed_rendering(), c.expected) << c.before << " / " << c.failing;
        // Later than any event in the table. Whatever the ledger still lists as held in the output
        // has to be gone after this, or a key could stay down for good.
        driver.resolve(5000);
        for (const auto& entry : inspect_engine(*driver.engine).held_output) {
            EXPECT_FALSE(entry.has_value()) << c.before << " / " << c.failing;
        }
    }
}

TEST(EdgeCalls, KeptOutConversionPassesNewKeysAndStillSwallowsTheKeyUpsOfSwallowedOnes) {
    Driver driver;
    EXPECT_TRUE(driver.send(key_event("A", true, 0)));
    // Switched while A is pending. Its character is still delivered at its release and that key-up
    // is swallowed; only keys pressed from now on pass.
    driver.injection = Injection::kept_out;
    EXPECT_TRUE(driver.send(key_event("A", false, 50)));
    EXPECT_FALSE(driver.send(key_event("S", true, 60)));
    // Space goes down during S's stroke, where it would otherwise compete to shift it. Both pass
    // at once in both directions, with no wait for a decision.
    EXPECT_FALSE(driver.send(key_event("Space", true, 70)));
    EXPECT_FALSE(driver.send(key_event("Space", false, 80)));
    EXPECT_FALSE(driver.send(key_event("S", false, 90)));
    EXPECT_EQ(driver.timed_rendering(), "う@50 +S@60 +Space@70 -Space@80 -S@90");
}

TEST(EdgeCalls, ResolvingEverythingReleasesTheKeysTheOutputHolds) {
    Driver driver;
    // The first repeat makes the output press Space and repeat it at the same moment, so from 500
    // on the engine owes the application a key-up.
    driver.play_events("Space+0 Space*500");
    driver.resolve(510);
    // The debt was settled by the resolve at 510, so the physical key-up is swallowed and adds no
    // second release.
    EXPECT_TRUE(driver.send(key_event("Space", false, 520)));
    EXPECT_EQ(driver.timed_rendering(), "+Space+Space@500 -Space@510");
}

} // namespace
} // namespace hotaru
