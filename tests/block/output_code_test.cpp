#include <gtest/gtest.h>

#include <string_view>

#include "block/output_code.h"

namespace hotaru {
namespace {

struct CodeCase {
    char16_t character;
    int code;
};

// One row per rule of the code table, at its boundaries.
constexpr CodeCase code_cases[] = {
    // Hiragana with a JIS X 0201 kana.
    {u'ぁ', 0x07}, {u'ぃ', 0x08}, {u'ぅ', 0x09}, {u'ぇ', 0x0A}, {u'ぉ', 0x0B}, {u'ゃ', 0x0C},
    {u'ゅ', 0x0D}, {u'ょ', 0x0E}, {u'っ', 0x0F}, {u'あ', 0x11}, {u'お', 0x15}, {u'か', 0x16},
    {u'そ', 0x1F}, {u'と', 0x24}, {u'の', 0x29}, {u'ほ', 0x2E}, {u'も', 0x33}, {u'よ', 0x36},
    {u'ろ', 0x3B}, {u'わ', 0x3C}, {u'ん', 0x3D}, {u'を', 0x06},
    // Voiced and semi-voiced kana.
    {u'が', 0x40}, {u'ご', 0x44}, {u'ざ', 0x45}, {u'ぞ', 0x49}, {u'だ', 0x4A}, {u'ぢ', 0x4B},
    {u'づ', 0x4C}, {u'ど', 0x4E}, {u'ば', 0x4F}, {u'ぼ', 0x53}, {u'ぱ', 0x54}, {u'ぴ', 0x55},
    {u'ぽ', 0x58},
    // Hiragana without a code, and just past the range.
    {u'ゎ', 0x00}, {u'ゐ', 0x00}, {u'ゑ', 0x00}, {u'\u3094', 0x00}, {u'\u3040', 0x00},
    // Full-width forms.
    {u'！', 0x5A}, {u'＂', 0x5B}, {u'＇', 0x60}, {u'１', 0x6A}, {u'＝', 0x76}, {u'Ａ', 0x7A},
    {u'＼', 0x95}, {u'｀', 0x99}, {u'ａ', 0x9A}, {u'～', 0xB7}, {u'\uFF00', 0x00},
    {u'\uFF5F', 0x00}, {u'ｶ', 0x00},
    // The special character table.
    {u'、', 0x04}, {u'。', 0x01}, {u'「', 0x02}, {u'」', 0x03}, {u'゛', 0x3E}, {u'゜', 0x3F},
    {u'・', 0x05}, {u'ー', 0x10}, {u'ヴ', 0x59}, {u'’', 0x60}, {u'”', 0x5B}, {u'￥', 0x95},
    {u'‘', 0x99}, {u'逃', 0xB8}, {u'入', 0xBD}, {u'空', 0xBB}, {u'後', 0xBE}, {u'無', 0x00},
    // Everything else.
    {u'カ', 0x00}, {u'ア', 0x00}, {u'A', 0x00}, {u'a', 0x00}, {u' ', 0x00}, {u'\u3000', 0x00},
    {u'!', 0x00}, {u'~', 0x00}, {u'漢', 0x00}, {u'\0', 0x00}, {u'\uFFFF', 0x00},
};

TEST(OutputCodeFor, GivesTheCodeOfEachRule) {
    for (const CodeCase& c : code_cases) {
        EXPECT_EQ(output_code_for(c.character), c.code)
            << "U+" << std::hex << static_cast<int>(c.character);
    }
}

TEST(OutputCodeFor, CodesZeroOneToThreeFInCodeOrder) {
    constexpr std::u16string_view by_code =
        u"。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてと"
        u"なにぬねのはひふへほまみむめもやゆよらりるれろわん゛゜";
    for (std::size_t i = 0; i < by_code.size(); ++i) {
        EXPECT_EQ(output_code_for(by_code[i]), i + 1) << i;
    }
}

TEST(OutputCodeFor, FullWidthFormsGiveTheirAsciiCode) {
    for (char16_t ascii = 0x21; ascii <= 0x7E; ++ascii) {
        EXPECT_EQ(output_code_for(static_cast<char16_t>(ascii + 0xFEE0)), ascii + 0x39) << static_cast<int>(ascii);
    }
}

TEST(OutputCodeFor, HiraganaCodesAreDistinct) {
    bool seen[256] = {};
    for (char16_t c = u'\u3041'; c <= u'\u3093'; ++c) {
        const OutputCode code = output_code_for(c);
        if (code != 0) {
            EXPECT_FALSE(seen[code]) << "U+" << std::hex << static_cast<int>(c);
            seen[code] = true;
        }
    }
}

// The codes come from a table of every UTF-16 unit: no character outside the hiragana, the
// full-width forms and the special characters gets a code.
TEST(OutputCodeFor, NoOtherCharacterHasACode) {
    constexpr std::u16string_view specials = u"、。「」゛゜・ーヴ’”￥‘逃入空後";
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto character = static_cast<char16_t>(c);
        const bool hiragana = character >= u'\u3041' && character <= u'\u3093';
        const bool full_width = character >= u'\uFF01' && character <= u'\uFF5E';
        if (!hiragana && !full_width && specials.find(character) == std::u16string_view::npos) {
            EXPECT_EQ(output_code_for(character), 0) << "U+" << std::hex << static_cast<int>(c);
        }
    }
}

TEST(LayerReferenceCode, IsLayerPlusBF) {
    EXPECT_EQ(layer_reference_code(0), 0xBF);
    EXPECT_EQ(layer_reference_code(1), 0xC0);
    EXPECT_EQ(layer_reference_code(12), 0xCB);
    EXPECT_EQ(layer_reference_code(50), 0xF1);
}

} // namespace
} // namespace hotaru
