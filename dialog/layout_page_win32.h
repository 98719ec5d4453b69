// The layout page: the layout file's path, with a browse button, and two conversion options.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>
#include <string_view>

namespace hotaru {

// The one file-open request of the process; the settings dialog sets its owner, filter and
// title at each opening, the browse button its initial folder before each request.
extern OPENFILENAMEW open_request;

// The procedure of page 135.
INT_PTR CALLBACK layout_page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

// Lets the user choose a layout file and puts its path into the edit field, relative to the
// executable's directory when the file lies in it or below.
void browse_layout_file();

// The folder the file dialog starts in for the edit text `text`; `program_directory` is the
// executable's directory, used for an empty text and when the text names no folder.
std::wstring initial_folder(std::wstring_view text, const std::wstring& program_directory);

// `path` without its first characters when they are `program_directory` in any letter case;
// `path` unchanged otherwise.
std::wstring shorten_layout_path(std::wstring_view path, std::wstring_view program_directory);

} // namespace hotaru
