// A second export of hotahook64.dll, for the end-to-end tests only: run inside the program's
// process (as the start routine of a thread created there), it has the hook thread remove its
// low-level hook without the library's knowledge, as Windows removes a hook it finds too slow.
// Harmless: the library notices within moments and installs its hook again.
#pragma once

#include <windows.h>

#ifdef HOTAHOOK_BUILDING
#define HOTAHOOK_TEST_API extern "C" __declspec(dllexport)
#else
#define HOTAHOOK_TEST_API extern "C" __declspec(dllimport)
#endif

inline constexpr char drop_hook_entry_name[] = "simulateDroppedHook";

HOTAHOOK_TEST_API DWORD WINAPI simulateDroppedHook(void* unused);
