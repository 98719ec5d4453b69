// Shows hotaru-tune's window beside the real resident program for scripts/screenshots.sh:
// before typing, after a typist who holds the thumb key long has typed a passage and it was
// analysed (also with the window made larger), and after the suggestion was applied. For
// each it creates NAME.ready in the folder given as the argument and waits for NAME.done.
#include <windows.h>

#include <iostream>

#include "resources/resource_ids.h"
#include "tests/tune/tune_session_win32.h"

namespace {

using namespace hotaru;
using namespace hotaru::e2e;

int show_tool(const std::filesystem::path& output) {
    const auto folder = tune_folder();
    Program resident(*folder);
    if (wait_for_main_window(resident) == nullptr || !conversion_on()) {
        std::cerr << "the resident program did not start\n";
        return 1;
    }
    pump_messages_for(1000);
    const auto layout = nicola_block();
    {
        TuneTool tool(*folder);
        if (tool.window == nullptr || !tool.bring_to_front()) {
            std::cerr << "the tool did not start\n";
            return 1;
        }
        show_for_screenshot(output, L"tune_start");
        if (!type_and_analyse(tool, *layout, testing_typist::long_hold, 11)) {
            std::cerr << "the analysis did not show\n";
            return 1;
        }
        show_for_screenshot(output, L"tune_analysed");
        // Made larger, the charts grow.
        RECT frame{};
        GetWindowRect(tool.window, &frame);
        SetWindowPos(tool.window, nullptr, 0, 0, frame.right - frame.left + 300,
                     frame.bottom - frame.top + 200, SWP_NOZORDER | SWP_NOMOVE);
        pump_messages_for(500);
        show_for_screenshot(output, L"tune_larger");
        SetWindowPos(tool.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOMOVE);
        press_button(tool.window, IDC_APPLY_SUGGESTION);
        wait_until([&] { return settings_value(*folder, L"thumb_shift_range") != L"50"; });
        pump_messages_for(500);
        show_for_screenshot(output, L"tune_applied");
    }
    post_command(resident, IDM_EXIT);
    return wait_for_exit(resident) == std::optional<DWORD>(0) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::cerr << "usage: tune_screens FOLDER\n";
        return 2;
    }
    try {
        return show_tool(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
