// The layout page and its browse button.
#include "dialog/layout_page_win32.h"

#include <shlwapi.h>

#include "block/wide_text.h"
#include "dialog/open_file_dialog_win32.h"
#include "dialog/settings_dialog_win32.h"
#include "paths/program_paths.h"
#include "resources/resource_ids.h"

namespace hotaru {

namespace {

constexpr DWORD path_units = 260;

wchar_t file_buffer[path_units];
wchar_t title_buffer[path_units];

OPENFILENAMEW initial_open_request() {
    OPENFILENAMEW request = {};
    request.lStructSize = sizeof(request);
    request.nFilterIndex = 0;
    request.lpstrFile = file_buffer;
    request.nMaxFile = path_units;
    request.lpstrFileTitle = title_buffer;
    request.nMaxFileTitle = path_units;
    request.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_NOLONGNAMES;
    return request;
}

// The controls; the frame shows the values.
void initialise_layout_page(HWND page) {
    SettingsDialogState& state = settings_dialog_state;
    state.layout_edit = {page, IDC_LAYOUT_EDIT};
    state.key_repeat_box = {page, IDC_KEY_REPEAT};
    state.alphabet_kana_box = {page, IDC_ALPHABET_KANA};
}

// The long form of the chosen path; the path as the file dialog returned it when the long form
// cannot be had or does not fit.
std::wstring long_form(const wchar_t* path) {
    wchar_t buffer[path_units] = {};
    const DWORD length = GetLongPathNameW(path, buffer, path_units);
    if (length == 0 || length >= path_units) {
        return path;
    }
    return std::wstring(buffer, length);
}

} // namespace

OPENFILENAMEW open_request = initial_open_request();

INT_PTR CALLBACK layout_page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        initialise_layout_page(page);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) != IDC_BROWSE) {
            // The boxes tick and untick themselves; the frame notes which ones the user changed.
            note_control_changed(LOWORD(wparam), HIWORD(wparam));
            return FALSE;
        }
        browse_layout_file();
        return TRUE;
    default:
        return FALSE;
    }
}

std::wstring initial_folder(std::wstring_view text, const std::wstring& program_directory) {
    if (text.empty()) {
        return program_directory;
    }
    const std::wstring folder =
        is_relative_path(text) ? directory_part(program_relative_path(text)) : directory_part(text);
    // A text ending in a separator, or too long a full form, names no folder of its own.
    return folder.empty() ? program_directory : folder;
}

std::wstring shorten_layout_path(std::wstring_view path, std::wstring_view program_directory) {
    // A shorter path differs at its terminator; a folder that merely starts with the same name
    // differs at the directory's final separator.
    if (path.size() < program_directory.size()) {
        return std::wstring(path);
    }
    for (std::size_t i = 0; i < program_directory.size(); ++i) {
        if (ChrCmpIW(path[i], program_directory[i]) != 0) {
            return std::wstring(path);
        }
    }
    return std::wstring(path.substr(program_directory.size()));
}

void browse_layout_file() {
    const DialogItem& edit = settings_dialog_state.layout_edit;
    const std::wstring program_directory = program_relative_path(L"");
    const std::wstring folder = initial_folder(item_text(edit), program_directory);
    file_buffer[0] = L'\0';
    title_buffer[0] = L'\0';
    open_request.lpstrInitialDir = folder.c_str();
    if (show_open_dialog(open_request) == 0) {
        return;
    }
    set_item_text(edit, shorten_layout_path(long_form(file_buffer), program_directory));
}

} // namespace hotaru
