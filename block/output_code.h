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

// The output code of every UTF-16 unit, built at compile time from the code rules.
inline constexpr std::size_t utf16_unit_count = 0x10000;
extern const std::array<OutputCode, utf16_unit_count> output_codes;

// The output code of one character of a layout file, 0 when it has none: one load, as the row
// parser converts every character of a layout file.
inline OutputCode output_code_for(char16_t character) {
    return output_codes[character];
}

} // namespace hotaru
