#include "block/output_code.h"

#include <array>
#include <string_view>

namespace hotaru {
namespace {

// Codes 0x01..0x3F in code order: the kana of JIS X 0201 0xA1..0xDF as hiragana and marks.
constexpr std::u16string_view jis_kana_by_code =
    u"。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてと"
    u"なにぬねのはひふへほまみむめもやゆよらりるれろわん゛゜";
static_assert(jis_kana_by_code.size() == 63);

// Codes 0x40..0x58: the twenty voiced and the five semi-voiced kana.
constexpr std::u16string_view voiced_kana_by_code =
    u"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ";
static_assert(voiced_kana_by_code.size() == 25);

constexpr char16_t first_hiragana = u'\u3041';
constexpr char16_t last_hiragana = u'\u3093';
constexpr OutputCode first_voiced_code = 0x40;

constexpr auto hiragana_codes = [] {
    std::array<OutputCode, last_hiragana - first_hiragana + 1> codes{};
    for (char16_t c = first_hiragana; c <= last_hiragana; ++c) {
        OutputCode code = no_code;
        if (auto at = jis_kana_by_code.find(c); at != std::u16string_view::npos) {
            code = static_cast<OutputCode>(at + 1);
        } else if (auto voiced = voiced_kana_by_code.find(c);
                   voiced != std::u16string_view::npos) {
            code = static_cast<OutputCode>(first_voiced_code + voiced);
        }
        codes[c - first_hiragana] = code;
    }
    return codes;
}();

struct SpecialCharacter {
    char16_t character;
    OutputCode code;
};

// Searched from the first row.
constexpr SpecialCharacter special_characters[] = {
    {u'、', 0x04}, {u'。', 0x01}, {u'「', 0x02}, {u'」', 0x03}, {u'゛', 0x3E}, {u'゜', 0x3F},
    {u'・', 0x05}, {u'ー', 0x10}, {u'ヴ', 0x59}, {u'’', 0x60}, {u'”', 0x5B}, {u'￥', 0x95},
    {u'‘', 0x99}, {u'逃', 0xB8}, {u'入', 0xBD}, {u'空', 0xBB}, {u'後', 0xBE}, {u'無', 0x00},
};

constexpr char16_t first_full_width = u'\uFF01';
constexpr char16_t last_full_width = u'\uFF5E';
constexpr int full_width_code_offset = 0x59; // U+FF01 gives 0x5A, the code of ASCII 0x21

} // namespace

OutputCode output_code_for(char16_t character) {
    if (character >= first_hiragana && character <= last_hiragana) {
        return hiragana_codes[character - first_hiragana];
    }
    if (character >= first_full_width && character <= last_full_width) {
        return static_cast<OutputCode>(character - 0xFF00 + full_width_code_offset);
    }
    for (const SpecialCharacter& special : special_characters) {
        if (special.character == character) {
            return special.code;
        }
    }
    return no_code;
}

} // namespace hotaru
