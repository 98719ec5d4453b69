// The one-byte code space of the conversion cells: kana, printable ASCII, the seven keys of the
// thumb-shift key list and references to layers 0..50.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hotaru {

using OutputCode = std::uint8_t;

inline constexpr OutputCode no_code = 0x00;
inline constexpr OutputCode first_special_key_code = 0xB8; // + position in the thumb-shift list
inline constexpr OutputCode first_layer_reference_code = 0xBF;

// The code of a reference to layer 0..50.
constexpr OutputCode layer_reference_code(int layer) {
    return static_cast<OutputCode>(first_layer_reference_code + layer);
}

namespace output_code_rules {

// Codes 0x01..0x3F in code order: the kana of JIS X 0201 0xA1..0xDF as hiragana and marks.
inline constexpr std::u16string_view jis_kana_by_code =
    u"。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてと"
    u"なにぬねのはひふへほまみむめもやゆよらりるれろわん゛゜";
static_assert(jis_kana_by_code.size() == 63);

// Codes 0x40..0x58: the twenty voiced and the five semi-voiced kana.
inline constexpr std::u16string_view voiced_kana_by_code =
    u"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ";
static_assert(voiced_kana_by_code.size() == 25);

inline constexpr char16_t first_hiragana = u'\u3041';
inline constexpr char16_t last_hiragana = u'\u3093';
inline constexpr OutputCode first_voiced_code = 0x40;

inline constexpr char16_t first_full_width = u'\uFF01';
inline constexpr char16_t last_full_width = u'\uFF5E';
inline constexpr int full_width_code_offset = 0x59; // U+FF01 gives 0x5A, the code of ASCII 0x21

struct SpecialCharacter {
    char16_t character;
    OutputCode code;
};

// Searched from the first row.
inline constexpr SpecialCharacter special_characters[] = {
    {u'、', 0x04}, {u'。', 0x01}, {u'「', 0x02}, {u'」', 0x03}, {u'゛', 0x3E}, {u'゜', 0x3F},
    {u'・', 0x05}, {u'ー', 0x10}, {u'ヴ', 0x59}, {u'’', 0x60},  {u'”', 0x5B},  {u'￥', 0x95},
    {u'‘', 0x99},  {u'逃', 0xB8}, {u'入', 0xBD}, {u'空', 0xBB}, {u'後', 0xBE}, {u'無', 0x00},
};

// The code of a character by the rules, in their order: hiragana, full-width forms, then the
// special characters; 0 for anything else.
constexpr OutputCode code_by_rules(char16_t character) {
    if (character >= first_hiragana && character <= last_hiragana) {
        if (auto at = jis_kana_by_code.find(character); at != std::u16string_view::npos) {
            return static_cast<OutputCode>(at + 1);
        }
        if (auto voiced = voiced_kana_by_code.find(character);
            voiced != std::u16string_view::npos) {
            return static_cast<OutputCode>(first_voiced_code + voiced);
        }
        return no_code;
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

// The rules as a table in pages of 256 characters, one page for each high byte under which a
// rule names a character, and page 0, all of whose codes are 0, for every other high byte. The
// lookup is two loads with no branch, for the row parser, which converts every character of a
// layout file.
inline constexpr std::size_t page_size = 256;

struct PageIndex {
    std::array<std::uint8_t, page_size> page_of_high_byte{};
    std::size_t page_count = 1;
};

constexpr PageIndex page_index() {
    PageIndex index;
    const auto add_page = [&index](char16_t character) {
        std::uint8_t& page = index.page_of_high_byte[character >> 8];
        if (page == 0) {
            page = static_cast<std::uint8_t>(index.page_count++);
        }
    };
    for (char16_t high = first_hiragana >> 8; high <= last_hiragana >> 8; ++high) {
        add_page(static_cast<char16_t>(high << 8));
    }
    for (char16_t high = first_full_width >> 8; high <= last_full_width >> 8; ++high) {
        add_page(static_cast<char16_t>(high << 8));
    }
    for (const SpecialCharacter& special : special_characters) {
        add_page(special.character);
    }
    return index;
}

inline constexpr PageIndex pages_in_use = page_index();

using CodePages = std::array<std::array<OutputCode, page_size>, pages_in_use.page_count>;

constexpr CodePages code_pages() {
    CodePages pages{};
    for (std::size_t high = 0; high < page_size; ++high) {
        if (const std::uint8_t page = pages_in_use.page_of_high_byte[high]; page != 0) {
            for (std::size_t low = 0; low < page_size; ++low) {
                pages[page][low] = code_by_rules(static_cast<char16_t>(high << 8 | low));
            }
        }
    }
    return pages;
}

inline constexpr CodePages pages = code_pages();

} // namespace output_code_rules

// The output code of one character of a layout file, 0 when it has none.
constexpr OutputCode output_code_for(char16_t character) {
    using namespace output_code_rules;
    return pages[pages_in_use.page_of_high_byte[character >> 8]][character & 0xFF];
}

} // namespace hotaru
