// Opening and mapping the section "KeyboardLayoutEmulatorHotaru": one piece of code for the
// resident program, which creates the section and writes the block, and for the hook library,
// which opens it and reads the block.
#pragma once

#include <windows.h>

#include "block/layout_block.h"

namespace hotaru {

enum class SectionAccess {
    // A new section, granted to the current user alone, mapped for writing. A section of the name
    // that is there already is refused: the block is never shared with an object someone else
    // made, with whatever size, contents and access list they gave it.
    create_writable,
    // The section that is there, mapped for reading: the block must not be written through it.
    open_read_only,
};

// The section's handle and a view of the whole block; both null when there is none.
struct MappedSection {
    HANDLE handle = nullptr;
    LayoutBlock* block = nullptr;
};

// Creates or opens the section as `access` says and maps the block; nothing when the section
// cannot be had or mapped (a section too small for the block cannot).
MappedSection map_section(SectionAccess access);

// Unmaps the view and closes the handle, leaving both null; writes nothing into the block first.
void unmap_section(MappedSection& section);

} // namespace hotaru
