// The about box: modal over the main window, closed only by OK or the Enter key (the dialog
// manager turns Enter into the default button's IDOK; Escape's IDCANCEL is not answered).
#include <windows.h>

#include "resources/resource_ids.h"
#include "shell/shell_win32.h"

namespace hotaru {
namespace {

// The open box, so that a second request brings it to the front instead of opening another.
HWND open_about_box = nullptr;

INT_PTR CALLBACK about_procedure(HWND box, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        open_about_box = box;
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
}

} // namespace hotaru
