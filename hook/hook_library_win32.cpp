// hotahook64.dll: the keyboard hook that converts keystrokes with the tables of the block.
// enableHook(1) opens the library's own read-only view of the section and starts the hook
// thread, which installs the low-level keyboard hook; enableHook(0) has the thread decide
// whatever is pending, remove the hook and end, then unmaps. Both idempotent, and both return
// once the hook thread has done its part.
#define HOTAHOOK_BUILDING
#include <windows.h>

#include "block/hook_interface.h"
#include "block/section_mapping_win32.h"
#include "block/wide_text.h"
#include "hook/hook_thread_win32.h"
#include "hook/ime_watcher_win32.h"

namespace {

// The library's own view of the section, read only.
hotaru::MappedSection section;

} // namespace

void enableHook(bool enable) {
    if (enable) {
        if (section.block == nullptr) {
            section = hotaru::map_section(hotaru::SectionAccess::open_read_only);
        }
        hotaru::start_hook_thread(section.block);
        return;
    }
    hotaru::stop_hook_thread();
    hotaru::unmap_section(section);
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
