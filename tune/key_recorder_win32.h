// The recorder's low-level keyboard hook, on a thread of its own so that nothing the window does
// delays a key on its way to the resident program's hook. Installed after that hook, it is
// called first and sees each key as the keyboard sent it; it passes everything on unchanged.
// Only while the tool's window is in front does it hand the events on, posted to the window,
// and keeps its place ahead of the resident program's hook, which that program installs again
// at times.
#pragma once

#include <windows.h>

#include "engine/conversion_engine.h"

namespace hotaru {

// The message a recorded key event arrives in: decode it with recorded_key.
inline constexpr UINT recorded_key_message = WM_APP + 1;

// Starts the hook thread; the events go to `window` while it is the foreground window. False
// when the thread or its hook could not be started.
bool start_key_recorder(HWND window);

// Installs the hook again, so that it comes after a resident program's hook that was installed
// since (the resident program reinstalls its hook when conversion is switched on again).
void renew_key_recorder();

void stop_key_recorder();

KeyEvent recorded_key(WPARAM wparam, LPARAM lparam);

} // namespace hotaru
