// The layout file loader: reads a layout definition file into the conversion cells of the block.
#pragma once

#include <windows.h>

#include <string_view>

#include "block/layout_block.h"

namespace hotaru {

// What a load came to. Both failures leave `layout` empty.
enum class LoadResult {
    loaded,        // the file was read; `layout` holds the path
    missing_file,  // the file does not open (missing, a directory, no access): the tables stay
    name_too_long, // the file was read, but its path does not fit `layout`
};

// path: the layout path as configured (empty, relative to the executable's directory, or
// absolute). Shows nothing itself: the caller reports the result once it has finished with the
// block, so no message loop runs while the tables are rebuilt.
LoadResult load_layout_file(std::u16string_view path, LayoutBlock& block);

// Tells the user about a failed load in a message box with one OK button, modal to `owner` (no
// owner: nullptr); nothing for a load that succeeded.
void report_load_result(LoadResult result, HWND owner);

} // namespace hotaru
