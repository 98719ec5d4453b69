// The one-byte code space of the conversion cells: kana, printable ASCII, the seven keys of the
// thumb-shift key list and references to layers 0..50.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hotaru {

using OutputCode = std::uint8_t;

inline constexpr OutputCode no_code = 0x00;
inline constexpr OutputCode first_special_key_code = 0xB8; // + position in the thumb-shift list
inline constexpr OutputCode first_layer_reference_code = 0xBF;

// The code of a reference to layer 0..50.
constexpr OutputCode layer_reference_code(int layer) {
    return static_cast<OutputCode>(first_layer_reference_code + layer);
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
