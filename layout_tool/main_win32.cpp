// hotaru-layout as a Windows console program: the command line in UTF-16 handed on as UTF-8, the
// output in UTF-8 (the console's code page is UTF-8 while the tool runs and as it was again
// afterwards), and the key tables set up for the keyboard the system reports.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "block/layout_block.h"
#include "layout_tool/layout_tool.h"
#include "layout_tool/tool_text.h"

int wmain(int argc, wchar_t** argv) {
    // 0 when there is no console.
    const UINT console_code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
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
    // Everything reaches the console while it still reads UTF-8.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (console_code_page != 0) {
        SetConsoleOutputCP(console_code_page);
    }
    return static_cast<int>(exit);
}
