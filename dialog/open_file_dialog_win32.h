// The system's file-open dialog, its library loaded only when a program first shows it.
#pragma once

#include <windows.h>

#include <commdlg.h>

namespace hotaru {

// GetOpenFileNameW with comdlg32 loaded when first called, from the system's own folder, and
// then kept: a program that never browses never maps it and what it pulls in. A library that
// cannot be loaded answers as a cancelled dialog does. For the window thread alone.
BOOL show_open_dialog(OPENFILENAMEW& request);

} // namespace hotaru
