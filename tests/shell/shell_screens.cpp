// Shows the tray menu (converting and paused) and the about box of the real program, one after
// the other, for scripts/screenshots.sh: for each it creates NAME.ready in the folder given as
// the argument and waits for the script to answer with NAME.done once it has the screenshot.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"

namespace {

namespace fs = std::filesystem;
using namespace hotaru::e2e;

bool show_tray_menu(const Program& program, const fs::path& folder, const wchar_t* name) {
    post_tray_notification(program, WM_RBUTTONUP);
    HWND menu = nullptr;
    if (!wait_until([&] {
            for (HWND window : windows_of(program.process_id, L"#32768")) {
                if (IsWindowVisible(window)) {
                    menu = window;
                }
            }
            return menu != nullptr;
        })) {
        std::cerr << "the tray menu did not open\n";
        return false;
    }
    const bool shown = show_for_screenshot(folder, name);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(program.window, WM_CANCELMODE, 0, 0, SMTO_NORMAL, 5000, &result);
    return shown && wait_until([&] { return !IsWindowVisible(menu); });
}

int show_screens(const fs::path& folder) {
    ScratchFolder scratch;
    write_small_layout(scratch, L"layouts\\kana.hot");
    write_settings(scratch, "[parameter]\r\nlayout=layouts\\kana.hot\r\n");
    Program program(scratch);
    if (wait_for_main_window(program) == nullptr || !settle(program)) {
        std::cerr << "the program did not start\n";
        return 1;
    }
    if (!show_tray_menu(program, folder, L"tray_menu")) {
        return 1;
    }
    post_command(program, IDM_PAUSE);
    if (!settle(program) || !show_tray_menu(program, folder, L"tray_menu_paused")) {
        return 1;
    }
    post_command(program, IDM_ABOUT);
    const HWND about = wait_for_dialog(program, L"バージョン情報");
    if (about == nullptr) {
        std::cerr << "the about box did not open\n";
        return 1;
    }
    if (!show_for_screenshot(folder, L"about_box")) {
        return 1;
    }
    press_button(about, IDOK);
    wait_until_gone(about);
    post_command(program, IDM_EXIT);
    return wait_for_exit(program) == std::optional<DWORD>(0) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::cerr << "usage: shell_screens FOLDER\n";
        return 2;
    }
    try {
        return show_screens(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
