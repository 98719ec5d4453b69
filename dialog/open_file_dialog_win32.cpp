/*
 * Looks up GetOpenFileNameW by name on first use and forwards requests through the pointer it
 * keeps.
 */
#include "dialog/open_file_dialog_win32.h"

namespace hotaru {
namespace {

using OpenDialog = BOOL(WINAPI*)(OPENFILENAMEW*);
OpenDialog open_dialog = nullptr;

} // namespace

BOOL show_open_dialog(OPENFILENAMEW& request) {
    // Still null after a failed load or lookup, so the next call tries again.
    if (open_dialog == nullptr) {
        if (const HMODULE library =
                LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            open_dialog = reinterpret_cast<OpenDialog>(
                reinterpret_cast<void (*)()>(GetProcAddress(library, "GetOpenFileNameW")));
        }
    }
    return open_dialog != nullptr && open_dialog(&request);
}

} // namespace hotaru
