// The executable's one handle and one view of the section "KeyboardLayoutEmulatorHotaru".
#pragma once

#include "block/layout_block.h"

namespace hotaru {

// The view every part of the executable reaches the block through; null while there is none.
extern LayoutBlock* block_view;

// Creates the section for the current user only, or reuses an existing one of the name when it
// has the block's size and belongs to this user, and maps it for writing; false when no writable
// view could be had.
bool create_block();

// Unmaps the view and closes the handle; writes nothing into the block first.
void release_block();

} // namespace hotaru
