// Reaching into the running program's threads from outside, as a debugger or the system would:
// holding its window thread still for a while, and running an exported function of one of its
// libraries on a thread of its own inside the program's process.
#pragma once

#include <windows.h>

#include <string_view>

#include "tests/harness/e2e_harness_win32.h"

namespace hotaru::e2e {

// The program's window thread (the thread of its main window, once found), suspended for the
// record's lifetime: the program's own window and its message loops stand still meanwhile.
struct SuspendedWindowThread {
    HANDLE thread = nullptr;

    explicit SuspendedWindowThread(const Program& program);
    ~SuspendedWindowThread();
    SuspendedWindowThread(const SuspendedWindowThread&) = delete;
    SuspendedWindowThread& operator=(const SuspendedWindowThread&) = delete;
};

// Runs the function `entry` (a thread start routine, DWORD WINAPI (void*)) exported by the
// library `library_file_name` loaded in the program, on a new thread in the program's process,
// and waits for it to return. The library's own copy in `folder` tells where the entry lies.
void run_library_entry(const Program& program, const ScratchFolder& folder,
                       std::wstring_view library_file_name, const char* entry);

} // namespace hotaru::e2e
