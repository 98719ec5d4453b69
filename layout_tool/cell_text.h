// What a conversion cell types, as text a person reads: the characters of its codes in order.
#pragma once

#include <span>
#include <string>

#include "block/layout_block.h"
#include "block/output_code.h"

namespace hotaru {

// Kana as hiragana, ASCII as its full-width form, the special keys by short names and a layer
// reference as 面 and its number.
std::u16string cell_text(std::span<const OutputCode> codes);

// The text of the cell's valid codes.
std::u16string cell_text(const KeyEntry& entry);

} // namespace hotaru
