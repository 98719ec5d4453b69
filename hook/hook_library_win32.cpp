// hotahook64.dll: the keyboard hook that converts keystrokes with the tables of the block.
// enableHook(1) opens the library's own read-only view of the section and starts the hook
// thread, which installs the low-level keyboard hook; enableHook(0) has the thread decide
// whatever is pending, remove the hook and end, then unmaps. Both idempotent, and both return
// once the hook thread has done its part.
#define HOTAHOOK_BUILDING
#include <windows.h>

#include "block/hook_interface.h"
#include "block/layout_block.h"
#include "block/wide_text.h"
#include "hook/hook_thread_win32.h"
#include "hook/ime_watcher_win32.h"

namespace {

HANDLE section_handle = nullptr;
const hotaru::LayoutBlock* block_view = nullptr;

void open_block() {
    if (block_view != nullptr) {
        return;
    }
    if (section_handle == nullptr) {
        section_handle =
            OpenFileMappingW(FILE_MAP_READ, FALSE, hotaru::as_wide(hotaru::section_name));
    }
    if (section_handle == nullptr) {
        return;
    }
    block_view = static_cast<const hotaru::LayoutBlock*>(
        MapViewOfFile(section_handle, FILE_MAP_READ, 0, 0, sizeof(hotaru::LayoutBlock)));
}

void close_block() {
    if (block_view != nullptr) {
        UnmapViewOfFile(block_view);
        block_view = nullptr;
    }
    if (section_handle != nullptr) {
        CloseHandle(section_handle);
        section_handle = nullptr;
    }
}

} // namespace

void enableHook(bool enable) {
    if (enable) {
        open_block();
        hotaru::start_hook_thread(block_view);
        return;
    }
    hotaru::stop_hook_thread();
    close_block();
}

void setExcludedPrograms(const wchar_t* programs) {
    hotaru::set_excluded_programs(programs != nullptr ? hotaru::as_utf16(programs) : u"");
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
