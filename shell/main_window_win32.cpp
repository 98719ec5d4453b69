// The hidden main window: its creation brings up the tray icon, the block, the key tables, the
// settings and the hook; its destruction releases the block, the icon, the menu and the hook.
#include <windows.h>

#include <shellapi.h>

#include "block/hook_interface.h"
#include "block/layout_block.h"
#include "block/shared_section_win32.h"
#include "block/wide_text.h"
#include "loader/layout_loader.h"
#include "resources/resource_ids.h"
#include "settings/settings_store.h"
#include "shell/shell_win32.h"

namespace hotaru {

HINSTANCE instance_handle = nullptr;
HWND main_window = nullptr;
HMENU tray_menu = nullptr;
bool hook_on = false;

namespace {

HICON on_icon = nullptr;
HICON off_icon = nullptr;
NOTIFYICONDATAW tray_record{};
bool tray_icon_added = false;

// The message the notification area sends to every top-level window when it starts anew (after
// Explorer restarts): the icon must then be added again.
UINT taskbar_created_message = 0;

// Destroying the main window while WM_CREATE runs would fail its creation and end the program
// with code 1, so an exit asked for meanwhile (from the nested loop of the start-up load's
// message) is carried out once creation has finished.
enum class ShellPhase { creating, exit_after_creation, running };
ShellPhase shell_phase = ShellPhase::creating;

constexpr wchar_t no_block_caption[] = L"ほたる64";
constexpr wchar_t no_block_text[] = L"共有メモリを作成できませんでした。";

// The notification area's size for the DPI (16, 20 or 24 pixels at 100 to 150 %), taken from
// the icon's image of that size rather than scaled down from a larger one. Loaded by user32, so
// that the common controls library is not loaded at start for it.
HICON load_tray_icon(WORD id) {
    return static_cast<HICON>(LoadImageW(instance_handle, MAKEINTRESOURCEW(id), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

// Shown with the on icon before anything is loaded, whatever the state will be.
void add_tray_icon(HWND window) {
    on_icon = load_tray_icon(IDI_HOOK_ON);
    off_icon = load_tray_icon(IDI_HOOK_OFF);
    tray_record = {};
    tray_record.cbSize = sizeof tray_record;
    tray_record.hWnd = window;
    tray_record.uID = 1;
    tray_record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray_record.uCallbackMessage = WM_TRAY_NOTIFY;
    tray_record.hIcon = on_icon;
    lstrcpynW(tray_record.szTip, main_window_name, ARRAYSIZE(tray_record.szTip));
    Shell_NotifyIconW(NIM_ADD, &tray_record);
    tray_icon_added = true;
}

// The record holds the icon of the current state, on or off.
void add_tray_icon_again() {
    if (tray_icon_added) {
        Shell_NotifyIconW(NIM_ADD, &tray_record);
    }
}

// The programs the user excluded, for the hook library, when it can take them.
void hand_exclusions_to_hook() {
    static const auto set_exclusions =
        reinterpret_cast<SetExcludedPrograms>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"hotahook64.dll"), set_excluded_programs_name)));
    if (set_exclusions != nullptr) {
        set_exclusions(to_wide(file_only_settings().excluded_programs.names).c_str());
    }
}

// The destruction sequence without its quit message. Safe to run twice: a failed creation runs
// it itself, and a platform that still sends WM_DESTROY for the failed window finds nothing left
// to release but the hook.
void release_everything() {
    release_pause_key();
    release_block();
    if (tray_icon_added) {
        Shell_NotifyIconW(NIM_DELETE, &tray_record);
        tray_icon_added = false;
    }
    if (tray_menu != nullptr) {
        DestroyMenu(tray_menu);
        tray_menu = nullptr;
    }
    enableHook(false);
}

// Returns -1 (creation fails, the program exits with 1) when no writable block can be had:
// every later step writes into it.
LRESULT run_creation_sequence(HWND window) {
    main_window = window;
    tray_menu = LoadMenuW(instance_handle, MAKEINTRESOURCEW(IDR_TRAY_MENU));
    taskbar_created_message = RegisterWindowMessageW(L"TaskbarCreated");
    add_tray_icon(window);
    if (!create_block()) {
        // Taken down before the message, so that no tray action reaches a program without block
        // while the message waits.
        release_everything();
        MessageBoxW(nullptr, no_block_text, no_block_caption, MB_OK | MB_ICONERROR);
        return -1;
    }
    // create_block makes a new section (it never writes into an existing one): all zeros.
    note_fresh_block(*block_view);
    fill_scan_to_key(*block_view);
    load_settings_into_block();
    apply_hook_state(hook_state_from_layout());
    if (shell_phase == ShellPhase::exit_after_creation) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    shell_phase = ShellPhase::running;
    return 0;
}

} // namespace

void load_settings_into_block() {
    report_settings_load(load_settings(*block_view), nullptr);
    register_pause_key();
    hand_exclusions_to_hook();
    report_excluded_programs(nullptr);
}

void exit_program() {
    if (shell_phase != ShellPhase::running) {
        shell_phase = ShellPhase::exit_after_creation;
        return;
    }
    DestroyWindow(main_window);
}

void apply_hook_state(bool state) {
    block_view->hook_enabled = state ? 1 : 0;
    hook_on = state;
    enableHook(state);
    tray_record.hIcon = state ? on_icon : off_icon;
    Shell_NotifyIconW(NIM_MODIFY, &tray_record);
}

bool hook_state_from_layout() {
    return block_view->layout[0] != 0;
}

LRESULT CALLBACK main_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        return run_creation_sequence(window);
    case WM_CLOSE:
        // As the default procedure would, but never while the window is still being created.
        exit_program();
        return 0;
    case WM_DESTROY:
        release_everything();
        PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        run_command(LOWORD(wparam));
        return 0;
    case WM_TRAY_NOTIFY:
        handle_tray_notification(lparam);
        return 0;
    case WM_HOTKEY:
        run_command(IDM_PAUSE);
        return 0;
    default:
        if (message == taskbar_created_message && message != 0) {
            add_tray_icon_again();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace hotaru
