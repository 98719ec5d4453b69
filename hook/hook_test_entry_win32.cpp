// The end-to-end tests' second export, built only into the tests' copy of the library.
#define HOTAHOOK_BUILDING
#include "hook/hook_test_entry_win32.h"

#include "hook/hook_thread_win32.h"

DWORD WINAPI simulateDroppedHook(void*) {
    hotaru::drop_hook_unnoticed();
    return 0;
}
