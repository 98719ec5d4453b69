// The tool's window: a practice passage, the field to type it in, and what the recording shows:
// the kana typed right at the current settings, the chart of wrong kana against the range, the
// thumb keys' overlaps and the suggested setting, with a button that applies it.
#pragma once

#include <windows.h>

namespace hotaru {

// Runs the window until it is closed; returns the program's exit code.
int run_tune_window(HINSTANCE instance);

} // namespace hotaru
