// The stack the hook library's threads reserve, a quarter of the default megabyte. Their own
// frames are small (the output buffer and the engine live outside the stack), and the deepest
// calls they make, into the IME, the window events and the accessibility interfaces, stay far
// below it; the rest of the default would be address space held for nothing.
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
