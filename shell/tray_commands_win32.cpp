// The tray icon's mouse actions, its popup menu and the five menu commands.
#include <windows.h>

#include "block/shared_section_win32.h"
#include "dialog/settings_dialog_win32.h"
#include "resources/resource_ids.h"
#include "shell/shell_win32.h"

namespace hotaru {
namespace {

// The pause item is checked while conversion is off, whatever the reason.
void show_popup_menu() {
    SetForegroundWindow(main_window);
    HMENU popup = GetSubMenu(tray_menu, 0);
    CheckMenuItem(popup, IDM_PAUSE, MF_BYCOMMAND | (hook_on ? MF_UNCHECKED : MF_CHECKED));
    POINT cursor{};
    GetCursorPos(&cursor);
    // A chosen item arrives afterwards as WM_COMMAND through the message loop.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, main_window, nullptr);
}

// Set when conversion is paused or resumed while the settings dialog is open.
bool paused_or_resumed_meanwhile = false;

// The hook state stays as it was even when the reload leaves no layout. An open settings
// dialog shows what the reload read (another program may have saved the file) wherever the
// user has not changed a control.
void reload_settings() {
    load_settings_into_block();
    show_settings_in_effect();
}

// A second request while the dialog is open brings that one to the front. Closed in any way,
// the dialog leaves conversion on exactly when a layout is loaded, but paused when the user
// paused it while the dialog was open; an exit chosen while it was open has already released
// the block and the hook.
void open_settings() {
    if (bring_settings_dialog_to_front()) {
        return;
    }
    paused_or_resumed_meanwhile = false;
    prepare_common_controls();
    DialogBoxParamW(instance_handle, MAKEINTRESOURCEW(IDD_SETTINGS), main_window,
                    settings_dialog_procedure, 0);
    if (block_view != nullptr) {
        apply_hook_state(hook_state_from_layout() && (hook_on || !paused_or_resumed_meanwhile));
    }
}

// Without a layout there is nothing to switch on, so pausing does nothing either.
void toggle_pause() {
    if (hook_state_from_layout()) {
        apply_hook_state(!hook_on);
        paused_or_resumed_meanwhile = settings_dialog_open();
    }
}

} // namespace

void handle_tray_notification(LPARAM mouse_message) {
    switch (mouse_message) {
    case WM_LBUTTONDOWN:
        SetForegroundWindow(main_window);
        break;
    case WM_LBUTTONDBLCLK:
        run_command(IDM_SETTINGS);
        break;
    case WM_RBUTTONUP:
        show_popup_menu();
        break;
    default:
        break;
    }
}

void run_command(int command) {
    switch (command) {
    case IDM_RELOAD:
        reload_settings();
        break;
    case IDM_SETTINGS:
        open_settings();
        break;
    case IDM_PAUSE:
        toggle_pause();
        break;
    case IDM_ABOUT:
        show_about_box();
        break;
    case IDM_EXIT:
        exit_program();
        break;
    default:
        break;
    }
}

} // namespace hotaru
