// A second export of the end-to-end tests' copy of hotahook64.dll (the shipped one lacks it):
// run inside the program's process (as the start routine of a thread created there), it has the
// hook thread remove its low-level hook without the library's knowledge, as Windows removes a
// hook it finds too slow. Harmless: the library notices at the next keys and installs its hook
// again.
#pragma once

#include <windows.h>

#ifdef HOTAHOOK_BUILDING
#define HOTAHOOK_TEST_API extern "C" __declspec(dllexport)
#else
#define HOTAHOOK_TEST_API extern "C" __declspec(dllimport)
#endif

inline constexpr char drop_hook_entry_name[] = "simulateDroppedHook";

HOTAHOOK_TEST_API DWORD WINAPI simulateDroppedHook(void* unused);
