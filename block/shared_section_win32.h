// The executable's one handle and one view of the section "KeyboardLayoutEmulatorHotaru".
#pragma once

#include "block/layout_block.h"

namespace hotaru {

// The view every part of the executable reaches the block through; null while there is none.
extern LayoutBlock* block_view;

// Creates the section for the current user only and maps it for writing; false when no writable
// view could be had, and when a section of the name exists already: the block is never shared
// with an object someone else made.
bool create_block();

// Unmaps the view and closes the handle; writes nothing into the block first.
void release_block();

} // namespace hotaru
