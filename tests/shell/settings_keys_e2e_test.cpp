// The keys of hotaru.ini that no dialog control edits, from outside: the pause key, and the save
// that keeps every line of the file it does not own.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <commctrl.h>

#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"
#include "tests/harness/user_input_win32.h"

namespace hotaru::e2e {
namespace {

constexpr std::string_view layout_line = "[parameter]\r\nlayout=kana.hot\r\n";

struct Running {
    ScratchFolder folder;
    std::optional<Program> program;
    explicit Running(std::string_view settings) {
        write_settings(folder, settings);
        write_small_layout(folder, L"kana.hot");
        program.emplace(folder);
    }
};

int hook_enabled_now() {
    auto block = read_block();
    return block ? block->hook_enabled : -1;
}

// The combination pressed and released through the system's input queue, as a keyboard does.
void press_combination(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (const bool up : {false, true}) {
        for (std::size_t n = 0; n < keys.size(); ++n) {
            const WORD key = up ? keys[keys.size() - 1 - n] : keys[n];
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key;
            input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(input);
        }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST(PauseKey, TogglesConversionAsThePauseItemDoes) {
    Running run(std::string(layout_line) + "pause_hotkey=Ctrl+Alt+P\r\n");
    ASSERT_NE(wait_for_main_window(*run.program), nullptr);
    ASSERT_TRUE(wait_until([&] { return hook_calls(run.folder).size() == 1; }));
    ASSERT_EQ(hook_enabled_now(), 1);
    press_combination({VK_CONTROL, VK_MENU, 'P'});
    ASSERT_TRUE(wait_until([] { return hook_enabled_now() == 0; })) << "paused";
    press_combination({VK_CONTROL, VK_MENU, 'P'});
    ASSERT_TRUE(wait_until([] { return hook_enabled_now() == 1; })) << "converting again";
    EXPECT_EQ(hook_calls(run.folder), (std::vector<HookCall>{{1, 1}, {0, 0}, {1, 1}}));
    // Another combination is not the pause key.
    press_combination({VK_CONTROL, VK_MENU, 'O'});
    ASSERT_TRUE(settle(*run.program));
    EXPECT_EQ(hook_calls(run.folder).size(), 3u);
}

// A combination that cannot be read, or that another program holds, is told once with its text;
// a reload with the same setting tells it no second time.
// Reloads with one unreadable combination after another, while the first message waits, open no
// second message; a long value is quoted at most 100 characters long.
TEST(PauseKey, MessagesNeverStack) {
    Running run(std::string(layout_line) + "pause_hotkey=" + std::string(5001, 'Q') + "\r\n");
    ASSERT_NE(wait_for_main_window(*run.program), nullptr);
    HWND box = wait_for_dialog(*run.program, L"ほたる64");
    ASSERT_NE(box, nullptr);
    const std::wstring text = message_box_text(box);
    EXPECT_NE(text.find(std::wstring(99, L'Q') + L"…"), std::wstring::npos);
    EXPECT_EQ(text.find(std::wstring(100, L'Q')), std::wstring::npos);
    for (const char* setting : {"P", "Shift+A", "Ctrl+Hyper+Q"}) {
        write_settings(run.folder, std::string(layout_line) + "pause_hotkey=" + setting + "\r\n");
        post_command(*run.program, IDM_RELOAD);
        ASSERT_TRUE(settle(*run.program));
    }
    int shown = 0;
    for (HWND window : windows_of(run.program->process_id, L"#32770")) {
        shown += IsWindowVisible(window) ? 1 : 0;
    }
    EXPECT_EQ(shown, 1) << "one message at a time";
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until_gone(box));
}

TEST(PauseKey, ACombinationThatCannotBeUsedIsReportedOnce) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'Q'));
    struct Case {
        const char* setting;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"Ctrl+Alt+Q", L"一時停止キーを登録できませんでした:\nCtrl+Alt+Q\n\n"},
        {"Ctrl+Hyper+Q", L"一時停止キーの設定を読み取れません:\nCtrl+Hyper+Q\n\n"},
        {"P", L"一時停止キーの設定を読み取れません:\nP\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Running run(std::string(layout_line) + "pause_hotkey=" + c.setting + "\r\n");
        ASSERT_NE(wait_for_main_window(*run.program), nullptr);
        HWND box = wait_for_dialog(*run.program, L"ほたる64");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(message_box_text(box).starts_with(c.text)) << "names the combination";
        press_button(box, IDOK);
        ASSERT_TRUE(wait_until_gone(box));
        ASSERT_TRUE(wait_until([&] { return hook_enabled_now() == 1; })) << "runs on";
        post_command(*run.program, IDM_RELOAD);
        ASSERT_TRUE(settle(*run.program));
        EXPECT_TRUE(windows_of(run.program->process_id, L"#32770").empty()) << "told once";
    }
    UnregisterHotKey(nullptr, 7);
}

