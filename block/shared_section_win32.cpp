#include "block/shared_section_win32.h"

#include "block/section_mapping_win32.h"

namespace hotaru {

LayoutBlock* block_view = nullptr;

namespace {

// The section and its view, writable or not; block_view is set only when it is writable.
MappedSection mapped;

} // namespace

bool create_block() {
    mapped = map_section(SectionAccess::create_writable);
    if (mapped.block != nullptr) {
        block_view = mapped.block;
        return true;
    }
    // The fallback when no writable view can be had: the existing section, read only.
    mapped = map_section(SectionAccess::open_read_only);
    return false;
}

void release_block() {
    block_view = nullptr;
    unmap_section(mapped);
}

} // namespace hotaru
