// The output codes checked against where each rule comes from: JIS X 0201 for the kana and their
// punctuation (through Unicode's half-width katakana, which stand in the order of JIS X 0201's
// bytes 0xA1..0xDF), the voiced and semi-voiced kana as Unicode places them after their unvoiced
// kana, ASCII for the full-width forms and the quotation marks, and the thumb-shift key list for
// the characters that stand for keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "block/output_code.h"

namespace hotaru {
namespace {

// The code of a kana or mark of JIS X 0201 is its byte there minus 0xA0. Unicode's half-width
// katakana U+FF61..U+FF9F are those bytes 0xA1..0xDF, in order.
constexpr char16_t first_half_width_kana = u'\uFF61';
constexpr char16_t last_half_width_kana = u'\uFF9F';
int jis_x0201_code(char16_t half_width_kana) {
    const int byte = half_width_kana - first_half_width_kana + 0xA1;
    return byte - 0xA0;
}

// The code of a printable ASCII character 0x21..0x7E.
int ascii_code(char16_t ascii) {
    return ascii + 0x39;
}

// Each character written in a layout beside the half-width katakana of JIS X 0201 that stands
// for the same kana or mark.
struct JisTwins {
    std::u16string_view written;
    std::u16string_view half_width;
};
constexpr JisTwins jis_twins[] = {
    {u"あいうえお", u"ｱｲｳｴｵ"},
    {u"かきくけこ", u"ｶｷｸｹｺ"},
    {u"さしすせそ", u"ｻｼｽｾｿ"},
    {u"たちつてと", u"ﾀﾁﾂﾃﾄ"},
    {u"なにぬねの", u"ﾅﾆﾇﾈﾉ"},
    {u"はひふへほ", u"ﾊﾋﾌﾍﾎ"},
    {u"まみむめも", u"ﾏﾐﾑﾒﾓ"},
    {u"やゆよ", u"ﾔﾕﾖ"},
    {u"らりるれろ", u"ﾗﾘﾙﾚﾛ"},
    {u"わをん", u"ﾜｦﾝ"},
    {u"ぁぃぅぇぉゃゅょっ", u"ｧｨｩｪｫｬｭｮｯ"},
    // Punctuation, the long vowel mark and the voicing marks.
    {u"。「」、・ー゛゜", u"｡｢｣､･ｰﾞﾟ"},
};

// The kana Unicode follows with a voiced form (が is か + 1), in the order their voiced forms
// take the codes after those of JIS X 0201; of them the は row also has a semi-voiced form
// (ぱ is は + 2), whose codes follow those of the voiced kana.
constexpr std::u16string_view voiceable = u"かきくけこさしすせそたちつてとはひふへほ";
constexpr std::u16string_view semi_voiceable = u"はひふへほ";
constexpr int last_jis_x0201_code = 0xDF - 0xA0;
constexpr int first_voiced_code = last_jis_x0201_code + 1;
constexpr int first_semi_voiced_code = first_voiced_code + static_cast<int>(voiceable.size());
constexpr int vu_code = first_semi_voiced_code + static_cast<int>(semi_voiceable.size());

// Characters that type an ASCII character with their own look.
struct AsciiLookalike {
    char16_t written;
    char16_t ascii;
    const char* what;
};
constexpr AsciiLookalike ascii_lookalikes[] = {
    {u'’', u'\'', "right single quotation mark: apostrophe"},
    {u'”', u'"', "right double quotation mark: quotation mark"},
    {u'￥', u'\\', "full-width yen sign: backslash, the yen key"},
    {u'‘', u'`', "left single quotation mark: grave accent"},
};

// The kanji that stand for a key of the thumb-shift key list, by the key's virtual-key code.
struct KeyCharacter {
    char16_t written;
    std::uint16_t virtual_key;
    const char* what;
};
constexpr KeyCharacter key_characters[] = {
    {u'逃', 0x1B, "逃: Escape"},
    {u'入', 0x0D, "入: Enter"},
    {u'空', 0x20, "空: Space"},
    {u'後', 0x08, "後: Backspace"},
};

int special_key_code(std::uint16_t virtual_key) {
    const auto key =
        std::find_if(thumb_shift_keys.begin(), thumb_shift_keys.end(),
                     [&](const ThumbShiftKey& k) { return k.virtual_key == virtual_key; });
    return first_special_key_code + static_cast<int>(key - thumb_shift_keys.begin());
}

std::string unit(char16_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

TEST(OutputCodeFor, KanaAndMarksOfJisX0201GiveTheirByteThere) {
    for (const JisTwins& twins : jis_twins) {
        ASSERT_EQ(twins.written.size(), twins.half_width.size());
        for (std::size_t i = 0; i < twins.written.size(); ++i) {
            EXPECT_EQ(output_code_for(twins.written[i]), jis_x0201_code(twins.half_width[i]))
                << unit(twins.written[i]);
        }
    }
}

// Every byte 0xA1..0xDF of JIS X 0201 is written by exactly one character.
TEST(OutputCodeFor, EveryKanaOfJisX0201IsWrittenByOneCharacter) {
    for (char16_t half_width = first_half_width_kana; half_width <= last_half_width_kana;
         ++half_width) {
        int twins_found = 0;
        for (const JisTwins& twins : jis_twins) {
            twins_found += static_cast<int>(
                std::count(twins.half_width.begin(), twins.half_width.end(), half_width));
        }
        EXPECT_EQ(twins_found, 1) << unit(half_width);
    }
}

TEST(OutputCodeFor, VoicedAndSemiVoicedKanaFollowInTheOrderOfTheirUnvoicedKana) {
    for (std::size_t i = 0; i < voiceable.size(); ++i) {
        const auto voiced = static_cast<char16_t>(voiceable[i] + 1);
        EXPECT_EQ(output_code_for(voiced), first_voiced_code + static_cast<int>(i)) << unit(voiced);
    }
    for (std::size_t i = 0; i < semi_voiceable.size(); ++i) {
        const auto semi_voiced = static_cast<char16_t>(semi_voiceable[i] + 2);
        EXPECT_EQ(output_code_for(semi_voiced), first_semi_voiced_code + static_cast<int>(i))
            << unit(semi_voiced);
    }
    EXPECT_EQ(output_code_for(u'ヴ'), vu_code) << "ヴ follows the semi-voiced kana";
}

TEST(OutputCodeFor, FullWidthFormsAndLookalikesGiveTheirAsciiCode) {
    for (char16_t ascii = 0x21; ascii <= 0x7E; ++ascii) {
        const auto full_width = static_cast<char16_t>(ascii + 0xFEE0);
        EXPECT_EQ(output_code_for(full_width), ascii_code(ascii)) << unit(full_width);
    }
    for (const AsciiLookalike& lookalike : ascii_lookalikes) {
        EXPECT_EQ(output_code_for(lookalike.written), ascii_code(lookalike.ascii))
            << lookalike.what;
    }
}

TEST(OutputCodeFor, KeyCharactersGiveTheCodeOfTheirKeysPlaceInTheThumbShiftKeyList) {
    for (const KeyCharacter& key : key_characters) {
        EXPECT_EQ(output_code_for(key.written), special_key_code(key.virtual_key)) << key.what;
    }
}

// Pins the rules above to the bytes the hook library reads.
TEST(OutputCodeFor, GivesTheDocumentedCodes) {
    struct Case {
        char16_t character;
        int code;
    };
    const Case cases[] = {
        {u'ぁ', 0x07}, {u'あ', 0x11}, {u'を', 0x06}, {u'ん', 0x3D}, {u'っ', 0x0F}, {u'が', 0x40},
        {u'ぼ', 0x53}, {u'ぱ', 0x54}, {u'ぽ', 0x58}, {u'ヴ', 0x59}, {u'Ａ', 0x7A}, {u'ａ', 0x9A},
        {u'１', 0x6A}, {u'＝', 0x76}, {u'￥', 0x95}, {u'逃', 0xB8}, {u'後', 0xBE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_code_for(c.character), c.code) << unit(c.character);
    }
}

// No character outside the rules above has a code: ゎ, ゐ, ゑ and ゔ, 無, katakana other than
// ヴ, half-width katakana, ASCII and the spaces among them.
TEST(OutputCodeFor, NoOtherCharacterHasACode) {
    std::vector<bool> has_rule(utf16_unit_count);
    for (const JisTwins& twins : jis_twins) {
        for (char16_t c : twins.written) {
            has_rule[c] = true;
        }
    }
    for (char16_t c : voiceable) {
        has_rule[c + 1] = true;
    }
    for (char16_t c : semi_voiceable) {
        has_rule[c + 2] = true;
    }
    has_rule[u'ヴ'] = true;
    for (char16_t c = 0xFF01; c <= 0xFF5E; ++c) {
        has_rule[c] = true;
    }
    for (const AsciiLookalike& lookalike : ascii_lookalikes) {
        has_rule[lookalike.written] = true;
    }
    for (const KeyCharacter& key : key_characters) {
        has_rule[key.written] = true;
    }
    for (std::size_t c = 0; c < utf16_unit_count; ++c) {
        if (!has_rule[c]) {
            EXPECT_EQ(output_code_for(static_cast<char16_t>(c)), 0)
                << unit(static_cast<char16_t>(c));
        }
    }
}

TEST(LayerReferenceCode, IsLayerPlusBF) {
    EXPECT_EQ(layer_reference_code(0), 0xBF);
    EXPECT_EQ(layer_reference_code(1), 0xC0);
    EXPECT_EQ(layer_reference_code(12), 0xCB);
    EXPECT_EQ(layer_reference_code(50), 0xF1);
}

// From code back to what it types: each range's ends, and every kana and ASCII code turning back
// into the character a layout writes for it.
TEST(CodeToText, EachCodeSaysWhatItStandsFor) {
    struct Case {
        OutputCode code;
        CodeKind kind;
        char16_t typed;
    };
    const Case cases[] = {
        {0x00, CodeKind::none, 0},
        {0x01, CodeKind::kana, u'。'},
        {0x3D, CodeKind::kana, u'ん'},
        {0x40, CodeKind::kana, u'が'},
        {0x59, CodeKind::kana, u'ヴ'},
        {0x5A, CodeKind::ascii, u'!'},
        {0xB7, CodeKind::ascii, u'~'},
        {0xB8, CodeKind::special_key, 0},
        {0xBE, CodeKind::special_key, 0},
        {0xBF, CodeKind::layer_reference, 0},
        {0xF1, CodeKind::layer_reference, 0},
        {0xF2, CodeKind::none, 0},
        {0xFF, CodeKind::none, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code_kind(c.code), c.kind) << int(c.code);
        EXPECT_EQ(typed_character(c.code), c.typed) << int(c.code);
    }
    EXPECT_EQ(special_key_position(0xBB), 3); // Space
    EXPECT_EQ(referenced_layer(0xF1), 50);
    for (int code = first_kana_code; code <= last_kana_code; ++code) {
        EXPECT_EQ(output_code_for(kana_character(static_cast<OutputCode>(code))), code) << code;
    }
    for (int code = first_ascii_code; code <= last_ascii_code; ++code) {
        const char16_t full_width = ascii_character(static_cast<OutputCode>(code)) + 0xFEE0;
        EXPECT_EQ(output_code_for(full_width), code) << code;
    }
}

} // namespace
} // namespace hotaru
