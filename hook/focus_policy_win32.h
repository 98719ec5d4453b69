// The facts the focus policy (focus_policy.h) rests on, probed from the system on the watcher's
// thread: integrity levels, the foreground program's executable, the focused control.
#pragma once

#include <windows.h>

#include <string_view>

#include "hook/focus_policy.h"

namespace hotaru {

IntegrityLevel own_integrity();

// Whether output reaches the program of `process_id` from this one, by integrity level.
Injection injection_into(DWORD process_id, const IntegrityLevel& own);

// The executable file names, separated by ';', whose programs the user excluded; kept (up to
// max_program_list_units units, cut after a whole name) for is_excluded, which may run on
// another thread.
void store_excluded_programs(std::u16string_view programs);
bool is_excluded(DWORD process_id);

// The object of the last focus event: what the accessibility interface is asked about.
struct FocusedObject {
    HWND window = nullptr;
    LONG object = 0;
    LONG child = 0;
};

// Whether `focus` is a password field. `focused` is asked only when the window class does not
// tell and it names `focus`; COM and the accessibility library are loaded for that question and
// released after it.
bool is_password_field(HWND focus, const FocusedObject& focused);

} // namespace hotaru
