// The resident program's process-wide state and the routines its window procedures dispatch to.
#pragma once

#include <windows.h>

namespace hotaru {

// Set once, right after the single-instance check.
extern HINSTANCE instance_handle;
// The hidden main window "Hotaru64"; null before creation and after destruction.
extern HWND main_window;
// The popup menu resource; its submenu 0 is the menu shown at the tray icon.
extern HMENU tray_menu;
// The shell's copy of the conversion state; equals the block's hook_enabled after every change.
extern bool hook_on;

inline constexpr wchar_t main_window_name[] = L"Hotaru64";

LRESULT CALLBACK main_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Writes the state into the block and hook_on, tells the hook library, shows the matching icon.
void apply_hook_state(bool state);

// On exactly when the block's layout field is non-empty.
bool hook_state_from_layout();

// load_settings into the block, then its message, if any, with no owner. The message comes once
// the load has finished with the block, so what its nested message loop delivers (an exit, a
// reload, the settings dialog) finds the block whole; a load meanwhile shows no second message.
void load_settings_into_block();

// Destroys the main window, which ends the program; an exit asked for while the window is still
// being created is carried out once creation has finished.
void exit_program();

// The tray icon's mouse actions (lparam carries the mouse message).
void handle_tray_notification(LPARAM mouse_message);

// The menu commands, by identifier; unknown identifiers do nothing.
void run_command(int command);

// Registers the pause key of the settings last loaded on the main window, in place of the one
// before; a combination that cannot be read or registered is reported once, naming it. The key
// arrives as WM_HOTKEY and does what the tray's pause item does.
void register_pause_key();
void release_pause_key();

// Opens the about box, or brings the open one to the front.
void show_about_box();

} // namespace hotaru
