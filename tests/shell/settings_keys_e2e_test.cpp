// The keys of hotaru.ini that no dialog control edits, from outside: the pause key, and the save
// that keeps every line of the file it does not own.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"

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
TEST(PauseKey, ACombinationThatCannotBeUsedIsReportedOnce) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'Q'));
    struct Case {
        const char* setting;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"Ctrl+Alt+Q", L"一時停止キーを登録できませんでした:\nCtrl+Alt+Q\n\n"},
        {"Ctrl+Hyper+Q", L"一時停止キーの設定を読み取れません:\nCtrl+Hyper+Q\n\n"},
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

// A settings file a user has written in: an OK of the dialog changes the values of the twelve
// keys and nothing else, byte for byte.
TEST(SettingsFile, OkKeepsEverythingItDoesNotOwn) {
    const std::string before = "; ほたるの設定\r\n"
                               "[parameter]\r\n"
                               "layout=kana.hot\r\n"
                               "; 一時停止キー\r\n"
                               "pause_hotkey=Ctrl+Alt+P\r\n"
                               "key_repeat=0\r\n"
                               "excluded_programs=mstsc.exe\r\n"
                               "thumb_shift_range=40\r\n"
                               "\r\n"
                               "[my notes]\r\n"
                               "layout=other.hot\r\n"
                               "left_on=0\r\n";
    const std::string after = "; ほたるの設定\r\n"
                              "[parameter]\r\n"
                              "layout=kana.hot\r\n"
                              "; 一時停止キー\r\n"
                              "pause_hotkey=Ctrl+Alt+P\r\n"
                              "key_repeat=0\r\n"
                              "excluded_programs=mstsc.exe\r\n"
                              "thumb_shift_range=40\r\n"
                              "alphabet_kana=0\r\n"
                              "left_thumb_shift=2\r\n"
                              "right_thumb_shift=3\r\n"
                              "left_continuation=1\r\n"
                              "right_continuation=1\r\n"
                              "left_on=1\r\n"
                              "right_on=1\r\n"
                              "left_repeat=1\r\n"
                              "right_repeat=1\r\n"
                              "zero_delay=0\r\n"
                              "\r\n"
                              "[my notes]\r\n"
                              "layout=other.hot\r\n"
                              "left_on=0\r\n";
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
    // In the system's code page, as older editors save it, and in UTF-8 without a byte-order
    // mark, as editors save it now: either way the file comes back in its own encoding.
    const auto as_written = [](const std::string& utf8) { return utf8; };
    for (const auto& encode : {std::function<std::string(const std::string&)>(to_code_page),
                               std::function<std::string(const std::string&)>(as_written)}) {
        ScratchFolder folder;
        write_file(folder, L"hotaru.ini", encode(before));
        write_small_layout(folder, L"kana.hot");
        Program program(folder);
        ASSERT_NE(wait_for_main_window(program), nullptr);
        ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
        post_command(program, IDM_SETTINGS);
        HWND dialog = wait_for_dialog(program, L"設定 - ほたる");
        ASSERT_NE(dialog, nullptr);
        press_button(dialog, IDOK);
        ASSERT_TRUE(wait_until_gone(dialog));
        ASSERT_TRUE(settle(program));
        EXPECT_EQ(read_file(folder.path / L"hotaru.ini"), encode(after));
    }
}

} // namespace
} // namespace hotaru::e2e
