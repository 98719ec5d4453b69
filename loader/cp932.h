// Code page 932, Shift-JIS as Windows reads it. The tables are generated into
// loader/cp932_table.cpp by loader/generate_cp932_table.py.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace hotaru {

// Per byte: 0 for a single-byte code, else the lead byte's row of `cp932_double` plus one.
extern const unsigned char cp932_lead_row[256];
// Per byte: its character; U+30FB for a lead byte that has no trail byte.
extern const char16_t cp932_single[256];
// Per lead byte row and trail byte: the character, U+30FB where the pair is not one.
extern const char16_t cp932_double[60][256];

// Decodes like Windows' MultiByteToWideChar for code page 932 without error flags: a lead byte
// takes the next byte with it unless that is NUL or missing; what is not a character becomes
// U+30FB. Writes at most bytes.size() units to `out` and returns how many it wrote.
std::size_t decode_cp932(std::span<const unsigned char> bytes, char16_t* out);

std::u16string decode_cp932(std::span<const unsigned char> bytes);

} // namespace hotaru
