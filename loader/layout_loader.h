// The layout file loader: reads a layout definition file into the conversion cells of the block.
#pragma once

#include <cstddef>
#include <string_view>

#include "block/layout_block.h"

namespace hotaru {

// Bytes of a layout file that are read at most; the rest of a larger file is ignored, as if the
// file ended there. Real layouts are a few kilobytes; this bounds the memory a stray file takes.
inline constexpr std::size_t max_layout_file_bytes = 32 * 1024 * 1024;

// path: the layout path as configured (empty, relative to the executable's directory, or
// absolute). Reports its failures to the user; afterwards `layout` holds the path when the file
// was loaded and the text fits, and is empty otherwise.
void load_layout_file(std::u16string_view path, LayoutBlock& block);

} // namespace hotaru
