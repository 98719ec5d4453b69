// The one-byte code space of the conversion cells: kana, printable ASCII, the seven keys of the
// thumb-shift key list and references to layers 0..50. Its one owner: the loader turns characters
// into codes with it, the engine, hotaru-tune and the layout tool turn codes back into what they
// type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "block/layout_block.h"

namespace hotaru {

using OutputCode = std::uint8_t;

// The ranges of the code space.
inline constexpr OutputCode no_code = 0x00;
inline constexpr OutputCode first_kana_code = 0x01;
inline constexpr OutputCode last_kana_code = 0x59;
inline constexpr OutputCode first_ascii_code = 0x5A; // ASCII 0x21
inline constexpr OutputCode last_ascii_code = 0xB7;  // ASCII 0x7E
inline constexpr OutputCode ascii_code_offset = 0x39;
inline constexpr OutputCode first_special_key_code = 0xB8; // + position in the thumb-shift list
inline constexpr OutputCode last_special_key_code = 0xBE;
inline constexpr OutputCode first_layer_reference_code = 0xBF;
inline constexpr OutputCode last_layer_reference_code = first_layer_reference_code + max_layer;

// What a code stands for. Codes past the last layer reference are never written: none.
enum class CodeKind : std::uint8_t { none, kana, ascii, special_key, layer_reference };

constexpr CodeKind code_kind(OutputCode code) {
    if (code >= first_kana_code && code <= last_kana_code) {
        return CodeKind::kana;
    }
    if (code >= first_ascii_code && code <= last_ascii_code) {
        return CodeKind::ascii;
    }
    if (code >= first_special_key_code && code <= last_special_key_code) {
        return CodeKind::special_key;
    }
    if (code >= first_layer_reference_code && code <= last_layer_reference_code) {
        return CodeKind::layer_reference;
    }
    return CodeKind::none;
}

// The kana codes 0x01..0x59 in code order: the kana of JIS X 0201 0xA1..0xDF as hiragana and
// marks, the twenty voiced and the five semi-voiced kana, and ヴ.
inline constexpr std::u16string_view kana_by_code =
    u"。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてと"
    u"なにぬねのはひふへほまみむめもやゆよらりるれろわん゛゜"
    u"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽヴ";
static_assert(kana_by_code.size() == last_kana_code);

// ゛ and ゜ on their own: an IME joins them to the kana before them.
inline constexpr OutputCode voiced_mark_code = 0x3E;
inline constexpr OutputCode semi_voiced_mark_code = 0x3F;

constexpr bool is_sound_mark_code(OutputCode code) {
    return code == voiced_mark_code || code == semi_voiced_mark_code;
}

// The character of a kana code; 0 for any other code.
constexpr char16_t kana_character(OutputCode code) {
    return code_kind(code) == CodeKind::kana ? kana_by_code[code - first_kana_code] : char16_t{0};
}

// The ASCII character 0x21..0x7E of an ASCII code; 0 for any other code.
constexpr char16_t ascii_character(OutputCode code) {
    return code_kind(code) == CodeKind::ascii ? static_cast<char16_t>(code - ascii_code_offset)
                                              : char16_t{0};
}

// The position in the thumb-shift key list of the key a special key code sends.
constexpr int special_key_position(OutputCode code) {
    return code - first_special_key_code;
}

// The layer a layer reference code refers to.
constexpr int referenced_layer(OutputCode code) {
    return code - first_layer_reference_code;
}

// The code of a reference to layer 0..50.
constexpr OutputCode layer_reference_code(int layer) {
    return static_cast<OutputCode>(first_layer_reference_code + layer);
}

// The character a code types where kana arrive as characters: the kana, or the ASCII character;
// 0 for a key, a layer reference or no code.
constexpr char16_t typed_character(OutputCode code) {
    return code_kind(code) == CodeKind::kana ? kana_character(code) : ascii_character(code);
}

// The output code of every UTF-16 unit, built at compile time from the code rules: the unit's
// high byte picks one of a few tables of 256 codes (the pages without codes all share the first
// one), its low byte the code in it.
inline constexpr std::size_t utf16_unit_count = 0x10000;
inline constexpr std::size_t output_code_page_units = 0x100;
inline constexpr std::size_t output_code_page_count = utf16_unit_count / output_code_page_units;
inline constexpr std::size_t output_code_table_count = 8; // as the code rules need
struct OutputCodeTables {
    std::array<std::uint8_t, output_code_page_count> table_of_page;
    std::array<std::array<OutputCode, output_code_page_units>, output_code_table_count> codes;
};
extern const OutputCodeTables output_code_tables;

// The output code of one character of a layout file, 0 when it has none: two loads, as the row
// parser converts every character of a layout file.
inline OutputCode output_code_for(char16_t character) {
    return output_code_tables
        .codes[output_code_tables.table_of_page[character >> 8]][character & 0xFF];
}

} // namespace hotaru
