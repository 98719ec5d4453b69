// The layout file loader: reads a layout definition file into the conversion cells of the block.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "block/layout_block.h"

namespace hotaru {

// What a load came to. A load that fails leaves the block as it was, `layout` included: the
// tables in effect stay, and so does the path they came from.
enum class LoadResult {
    loaded,          // the file was read; `layout` holds the path
    missing_file,    // no file of that name (missing, a directory, an empty path)
    unreadable_file, // the file is there but cannot be read (held without sharing, no access)
    empty_file,      // the file was read and holds no byte
    no_sections,     // the file was read, but none of the base layer's sections is in it
    name_too_long,   // the file was read, but its path does not fit `layout`, which is emptied
};

struct LoadOutcome {
    LoadResult result = LoadResult::loaded;
    std::wstring file;           // the full path that was tried
    DWORD error = ERROR_SUCCESS; // the system's error code, for an unreadable file
};

// path: the layout path as configured (empty, relative to the executable's directory, or
// absolute). Shows nothing itself: the caller reports the outcome once it has finished with the
// block, so no message loop runs while the tables are rebuilt.
LoadOutcome load_layout_file(std::u16string_view path, LayoutBlock& block);

// Tells the loader that `block` lies in a section just created, which reads as zeros: its first
// load then clears no counts, and leaves the pages it does not fill untouched.
void note_fresh_block(const LayoutBlock& block);

// Tells the user about a failed load, naming the file, in a message box with one OK button,
// modal to `owner` (no owner: nullptr); nothing for a load that succeeded.
void report_load_outcome(const LoadOutcome& outcome, HWND owner);

// Whether a message of report_load_outcome waits for the user: its nested loop may deliver
// another load meanwhile.
bool load_message_showing();

} // namespace hotaru
