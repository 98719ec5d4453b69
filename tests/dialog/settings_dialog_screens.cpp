// Shows both pages of the settings dialog of the real program, one after the other, and the
// message of a save that fails, for
// scripts/screenshots.sh: for each page it creates NAME.ready in the folder given as the
// argument and waits for the script to answer with NAME.done once it has taken the screenshot.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"
#include "tests/harness/user_input_win32.h"

namespace {

namespace fs = std::filesystem;
using namespace hotaru::e2e;

int show_pages(const fs::path& folder) {
    ScratchFolder scratch;
    write_small_layout(scratch, L"layouts\\kana.hot");
    // The right key and the range at their widest texts, バックスペース and 100, to see them fit.
    write_settings(scratch, "[parameter]\r\nlayout=layouts\\kana.hot\r\nright_thumb_shift=6\r\n"
                            "thumb_shift_range=100\r\n");
    Program program(scratch);
    if (wait_for_main_window(program) == nullptr) {
        std::cerr << "the program did not start\n";
        return 1;
    }
    post_tray_notification(program, WM_LBUTTONDOWN);
    post_tray_notification(program, WM_LBUTTONDBLCLK);
    const HWND dialog = wait_for_dialog(program, L"設定 - ほたる");
    if (dialog == nullptr) {
        std::cerr << "the settings dialog did not open\n";
        return 1;
    }
    const HWND tab = GetDlgItem(dialog, IDC_SETTINGS_TAB);
    HWND thumb_shift_page = nullptr;
    for (HWND page : children_of_class(dialog, L"#32770")) {
        if (GetDlgItem(page, IDC_LEFT_KEY) != nullptr) {
            thumb_shift_page = page;
        }
    }
    if (!show_for_screenshot(folder, L"layout_page")) {
        return 1;
    }
    click_tab(tab, 1);
    if (!wait_until([&] { return IsWindowVisible(thumb_shift_page) != FALSE; }) ||
        !show_for_screenshot(folder, L"thumb_shift_page")) {
        return 1;
    }
    // The message of a save that fails: the settings file held open without sharing.
    const std::wstring settings_file = (scratch.path / L"hotaru.ini").wstring();
    HANDLE held =
        CreateFileW(settings_file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    press_button(dialog, IDC_APPLY);
    const HWND save_failure = wait_for_dialog(program, L"ほたる64");
    const bool shown = save_failure != nullptr && show_for_screenshot(folder, L"save_failure");
    if (save_failure != nullptr) {
        press_button(save_failure, IDOK);
        wait_until_gone(save_failure);
    }
    CloseHandle(held);
    if (!shown) {
        std::cerr << "the save's message did not show\n";
        return 1;
    }
    press_button(dialog, IDCANCEL);
    wait_until_gone(dialog);
    post_command(program, IDM_EXIT);
    return wait_for_exit(program) == std::optional<DWORD>(0) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::cerr << "usage: settings_dialog_screens FOLDER\n";
        return 2;
    }
    try {
        return show_pages(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
