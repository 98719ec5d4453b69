// Whole texts typed on a NICOLA layout written here from the arrangement's table (kana sections,
// and romaji sections spelled in full-width letters, some of them in Hepburn spelling), in the
// styles real typists have: keys rolled or held apart, thumb keys early and late, a thumb key
// held over a run of kana, keys held past the decision bound, auto-repeat, Shift held over a
// kana, Backspace typed in between. Replayed with zero_delay 0 and 1 into a field of each input
// mode, Backspace applied, both fields end with the same text and no key is left down. A writer
// that changes the block's bytes while the typist types never leaves a key down in the
// application nor overflows the output.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/engine_inspection.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/field_model.h"
#include "tests/engine/typist.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

// Rows: numbers from 1, upper from Q, home from A, lower from Z.
constexpr std::string_view independent_nicola = R"(; NICOLA, written from the arrangement table
[シフト無し]
１,２,３,４,５,６,７,８,９,０
。,か,た,こ,さ,ら,ち,く,つ,，,、,゛
う,し,て,け,せ,は,と,き,い,ん
．,ひ,す,ふ,へ,め,そ,ね,ほ,・

[左親指シフト]
？,／,～,「,」,［,］,（,）,｛,｝
ぁ,え,り,ゃ,れ,ぱ,ぢ,ぐ,づ,ぴ,無,［
を,あ,な,ゅ,も,ば,ど,ぎ,ぽ,無
ぅ,ー,ろ,や,ぃ,ぷ,ぞ,ぺ,ぼ,無

[右親指シフト]
？,／,～,「,」,［,］,（,）,｛,｝
無,が,だ,ご,ざ,よ,に,る,ま,ぇ,無,゜
ヴ,じ,で,げ,ぜ,み,お,の,ょ,っ
無,び,ず,ぶ,べ,ぬ,ゆ,む,わ,ぉ

[小指シフト]
！,＂,＃,＄,％,＆,＇,（,）
Ｑ,Ｗ,Ｅ,Ｒ,Ｔ,Ｙ,Ｕ,Ｉ,Ｏ,Ｐ
Ａ,Ｓ,Ｄ,Ｆ,Ｇ,Ｈ,Ｊ,Ｋ,Ｌ
Ｚ,Ｘ,Ｃ,Ｖ,Ｂ,Ｎ,Ｍ

[ローマ字シフト無し]
１,２,３,４,５,６,７,８,９,０
。,ｋａ,ｔａ,ｋｏ,ｓａ,ｒａ,ｃｈｉ,ｋｕ,ｔｓｕ,，,、,゛
ｕ,ｓｈｉ,ｔｅ,ｋｅ,ｓｅ,ｈａ,ｔｏ,ｋｉ,ｉ,ｎｎ
．,ｈｉ,ｓｕ,ｆｕ,ｈｅ,ｍｅ,ｓｏ,ｎｅ,ｈｏ,・

[ローマ字左親指シフト]
？,／,～,「,」,［,］,（,）,｛,｝
ｌａ,ｅ,ｒｉ,ｌｙａ,ｒｅ,ｐａ,ｄｉ,ｇｕ,ｄｕ,ｐｉ,無,［
ｗｏ,ａ,ｎａ,ｌｙｕ,ｍｏ,ｂａ,ｄｏ,ｇｉ,ｐｏ,無
ｌｕ,ー,ｒｏ,ｙａ,ｌｉ,ｐｕ,ｚｏ,ｐｅ,ｂｏ,無

[ローマ字右親指シフト]
？,／,～,「,」,［,］,（,）,｛,｝
無,ｇａ,ｄａ,ｇｏ,ｚａ,ｙｏ,ｎｉ,ｒｕ,ｍａ,ｌｅ,無,゜
ｖｕ,ｊｉ,ｄｅ,ｇｅ,ｚｅ,ｍｉ,ｏ,ｎｏ,ｌｙｏ,ｌｔｕ
無,ｂｉ,ｚｕ,ｂｕ,ｂｅ,ｎｕ,ｙｕ,ｍｕ,ｗａ,ｌｏ

[ローマ字小指シフト]
！,＂,＃,＄,％,＆,＇,（,）
Ｑ,Ｗ,Ｅ,Ｒ,Ｔ,Ｙ,Ｕ,Ｉ,Ｏ,Ｐ
Ａ,Ｓ,Ｄ,Ｆ,Ｇ,Ｈ,Ｊ,Ｋ,Ｌ
Ｚ,Ｘ,Ｃ,Ｖ,Ｂ,Ｎ,Ｍ
)";

