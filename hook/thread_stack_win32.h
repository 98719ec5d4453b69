// The stack the hook library's threads reserve. They keep their buffers in static storage and
// call nothing deep, so a small reservation serves them, and each thread's stack costs the
// process a small fraction of the default megabyte.
#pragma once

#include <windows.h>

namespace hotaru {

inline constexpr SIZE_T hook_library_thread_stack = 256 * 1024;

// Starts a thread with that reservation.
inline HANDLE start_hook_library_thread(LPTHREAD_START_ROUTINE routine, DWORD* id) {
    return CreateThread(nullptr, hook_library_thread_stack, routine, nullptr,
                        STACK_SIZE_PARAM_IS_A_RESERVATION, id);
}

} // namespace hotaru
