// The layout file loader: reads a layout definition file into the conversion cells of the block.
#pragma once

#include <string_view>

#include "block/layout_block.h"

namespace hotaru {

// path: the layout path as configured (empty, relative to the executable's directory, or
// absolute). Reports its failures to the user; afterwards `layout` holds the path when the file
// was loaded and the text fits, and is empty otherwise.
void load_layout_file(std::u16string_view path, LayoutBlock& block);

} // namespace hotaru