constexpr std::u16string_view passage =
    u"ゆうべからふっていたあめがやんで、まどのそとにはあおいそらがひろがっています。"
    u"ちいさなこどもたちがこうえんへはしっていき、ぶらんこやすべりだいであそびはじめました。"
    u"わたしはきっさてんでこーひーをのみながら、しんぶんのぺーじをゆっくりとめくりました。"
    u"ヴぁいおりんのおとがどこからかきこえてきて、ぴあのとぽっぷなきょくもつづきました。";

const TypistStyle styles[] = {
    {"held apart", {220, 280}, {100, 160}, {-30, 10}, {-70, -40}},
    {"rolled", {90, 130}, {90, 160}, {-25, 20}, {5, 40}},
    {"thumbs early", {120, 160}, {80, 140}, {-60, -15}, {-10, 30}},
    {"thumbs late", {120, 160}, {90, 150}, {5, 45}, {10, 45}},
    {"very fast", {45, 70}, {40, 80}, {-12, 12}, {-5, 15}},
    {"very slow, keys held past the bound", {350, 500}, {180, 320}, {-40, 40}, {-120, -20}},
    {"continuous shift", {100, 150}, {70, 130}, {-40, 10}, {-20, 20}, ThumbRun::held_over_run},
    {"with repeat, Shift and Backspace",
     {110, 170},
     {70, 140},
     {-30, 30},
     {-10, 30},
     ThumbRun::held_over_run,
     4,
     4,
     6},
};

bool down_in_application(const std::vector<Arrival>& arrivals, std::uint16_t virtual_key) {
    for (std::size_t i = arrivals.size(); i-- > 0;) {
        const Stroke& stroke = arrivals[i].stroke;
        if (stroke.kind != Stroke::Kind::character && stroke.virtual_key == virtual_key) {
            return stroke.kind == Stroke::Kind::key_down;
        }
    }
    return false;
}

std::string stuck_keys(const std::vector<Arrival>& arrivals) {
    std::string stuck;
    for (const Arrival& arrival : arrivals) {
        const Stroke& stroke = arrival.stroke;
        if (stroke.kind != Stroke::Kind::character &&
            down_in_application(arrivals, stroke.virtual_key) &&
            stuck.find(key_name(stroke.virtual_key)) == std::string::npos) {
            stuck += key_name(stroke.virtual_key) + " ";
        }
    }
    return stuck;
}

std::string shown(const std::u16string& text) {
    std::vector<Stroke> strokes;
    for (char16_t c : text) {
        strokes.push_back({Stroke::Kind::character, false, 0, 0, c});
    }
    return render(strokes);
}

// The passage as `style` types it; every kana of it has a key.
std::vector<KeyEvent> typist_timeline(const LayoutBlock& block, const TypistStyle& style,
                                      std::uint32_t seed) {
    TypedText typed = testing_fixture::typist_timeline(block, passage, style, seed);
    EXPECT_EQ(shown(typed.without_key), "") << "kana no key types";
    return std::move(typed.events);
}

struct Typed {
    std::u16string field;
    std::size_t backspaces = 0;
};

// Thumb keys struck alone type their own keys (Space, 無変換) or, `thumbs_type` 0, nothing.
Typed type_text(const std::vector<KeyEvent>& events, InputMode mode, std::uint8_t thumbs_type,
                std::uint8_t zero_delay, const char* what) {
    Driver driver(load_layout(independent_nicola));
    driver.block->zero_delay = zero_delay;
    driver.block->left_on = driver.block->right_on = thumbs_type;
    driver.mode = mode;
    for (const KeyEvent& event : events) {
        driver.send(event);
    }
    run_timer_out(driver.replay, driver.taker());
    EXPECT_EQ(inspect_engine(*driver.engine).dropped_strokes, 0U) << what;
    EXPECT_EQ(stuck_keys(driver.arrivals), "") << what;
    FieldModel field;
    field.mode = mode;
    field.layout = jis_typing_layout();
    Typed typed;
    for (const Arrival& arrival : driver.arrivals) {
        field.receive(arrival.stroke);
        typed.backspaces +=
            arrival.stroke.kind == Stroke::Kind::key_down && arrival.stroke.virtual_key == 0x08;
    }
    typed.field = field.shown();
    return typed;
}

