// The tray icon's popup menu, read from the screen: another process's menu cannot be read
// through the menu functions under Wine, but its picture can.
#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"

namespace hotaru::e2e {
namespace {

bool is_dark(COLORREF colour) {
    return GetRValue(colour) + GetGValue(colour) + GetBValue(colour) < 3 * 96;
}

int dark_pixels(const ScreenCapture& capture) {
    int dark = 0;
    for (COLORREF colour : capture.pixels) {
        dark += is_dark(colour) ? 1 : 0;
    }
    return dark;
}

HWND visible_popup_menu(const Program& program) {
    for (HWND window : windows_of(program.process_id, L"#32768")) {
        if (IsWindowVisible(window)) {
            return window;
        }
    }
    return nullptr;
}

// Opens the menu with a right click on the tray icon and counts the dark pixels in the column
// left of the item texts, where only the pause item's check mark can be drawn.
int dark_pixels_in_check_column(const Program& program) {
    post_tray_notification(program, WM_RBUTTONUP);
    HWND menu = nullptr;
    EXPECT_TRUE(wait_until([&] { return (menu = visible_popup_menu(program)) != nullptr; }))
        << "the popup menu did not open";
    if (menu == nullptr) {
        return -1;
    }
    RECT frame{};
    GetWindowRect(menu, &frame);
    // The menu is painted item by item: wait until its texts are there and stay the same.
    int previous = -1;
    EXPECT_TRUE(wait_until([&] {
        const int now = dark_pixels(capture_screen(frame));
        const bool painted = now > 100 && now == previous;
        previous = now;
        return painted;
    })) << "the menu shows no text";
    const int column = GetSystemMetrics(SM_CXMENUCHECK);
    const RECT check_column{frame.left + 2, frame.top + 2, frame.left + 2 + column,
                            frame.bottom - 2};
    const int dark = dark_pixels(capture_screen(check_column));
    // Cancelling the menu mode closes the menu, as a click elsewhere would.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(program.window, WM_CANCELMODE, 0, 0, SMTO_NORMAL, 5000, &result);
    EXPECT_TRUE(wait_until([&] { return !IsWindowVisible(menu); }));
    return dark;
}

TEST(TrayMenu, PauseItemIsCheckedExactlyWhileConversionIsOff) {
    struct Case {
        const char* name;
        bool layout;
        bool paused;
        bool checked;
    };
    const Case cases[] = {
        {"converting", true, false, false},
        {"paused", true, true, true},
        {"no layout loaded", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        write_settings(folder, c.layout ? "[parameter]\r\nlayout=kana.hot\r\n"
                                        : "[parameter]\r\nlayout=\r\n");
        write_small_layout(folder, L"kana.hot");
        Program program(folder);
        ASSERT_NE(wait_for_main_window(program), nullptr);
        if (!c.layout) {
            HWND box = wait_for_dialog(program, L"配列定義ファイル読み込みエラー");
            ASSERT_NE(box, nullptr);
            press_button(box, IDOK);
        }
        ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
        if (c.paused) {
            post_command(program, IDM_PAUSE);
            ASSERT_TRUE(wait_until([&] { return hook_calls(folder).size() == 2; }));
        }
        const int dark = dark_pixels_in_check_column(program);
        if (c.checked) {
            EXPECT_GT(dark, 10) << "no check mark on the pause item";
        } else {
            EXPECT_EQ(dark, 0) << "a check mark where none belongs";
        }
        // Choosing an item is a posted command: the menu leaves the program as it was.
        ASSERT_TRUE(settle(program));
        EXPECT_TRUE(is_running(program));
    }
}

} // namespace
} // namespace hotaru::e2e
