// The executable's one handle and one view of the section "KeyboardLayoutEmulatorHotaru".
#pragma once

#include "block/layout_block.h"

namespace hotaru {

// The view every part of the executable reaches the block through; null while there is none.
extern LayoutBlock* block_view;

// Creates (or opens an existing) section and maps it for writing; false when no writable view
// could be had.
bool create_block();

// Unmaps the view and closes the handle; writes nothing into the block first.
void release_block();

// A load or an apply that may show a message box holds the view while it works on the block:
// the box's nested message loop can deliver an exit, which must wait until no one holds it.
extern int block_holds;

struct BlockHold {
    BlockHold() { ++block_holds; }
    ~BlockHold() { --block_holds; }
    BlockHold(const BlockHold&) = delete;
    BlockHold& operator=(const BlockHold&) = delete;
};

} // namespace hotaru