// Entries of excluded_programs that exclude no program are named, with why, once; a reload
// with the same setting tells nothing again.
TEST(ExcludedPrograms, EntriesThatExcludeNothingAreReportedOnce) {
    Running run(std::string(layout_line) + "excluded_programs=mstsc;*.exe;C:\\Tools\\\r\n");
    ASSERT_NE(wait_for_main_window(*run.program), nullptr);
    HWND box = wait_for_dialog(*run.program, L"ほたる64");
    ASSERT_NE(box, nullptr);
    const std::wstring text = message_box_text(box);
    EXPECT_TRUE(text.starts_with(L"excluded_programs の設定に使えない名前があります:\n*.exe\n"))
        << "names the entry";
    EXPECT_NE(text.find(L"\nC:\\Tools\\\n"), std::wstring::npos);
    EXPECT_EQ(text.find(L"mstsc"), std::wstring::npos) << "a name without .exe is one";
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until_gone(box));
    post_command(*run.program, IDM_RELOAD);
    ASSERT_TRUE(settle(*run.program));
    EXPECT_TRUE(windows_of(run.program->process_id, L"#32770").empty()) << "told once";
}

// A settings file a user has written in: an OK of the dialog without a change writes nothing,
// and one changed value changes its line and nothing else, byte for byte.
TEST(SettingsFile, OkKeepsEverythingItDoesNotOwn) {
    const auto file = [](std::string_view range) {
        return "; ほたるの設定\n"
               "[parameter]\n"
               "layout=kana.hot\n"
               "; 一時停止キー\n"
               "pause_hotkey=Ctrl+Alt+P\n"
               "key_repeat=0\n"
               "excluded_programs=mstsc.exe\n"
               "; テスト\n"
               "thumb_shift_range=" +
               std::string(range) +
               "\n"
               "\n"
               "[my notes]\n"
               "layout=other.hot\n"
               "left_on=0\n";
    };
    const auto to_code_page = [](const std::string& utf8) {
        const std::wstring wide = [&] {
            std::wstring text(utf8.size(), L'\0');
            text.resize(static_cast<std::size_t>(
                MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    text.data(), static_cast<int>(text.size()))));
            return text;
        }();
        std::string bytes(wide.size() * 2, '\0');
        bytes.resize(static_cast<std::size_t>(
            WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                                static_cast<int>(bytes.size()), nullptr, nullptr)));
        return bytes;
    };
    const auto crlf = [](const std::string& text) {
        std::string result;
        for (const char c : text) {
            result += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return result;
    };
    // In the system's code page, as older editors save it, and in UTF-8 without a byte-order
    // mark, as editors save it now, with either line end: the numbers are read as written (the
    // last UTF-8 byte of テスト is a Shift-JIS lead byte), and the file comes back as it was.
    const auto as_written = [](const std::string& utf8) { return utf8; };
    for (const auto& encode : {std::function<std::string(const std::string&)>(to_code_page),
                               std::function<std::string(const std::string&)>(as_written)}) {
        for (const bool cr_lf : {false, true}) {
            const auto bytes = [&](std::string_view range) {
                return encode(cr_lf ? crlf(file(range)) : file(range));
            };
            ScratchFolder folder;
            write_file(folder, L"hotaru.ini", bytes("77"));
            write_small_layout(folder, L"kana.hot");
            Program program(folder);
            ASSERT_NE(wait_for_main_window(program), nullptr);
            ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
            ASSERT_EQ(read_block()->thumb_shift_range, 77);
            ASSERT_EQ(read_block()->key_repeat, 0);
            post_command(program, IDM_SETTINGS);
            HWND dialog = wait_for_dialog(program, L"設定 - ほたる");
            ASSERT_NE(dialog, nullptr);
            press_button(dialog, IDOK);
            ASSERT_TRUE(wait_until_gone(dialog));
            ASSERT_TRUE(settle(program));
            EXPECT_EQ(read_file(folder.path / L"hotaru.ini"), bytes("77")) << "nothing written";

            // The range moved by one: only its line changes.
            post_command(program, IDM_SETTINGS);
            dialog = wait_for_dialog(program, L"設定 - ほたる");
            ASSERT_NE(dialog, nullptr);
            HWND slider = nullptr;
            for (HWND page : children_of_class(dialog, L"#32770")) {
                slider = slider != nullptr ? slider : GetDlgItem(page, IDC_RANGE_SLIDER);
            }
            ASSERT_NE(slider, nullptr);
            post_key(slider, VK_NEXT);
            ASSERT_TRUE(wait_until([&] { return ask(slider, TBM_GETPOS) == 78; }));
            press_button(dialog, IDOK);
            ASSERT_TRUE(wait_until_gone(dialog));
            ASSERT_TRUE(settle(program));
            EXPECT_EQ(read_file(folder.path / L"hotaru.ini"), bytes("78"));
        }
    }
}

} // namespace
} // namespace hotaru::e2e
