#include "block/shared_section_win32.h"

#include <windows.h>

#include "block/wide_text.h"

namespace hotaru {

LayoutBlock* block_view = nullptr;
int block_holds = 0;

namespace {

HANDLE section_handle = nullptr;
// The mapped view, writable or not; block_view is set only when it is writable.
void* mapped_view = nullptr;

// A section of that name made by someone else may be smaller than the block; such a view would
// let the first write run past its end.
bool covers_block(const void* view) {
    MEMORY_BASIC_INFORMATION region{};
    return VirtualQuery(view, &region, sizeof region) == sizeof region &&
           region.RegionSize >= sizeof(LayoutBlock);
}

// The fallback when no writable view can be had: the existing section, read only.
void open_read_only() {
    section_handle = OpenFileMappingW(FILE_MAP_READ, FALSE, as_wide(section_name));
    if (section_handle != nullptr) {
        mapped_view = MapViewOfFile(section_handle, FILE_MAP_READ, 0, 0, 0);
    }
}

} // namespace

bool create_block() {
    section_handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(LayoutBlock), as_wide(section_name));
    if (section_handle != nullptr) {
        mapped_view = MapViewOfFile(section_handle, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, 0);
        if (mapped_view != nullptr && covers_block(mapped_view)) {
            block_view = static_cast<LayoutBlock*>(mapped_view);
            return true;
        }
        release_block();
    }
    open_read_only();
    return false;
}

void release_block() {
    block_view = nullptr;
    if (mapped_view != nullptr) {
        UnmapViewOfFile(mapped_view);
        mapped_view = nullptr;
    }
    if (section_handle != nullptr) {
        CloseHandle(section_handle);
        section_handle = nullptr;
    }
}

} // namespace hotaru
