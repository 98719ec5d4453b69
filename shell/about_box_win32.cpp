// The about box: modal over the main window, closed only by OK or the Enter key (the dialog
// manager turns Enter into the default button's IDOK; Escape's IDCANCEL is not answered).
#include <windows.h>

#include "resources/resource_ids.h"
#include "shell/shell_win32.h"

namespace hotaru {
namespace {

// The open box, so that a second request brings it to the front instead of opening another.
HWND open_about_box = nullptr;
// The picture the open box shows; destroyed when the box has closed.
HICON about_icon = nullptr;

// The picture at the icon size of the box's DPI (32 pixels at 100 %, 48 at 150 %), from the
// icon's image of that size; the static control's own choice may be scaled from another size.
// The control is the template's first one; it has no id of its own.
HICON show_icon_for_dpi(HWND box) {
    const int size = GetSystemMetricsForDpi(SM_CXICON, GetDpiForWindow(box));
    HICON icon = static_cast<HICON>(
        LoadImageW(instance_handle, MAKEINTRESOURCEW(IDI_HOOK_ON), IMAGE_ICON, size, size, 0));
    if (icon != nullptr) {
        SendMessageW(GetWindow(box, GW_CHILD), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
    return icon;
}

INT_PTR CALLBACK about_procedure(HWND box, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        open_about_box = box;
        about_icon = show_icon_for_dpi(box);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            EndDialog(box, 1);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void show_about_box() {
    if (open_about_box != nullptr) {
        SetForegroundWindow(open_about_box);
        return;
    }
    DialogBoxParamW(instance_handle, MAKEINTRESOURCEW(IDD_ABOUT), main_window, about_procedure, 0);
    open_about_box = nullptr;
    if (about_icon != nullptr) {
        DestroyIcon(about_icon);
        about_icon = nullptr;
    }
}

} // namespace hotaru
