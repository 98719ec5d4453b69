// hotaru-layout as a Windows console program: the command line in UTF-16 handed on as UTF-8, the
// output to a console in the console's own wide characters and to a pipe or a file as UTF-8,
// and the key tables set up for the keyboard the system reports.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "block/layout_block.h"
#include "layout_tool/layout_tool.h"
#include "layout_tool/tool_text.h"
#include "layout_tool/tool_text_win32.h"

namespace {

// A console shows wide characters whatever its code page, so the text never passes through the
// code page; a call writes a bounded part, never half of a surrogate pair.
void write_to_console(HANDLE console, const std::string& text) {
    constexpr std::size_t part_units = 4096;
    const std::wstring wide = hotaru::wide_from_utf8(text);
    std::size_t from = 0;
    while (from < wide.size()) {
        std::size_t units = std::min(part_units, wide.size() - from);
        if (from + units < wide.size() && IS_HIGH_SURROGATE(wide[from + units - 1])) {
            --units;
        }
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + from, static_cast<DWORD>(units), &written,
                           nullptr) ||
            written == 0) {
            return;
        }
        from += written;
    }
}

// A pipe or a file gets UTF-8, whatever the console's code page, with the system's line ends.
void write_to_file(HANDLE file, const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            bytes.push_back('\r');
        }
        bytes.push_back(c);
    }
    std::size_t from = 0;
    while (from < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + from, static_cast<DWORD>(bytes.size() - from), &written,
                       nullptr) ||
            written == 0) {
            return;
        }
        from += written;
    }
}

void write_standard(DWORD which, const std::string& text) {
    const HANDLE handle = GetStdHandle(which);
    if (text.empty() || handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        write_to_console(handle, text);
    } else {
        write_to_file(handle, text);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument(argv[i]);
        arguments.push_back(hotaru::to_utf8(std::u16string_view(
            reinterpret_cast<const char16_t*>(argument.data()), argument.size())));
    }
    hotaru::KeyboardKind keyboard{GetKeyboardType(0), 0};
    if (keyboard.type == hotaru::japanese_keyboard_type) {
        keyboard.subtype = GetKeyboardType(1);
    }
    std::string out;
    std::string err;
    const hotaru::ToolExit exit = hotaru::run_layout_tool(arguments, out, err, keyboard);
    write_standard(STD_OUTPUT_HANDLE, out);
    write_standard(STD_ERROR_HANDLE, err);
    return static_cast<int>(exit);
}
