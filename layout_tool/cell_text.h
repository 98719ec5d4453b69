// What a conversion cell types, as text a person reads: the characters of its codes in order.
#pragma once

#include <span>
#include <string>

#include "block/layout_block.h"
#include "block/output_code.h"

namespace hotaru {

// How ASCII characters are written: in their full-width forms, as layout files write them, or
// in their half-width forms, as the keys that type them are labelled (romaji reads best so).
enum class AsciiForm { full_width, half_width };

// The sign shown for the one code that ￥ and ＼ share: the ¥ key's own, or the backslash.
enum class BackslashSign { backslash, yen };

// Kana as hiragana, ASCII in the given form, the special keys by short names and a layer
// reference as 面 and its number.
std::u16string cell_text(std::span<const OutputCode> codes, AsciiForm form = AsciiForm::full_width,
                         BackslashSign sign = BackslashSign::backslash);

// The text of the cell's valid codes.
std::u16string cell_text(const KeyEntry& entry, AsciiForm form = AsciiForm::full_width,
                         BackslashSign sign = BackslashSign::backslash);

} // namespace hotaru