TEST(ZeroDelayTyping, WholeTextsEndTheSameInEveryStyleAndInputMode) {
    const std::unique_ptr<LayoutBlock> block = load_layout(independent_nicola);
    const struct {
        InputMode mode;
        const char* name;
    } modes[] = {{InputMode::ime_off, "IME off"},
                 {InputMode::romaji_input, "romaji IME"},
                 {InputMode::kana_input, "kana IME"}};
    for (const TypistStyle& style : styles) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            const std::vector<KeyEvent> events = typist_timeline(*block, style, seed);
            for (const auto& mode : modes) {
                for (const std::uint8_t thumbs_type : {std::uint8_t{0}, std::uint8_t{1}}) {
                    const std::string what = std::string(style.name) + ", " + mode.name +
                                             ", seed " + std::to_string(seed) +
                                             ", thumb keys type " + std::to_string(thumbs_type);
                    const Typed waiting =
                        type_text(events, mode.mode, thumbs_type, 0, what.c_str());
                    const Typed immediate =
                        type_text(events, mode.mode, thumbs_type, 1, what.c_str());
                    EXPECT_EQ(shown(immediate.field), shown(waiting.field)) << what;
                    // Without disturbances, a field without IME shows the passage as written.
                    if (mode.mode == InputMode::ime_off && style.repeat_percent == 0 &&
                        thumbs_type == 0) {
                        EXPECT_EQ(shown(waiting.field), shown(std::u16string(passage))) << what;
                    }
                    // The mode does send at the press: some kana are replaced in every style that
                    // overlaps thumb keys late, none typed by the other styles is lost.
                    if (mode.mode != InputMode::kana_input && style.thumb_press.high > 0) {
                        EXPECT_GT(immediate.backspaces, waiting.backspaces) << what;
                    }
                }
            }
        }
    }
}

// A writer that changes the block's bytes at random moments while the typist types: the settings
// after the cells (zero_delay among them), the cells of layer 0, or anywhere; now and then the
// focus moves to another field, IME or password field.
TEST(ZeroDelayTyping, AHostileWriterChangingTheBlockWhileTypingLeavesNoKeyDown) {
    const std::unique_ptr<LayoutBlock> pristine = load_layout(independent_nicola);
    constexpr std::size_t tail = offsetof(LayoutBlock, scan_to_key);
    constexpr std::size_t layer_zero = sizeof(KeyEntry) * mode_count * key_count;
    constexpr std::size_t zero_delay_at = offsetof(LayoutBlock, zero_delay);
    const InputMode modes[] = {InputMode::ime_off, InputMode::romaji_input, InputMode::kana_input};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const TypistStyle& style = styles[random() % std::size(styles)];
        const std::vector<KeyEvent> events = typist_timeline(*pristine, style, seed);
        auto copy = std::make_unique<LayoutBlock>();
        std::memcpy(copy.get(), pristine.get(), sizeof(LayoutBlock));
        copy->zero_delay = 1;
        Driver driver(std::move(copy));
        driver.mode = modes[seed % 3];
        auto* bytes = reinterpret_cast<std::uint8_t*>(driver.block.get());
        const std::string what = std::string(style.name) + ", seed " + std::to_string(seed);
        for (const KeyEvent& event : events) {
            if (random() % 100 < 8) {
                const unsigned region = random() % 4;
                const std::size_t start = region == 0 ? zero_delay_at
                                          : region == 1
                                              ? tail + random() % (sizeof(LayoutBlock) - tail)
                                          : region == 2 ? random() % layer_zero
                                                        : random() % sizeof(LayoutBlock);
                const std::size_t length = 1 + random() % 16;
                for (std::size_t i = 0; i < length && start + i < sizeof(LayoutBlock); ++i) {
                    bytes[start + i] = static_cast<std::uint8_t>(random());
                }
            }
            if (random() % 100 < 2) { // the focus moves, maybe to a password field or an IME
                focus_moved(*driver.engine);
                driver.resolve(event.time);
                driver.mode = modes[random() % 3];
                driver.injection = random() % 4 == 0 ? Injection::kept_out : Injection::allowed;
            }
            driver.send(event);
            ASSERT_EQ(inspect_engine(*driver.engine).dropped_strokes, 0U) << what;
            for (const auto& entry : inspect_engine(*driver.engine).held_output) {
                ASSERT_TRUE(!entry || down_in_application(driver.arrivals, entry->virtual_key))
                    << what << ": the ledger holds a key the application does not have down";
            }
        }
        run_timer_out(driver.replay, driver.taker());
        driver.resolve(driver.now + 1);
        EXPECT_EQ(stuck_keys(driver.arrivals), "") << what;
    }
}

} // namespace
} // namespace hotaru
