// Zero-delay mode: a character key whose cell types only characters sends them at its press;
// the decision, at the same moment and by the same rule as without the mode, keeps them or
// erases them with as many Backspaces as the field shows characters for them and sends its own
// cell. Whatever the typing, the field ends with the same text in both modes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/engine_inspection.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/field_model.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

constexpr int key_j = 30;
constexpr int key_z = 37;

struct ZeroDelayTimeline {
    const char* rule;
    InputMode mode;
    const char* events;
    const char* waiting;    // zero_delay 0
    const char* zero_delay; // zero_delay 1
};

// The fixture layout: A う/を/ヴ, S し/あ/じ, K き/ぎ/の, Q refers to layer 1 (A ぱ), P sends
// Backspace; the left thumb key 無変換, the right Space, range 50, continuous shift.
const ZeroDelayTimeline timelines[] = {
    {"a kana tapped alone goes out at the press and nothing follows", InputMode::ime_off,
     "A+0 A-80", "う@80", "う@0"},
    {"a thumb key after the character within the range: erased and shifted at the decision",
     InputMode::ime_off, "A+0 Space+30 A-100 Space-110", "ヴ@100", "う@0 {BS}ヴ@100"},
    {"a thumb key held before the character: the shifted kana at the press, kept",
     InputMode::ime_off, "Space+0 K+30 K-100 Space-120", "の@100", "の@30"},
    {"a thumb key released too early: the shifted kana replaced by the unshifted one",
     InputMode::ime_off, "Space+0 K+20 S+100 K-110 Space-115 S-180", "の@100 し@180",
     "の@20 じ@100 {BS}し@180"},
    {"continuous shift over several kana: each shifted one at its press", InputMode::ime_off,
     "Space+0 K+30 K-80 K+120 K-170 S+200 S-260 Space-270", "の@80 の@170 じ@260",
     "の@30 の@120 じ@200"},
    {"both thumb keys after the character: the one held together longer replaces it",
     InputMode::ime_off, "S+0 Space+10 Muhenkan+20 S-150 Space-155 Muhenkan-160",
     "じ@150 {Muhenkan}@160", "し@0 {BS}じ@150 {Muhenkan}@160"},
    {"the other thumb key overlaps more: erased, and the key struck alone before it goes first",
     InputMode::ime_off, "Space+0 S+10 Space-30 Muhenkan+35 S-150 Muhenkan-160", "{Space}あ@135",
     "じ@10 {BS}{Space}あ@135"},
    {"a cell of special keys waits for its decision", InputMode::ime_off, "P+0 P-50", "{BS}@50",
     "{BS}@50"},
    {"a layer reference waits; the referred cell goes out at the next press", InputMode::ime_off,
     "Q+0 Q-50 A+60 A-100", "ぱ@100", "ぱ@60"},
    {"with Shift held the key is decided at once as before", InputMode::ime_off,
     "LShift+0 A+10 A-50 LShift-60", "+LShift@0 -LShift+LShift{A}-LShift+LShift@10 -LShift@60",
     "+LShift@0 -LShift+LShift{A}-LShift+LShift@10 -LShift@60"},
    {"an auto-repeated key repeats its decided output", InputMode::ime_off, "A+0 A*300 A*330 A-350",
     "う@101 う@300 う@330", "う@0 う@300 う@330"},
    {"an auto-repeat while the decision is open decides first", InputMode::ime_off,
     "Space+0 K+20 Space-25 K*60 K-100", "{Space}きき@60", "の@20 {BS}{Space}きき@60"},
    {"a romaji IME: one Backspace for the kana of two letters", InputMode::romaji_input,
     "A+0 Space+30 A-100 Space-110", "{V}{U}@100", "{U}@0 {BS}{V}{U}@100"},
    {"a romaji IME after a passed letter, which it may still hold: waits", InputMode::romaji_input,
     "Z+0 Z-10 A+20 A-100", "+Z@0 -Z@10 {U}@100", "+Z@0 -Z@10 {U}@100"},
    {"a kana IME: one Backspace for a voiced kana's two keys", InputMode::kana_input,
     "Muhenkan+0 K+20 Muhenkan-25 K-100", "{Muhenkan}{G}@100",
     "{G}{vkC0}@20 {BS}{Muhenkan}{G}@100"},
    {"a kana IME: the unvoiced kana replaced by the voiced one", InputMode::kana_input,
     "A+0 Space+30 A-100 Space-110", "{4}{vkC0}@100", "{4}@0 {BS}{4}{vkC0}@100"},
};

class ZeroDelayTimelines : public testing::TestWithParam<ZeroDelayTimeline> {};

