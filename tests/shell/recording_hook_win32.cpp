// A stand-in for hotahook64.dll in end-to-end tests: exports enableHook and appends one line per
// call to enableHook.log beside itself: the argument, then the block's hook_enabled at that
// moment, or -1 when no section of the block's name exists (the program has released its own).
#define HOTAHOOK_BUILDING
#include <windows.h>

#include <cstdio>
#include <string>

#include "block/hook_interface.h"
#include "block/layout_block.h"
#include "block/wide_text.h"

namespace {

HMODULE library_module = nullptr;

int hook_enabled_in_block() {
    HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, hotaru::as_wide(hotaru::section_name));
    if (section == nullptr) {
        return -1;
    }
    int value = -1;
    if (const auto* block = static_cast<const hotaru::LayoutBlock*>(
            MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(hotaru::LayoutBlock)))) {
        value = block->hook_enabled;
        UnmapViewOfFile(block);
    }
    CloseHandle(section);
    return value;
}

std::wstring log_path() {
    wchar_t path[MAX_PATH]{};
    GetModuleFileNameW(library_module, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"enableHook.log";
}

} // namespace

void enableHook(bool enable) {
    FILE* log = _wfopen(log_path().c_str(), L"ab");
    if (log != nullptr) {
        std::fprintf(log, "%d %d\n", enable ? 1 : 0, hook_enabled_in_block());
        std::fclose(log);
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        library_module = instance;
    }
    return TRUE;
}
