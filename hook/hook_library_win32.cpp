// hotahook64.dll: the keyboard hook that converts keystrokes with the tables of the block.
// enableHook(1) opens the library's own read-only view of the section and installs a low-level
// keyboard hook on the calling thread; enableHook(0) removes it and unmaps. Both idempotent.
#define HOTAHOOK_BUILDING
#include <windows.h>

#include "block/hook_interface.h"
#include "block/layout_block.h"
#include "block/wide_text.h"

namespace {

HMODULE library_module = nullptr;
HANDLE section_handle = nullptr;
const hotaru::LayoutBlock* block_view = nullptr;
HHOOK keyboard_hook = nullptr;

LRESULT CALLBACK keyboard_hook_procedure(int code, WPARAM message, LPARAM event) {
    return CallNextHookEx(keyboard_hook, code, message, event);
}

void open_block() {
    if (block_view != nullptr) {
        return;
    }
    section_handle = OpenFileMappingW(FILE_MAP_READ, FALSE, hotaru::as_wide(hotaru::section_name));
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
        if (keyboard_hook == nullptr) {
            keyboard_hook =
                SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_procedure, library_module, 0);
        }
        return;
    }
    if (keyboard_hook != nullptr) {
        UnhookWindowsHookEx(keyboard_hook);
        keyboard_hook = nullptr;
    }
    close_block();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        library_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