TEST_P(ZeroDelayTimelines, SendAtThePressAndReplaceOnlyWhatTheDecisionChanges) {
    const ZeroDelayTimeline& timeline = GetParam();
    for (const int zero_delay : {0, 1}) {
        Driver driver;
        driver.block->zero_delay = static_cast<std::uint8_t>(zero_delay);
        driver.mode = timeline.mode;
        EXPECT_EQ(driver.play(timeline.events),
                  zero_delay != 0 ? timeline.zero_delay : timeline.waiting)
            << timeline.rule << " (zero_delay " << int(zero_delay) << ")\n  events "
            << timeline.events;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, ZeroDelayTimelines, testing::ValuesIn(timelines));

// Layouts spell romaji sections in letters (ｋａ): a romaji IME gets them at the press when they
// spell whole kana, one Backspace for each kana; letters that leave one pending wait, and so does
// the next key, which the pending letter could join.
TEST(ZeroDelay, ARomajiImeGetsLetterCellsAtThePressWhenTheySpellWholeKana) {
    auto letters = [](std::string_view text) {
        std::vector<std::uint8_t> codes;
        for (char c : text) {
            codes.push_back(static_cast<std::uint8_t>(c + 0x39));
        }
        return codes;
    };
    const struct {
        const char* spelling;
        const char* events;
        const char* expected;
    } cases[] = {
        {"ka", "A+0 Space+30 A-100 Space-110", "{K}{A}@0 {BS}{V}{U}@100"},
        {"kaki", "A+0 Space+30 A-100 Space-110", "{K}{A}{K}{I}@0 {BS}{BS}{V}{U}@100"},
        {"nn", "A+0 Space+30 A-100 Space-110", "{N}{N}@0 {BS}{V}{U}@100"},
        {"kya", "A+0 Space+30 A-100 Space-110", "{V}{U}@100"},
        {"k", "A+0 Space+30 A-100 Space-110", "{V}{U}@100"},
        {"k", "A+0 A-50 S+60 S-100", "{K}@50 {S}{I}@100"},
        {"ka", "A+0 A-50 S+60 S-100", "{K}{A}@0 {S}{I}@60"},
        // Backspace takes one of two pending letters: the other may still join the next kana.
        {"ly", "A+0 A-50 BS+60 BS-70 S+100 Space+130 S-200 Space-210",
         "{L}{Y}@50 +BS@60 -BS@70 {Z}{I}@200"},
    };
    for (const auto& c : cases) {
        Driver driver;
        driver.block->zero_delay = 1;
        driver.mode = InputMode::romaji_input;
        KeyEntry& entry = cell(*driver.block, 0, no_shift, key_a);
        const std::vector<std::uint8_t> codes = letters(c.spelling);
        std::copy(codes.begin(), codes.end(), entry.codes);
        entry.count = static_cast<std::uint32_t>(codes.size());
        EXPECT_EQ(driver.play(c.events), c.expected) << c.spelling << ": " << c.events;
    }
}

// A keyboard layout without keys for the romaji letters: they go as characters, which the IME
// does not compose, so one Backspace per kana would leave letters behind; the key waits.
TEST(ZeroDelay, ARomajiImeWaitsWhenTheKeyboardLayoutHasNoKeysForTheLetters) {
    for (const int zero_delay : {0, 1}) {
        Driver driver;
        driver.block->zero_delay = static_cast<std::uint8_t>(zero_delay);
        driver.mode = InputMode::romaji_input;
        use_typing_layout(*driver.engine, TypingLayout{});
        EXPECT_EQ(driver.play("S+0 Space+30 S-100 Space-110"), "zi@100")
            << "zero_delay " << zero_delay;
    }
}

TEST(ZeroDelay, AFocusChangeSendsTheDecisionInFullToTheNewWindow) {
    // The kana sent at the press stays in the window that had the focus; nothing erases it in
    // the new one, which gets the decision as it would without the mode.
    for (const int zero_delay : {0, 1}) {
        Driver driver;
        driver.block->zero_delay = static_cast<std::uint8_t>(zero_delay);
        driver.send(key_event("Space", true, 0));
        driver.send(key_event("A", true, 10));
        const auto in_old_window = static_cast<std::ptrdiff_t>(driver.arrivals.size());
        focus_moved(*driver.engine);
        driver.resolve(40);
        const std::vector<Stroke> received = driver.received();
        EXPECT_EQ(render({received.begin(), received.begin() + in_old_window}),
                  zero_delay != 0 ? "ヴ" : "");
        EXPECT_EQ(render({received.begin() + in_old_window, received.end()}), "ヴ");
    }
}

TEST(ZeroDelay, SwitchingConversionOffReplacesAProvisionalKanaInTheSameWindow) {
    Driver driver;
    driver.block->zero_delay = 1;
    driver.send(key_event("Space", true, 0));
    driver.send(key_event("A", true, 10));
    driver.send(key_event("Space", false, 20));
    driver.resolve(60);
    // Space came up early, struck alone before the character: its key goes before the kana.
    EXPECT_EQ(render(driver.received()), "ヴ{BS}{Space}う");
}

// Random typing of the fixture's keys, played in both modes side by side, in each input mode:
// at every moment the field of zero-delay mode shows the field without it plus the provisional
// characters still waiting for their decision (so each provisional output is kept or erased
// exactly once), the fields end equal, and no key is left down in the application.
std::vector<KeyEvent> random_typing(std::mt19937& random) {
    constexpr const char* pool[] = {"A",        "S",     "K",      "J", "Q",    "Z",
                                    "Muhenkan", "Space", "LShift", "P", "Enter"};
    std::vector<KeyEvent> events;
    std::vector<std::string> held;
    std::uint32_t time = 1000;
    for (int step = 0; step < 200; ++step) {
        time += static_cast<std::uint32_t>(random() % (random() % 10 == 0 ? 300 : 80));
        if (!held.empty() && random() % 10 == 0) {
            events.push_back(key_event(held.back(), true, time)); // the last key pressed repeats
            continue;
        }
        const std::string key = pool[random() % std::size(pool)];
        const auto found = std::find(held.begin(), held.end(), key);
        events.push_back(key_event(key, found == held.end(), time));
        if (found == held.end()) {
            held.push_back(key);
        } else {
            held.erase(found);
        }
    }
    for (const std::string& key : held) {
        time += 20;
        events.push_back(key_event(key, false, time));
    }
    return events;
}

std::vector<Stroke> text_strokes(const std::u16string& text) {
    std::vector<Stroke> strokes;
    for (char16_t c : text) {
        strokes.push_back({Stroke::Kind::character, false, 0, 0, c});
    }
    return strokes;
}

bool down_in_application(const std::vector<Stroke>& received, std::uint16_t virtual_key) {
    for (std::size_t i = received.size(); i-- > 0;) {
        if (received[i].kind != Stroke::Kind::character && received[i].virtual_key == virtual_key) {
            return received[i].kind == Stroke::Kind::key_down;
        }
    }
    return false;
}

TEST(ZeroDelay, RandomTypingEndsWithTheSameTextAndEachProvisionalOutputKeptOrErasedOnce) {
    const InputMode modes[] = {InputMode::ime_off, InputMode::romaji_input, InputMode::kana_input};
    const int ranges[] = {0, 1, 30, 50, 70, 100};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const InputMode mode = modes[random() % 3];
        const int range = ranges[random() % std::size(ranges)];
        const bool continuation = random() % 2 == 0;
        const bool on = random() % 2 == 0;
        const std::vector<KeyEvent> events = random_typing(random);
        Driver drivers[2];
        FieldModel fields[2];
        std::size_t seen[2] = {0, 0};
        for (int zero_delay = 0; zero_delay < 2; ++zero_delay) {
            LayoutBlock& block = *drivers[zero_delay].block;
            block.zero_delay = static_cast<std::uint8_t>(zero_delay);
            block.thumb_shift_range = range;
            block.left_continuation = block.right_continuation = continuation ? 1 : 0;
            block.left_on = block.right_on = on ? 1 : 0;
            // Romaji spelled in letters: J's whole kana, Z's a letter that waits for the next.
            set_cell(block, 0, no_shift, key_j, {'t' + 0x39, 'o' + 0x39});
            set_cell(block, 0, no_shift, key_z, {'n' + 0x39});
            drivers[zero_delay].mode = mode;
            fields[zero_delay].mode = mode;
            fields[zero_delay].layout = jis_typing_layout();
        }
        auto follow = [&](int zero_delay) {
            const std::vector<Arrival>& arrivals = drivers[zero_delay].arrivals;
            for (; seen[zero_delay] < arrivals.size(); ++seen[zero_delay]) {
                fields[zero_delay].receive(arrivals[seen[zero_delay]].stroke);
            }
        };
        const auto context = [&] {
            return "seed " + std::to_string(seed) + ", input mode " + std::to_string(int(mode)) +
                   ", range " + std::to_string(range);
        };
        for (const KeyEvent& event : events) {
            for (int zero_delay = 0; zero_delay < 2; ++zero_delay) {
                drivers[zero_delay].send(event);
                follow(zero_delay);
            }
            const std::u16string waiting = fields[0].shown();
            const std::u16string immediate = fields[1].shown();
            ASSERT_TRUE(immediate.starts_with(waiting))
                << context() << " at " << event.time << "\n  waiting   "
                << render(drivers[0].received()) << "\n  immediate "
                << render(drivers[1].received()) << "\n  fields " << render(text_strokes(waiting))
                << " / " << render(text_strokes(immediate));
            ASSERT_LE(immediate.size() - waiting.size(), max_codes) << context();
            if (!inspect_engine(*drivers[1].engine).pending) {
                ASSERT_EQ(immediate, waiting) << context() << " at " << event.time;
            }
        }
        for (int zero_delay = 0; zero_delay < 2; ++zero_delay) {
            drivers[zero_delay].run_timer_until(drivers[zero_delay].now + 10 * decision_bound_ms);
            follow(zero_delay);
            const std::vector<Stroke> received = drivers[zero_delay].received();
            for (const Stroke& stroke : received) {
                ASSERT_FALSE(stroke.kind != Stroke::Kind::character &&
                             down_in_application(received, stroke.virtual_key))
                    << context() << ": stuck " << key_name(stroke.virtual_key);
            }
        }
        ASSERT_EQ(fields[1].shown(), fields[0].shown()) << context();
    }
}

} // namespace
} // namespace hotaru
