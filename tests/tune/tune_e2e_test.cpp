// hotaru-tune end to end under Wine, beside the real resident program: its file button opens the
// file dialog; a scripted typist who holds the thumb key well into the next character types a
// practice passage into the tool, which the default range mistypes; the range changed in the
// settings dialog meanwhile is the one the next analysis reports; the suggested setting, applied,
// makes the resident program type another passage in the same style without a wrong kana into
// this process's field. The resident program's settings dialog, open while the tool applies,
// shows the applied range, and its OK keeps it.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "resources/resource_ids.h"
#include "tests/harness/user_input_win32.h"
#include "tests/tune/tune_session_win32.h"
#include "tune/passages.h"

namespace hotaru::e2e {
namespace {

int settings_number(const ScratchFolder& folder, const wchar_t* key) {
    const std::wstring value = settings_value(folder, key);
    return value.empty() ? -1 : std::stoi(value);
}

// Sets the range in the resident program's settings dialog with the slider's Home key (0), as a
// user would, and closes the dialog with OK; true once the resident program converts with it.
bool set_range_to_zero_in_settings_dialog(const Program& resident) {
    post_command(resident, IDM_SETTINGS);
    const HWND dialog = wait_for_dialog(resident, L"設定 - ほたる");
    if (dialog == nullptr) {
        return false;
    }
    HWND slider = nullptr;
    for (HWND page : children_of_class(dialog, L"#32770")) {
        if (const HWND found = GetDlgItem(page, IDC_RANGE_SLIDER)) {
            slider = found;
        }
    }
    if (slider == nullptr) {
        return false;
    }
    post_key(slider, VK_HOME);
    if (!wait_until([&] { return ask(slider, TBM_GETPOS) == 0; })) {
        return false;
    }
    press_button(dialog, IDOK);
    return wait_until([&] {
        const auto block = read_block();
        return block && block->thumb_shift_range == 0;
    });
}

TEST(TuneTool, TheSuggestedSettingAppliedTypesTheTypistsStyleWithoutAWrongKana) {
    const auto folder = tune_folder();
    Program resident(*folder);
    ASSERT_NE(wait_for_main_window(resident), nullptr);
    ASSERT_TRUE(conversion_on());
    pump_messages_for(1000); // the tray icon settles
    const auto layout = nicola_block();
    HWND dialog = nullptr;

    {
        TuneTool tool(*folder);
        ASSERT_NE(tool.window, nullptr) << "the tool's window did not appear";
        // The file button opens the system's file dialog, whose library the tool loads only
        // then; cancelled, it leaves the passage as it was.
        const std::wstring passage = tool.text(IDC_PASSAGE_TEXT);
        press_button(tool.window, IDC_PASSAGE_FILE);
        HWND file_dialog = nullptr;
        ASSERT_TRUE(wait_until([&] {
            for (HWND window : windows_of(tool.process.dwProcessId, L"#32770")) {
                if (window != tool.window && IsWindowVisible(window)) {
                    file_dialog = window;
                }
            }
            return file_dialog != nullptr;
        })) << "no file dialog";
        press_button(file_dialog, IDCANCEL);
        ASSERT_TRUE(wait_until_gone(file_dialog));
        EXPECT_EQ(tool.text(IDC_PASSAGE_TEXT), passage);
        ASSERT_TRUE(type_and_analyse(tool, *layout, testing_typist::long_hold, 11));
        const std::wstring result = tool.text(IDC_RESULT);
        const std::wstring suggestion = tool.text(IDC_SUGGESTION);
        EXPECT_NE(result.find(
                      L"打ち間違い（分析から除きました）：違うキー 0・抜けたキー 0・余分なキー 0"),
                  std::wstring::npos)
            << utf8(result) << " / " << utf8(tool.text(IDC_RECORDING_STATE)) << " / "
            << utf8(tool.text(IDC_TYPING_FIELD));
        EXPECT_NE(suggestion.find(L"で誤りなし"), std::wstring::npos) << utf8(suggestion);
        EXPECT_NE(result.find(L"今の設定（範囲 50・連続シフトあり）"), std::wstring::npos)
            << utf8(result);
        EXPECT_NE(result.find(L"ほたる64 が今使っている設定です。"), std::wstring::npos)
            << utf8(result);
        // The default range shifts the kana after a held thumb key: the field shows it.
        const Passage practised = passage_of(*layout, tool.text(IDC_PASSAGE_TEXT));
        EXPECT_NE(tool.text(IDC_TYPING_FIELD), kana_of(practised));

        // The user changes the range in the settings dialog; the next analysis of the same
        // recording is at the range now in effect.
        ASSERT_TRUE(set_range_to_zero_in_settings_dialog(resident));
        ASSERT_TRUE(tool.bring_to_front());
        press_button(tool.window, IDC_ANALYSE);
        ASSERT_TRUE(wait_until([&] {
            return tool.text(IDC_RESULT).find(L"範囲 0・") != std::wstring::npos;
        })) << utf8(tool.text(IDC_RESULT));
        const std::wstring at_zero = tool.text(IDC_RESULT);
        EXPECT_NE(at_zero.find(L"今の設定（範囲 0・連続シフトあり）"), std::wstring::npos)
            << utf8(at_zero);
        EXPECT_EQ(at_zero.find(L"打てたかな：" + std::to_wstring(practised.kana.size()) + L" / "),
                  std::wstring::npos)
            << "at range 0 every overlap shifts, so the held thumb mistypes: " << utf8(at_zero);
        EXPECT_TRUE(IsWindowEnabled(tool.control(IDC_APPLY_SUGGESTION)));

        // The resident program's settings dialog is open meanwhile, and shows the applied range.
        post_command(resident, IDM_SETTINGS);
        dialog = wait_for_dialog(resident, L"設定 - ほたる");
        ASSERT_NE(dialog, nullptr);
        press_button(tool.window, IDC_APPLY_SUGGESTION);
        ASSERT_TRUE(wait_until([&] { return settings_number(*folder, L"thumb_shift_range") > 0; }))
            << "the setting was not written: " << utf8(tool.text(IDC_SUGGESTION));
    }
    const int range = settings_number(*folder, L"thumb_shift_range");
    HWND slider = nullptr;
    for (HWND page : children_of_class(dialog, L"#32770")) {
        slider = slider != nullptr ? slider : GetDlgItem(page, IDC_RANGE_SLIDER);
    }
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(wait_until([&] { return ask(slider, TBM_GETPOS) == range; }))
        << "the dialog shows the range in effect";
    // OK in the dialog, unchanged, keeps what the tool wrote.
    const std::string applied = read_file(folder->path / L"hotaru.ini");
    press_button(dialog, IDOK);
    ASSERT_TRUE(wait_until_gone(dialog));
    ASSERT_TRUE(settle(resident));
    EXPECT_EQ(read_file(folder->path / L"hotaru.ini"), applied);
    EXPECT_GE(range, 71) << "the thumb key overlaps the next character for up to 70%";
    EXPECT_EQ(settings_value(*folder, L"layout"), L"layouts\\nicola.hot");
    ASSERT_TRUE(wait_until([&] {
        const auto block = read_block();
        return block && block->thumb_shift_range == range;
    })) << "the resident program did not reload its settings";
    EXPECT_EQ(read_block()->left_continuation, 1);
    EXPECT_EQ(read_block()->right_continuation, 1);

    TextField field;
    ASSERT_TRUE(field_in_front(field));
    const Passage other = passage_of(
        *layout, std::wstring(practice_passages[1].text.begin(), practice_passages[1].text.end()));
    play_typist(testing_typist::type_passage(other, testing_typist::long_hold, 23));
    const std::wstring expected = kana_of(other);
    wait_until([&] { return e2e::window_text(field.edit) == expected; }, std::chrono::seconds(5));
    EXPECT_EQ(utf8(e2e::window_text(field.edit)), utf8(expected));

    post_command(resident, IDM_EXIT);
    wait_for_exit(resident);
}

// Without the resident program, the settings in effect are hotaru.ini's, and the result says so.
TEST(TuneTool, WithoutTheResidentProgramTheAnalysisTakesTheSettingsFile) {
    const auto folder = tune_folder();
    write_settings(*folder, std::string(tune_settings) + "thumb_shift_range=37\r\n"
                                                         "left_continuation=0\r\n"
                                                         "right_continuation=0\r\n");
    TuneTool tool(*folder);
    ASSERT_NE(tool.window, nullptr) << "the tool's window did not appear";
    press_button(tool.window, IDC_ANALYSE);
    ASSERT_TRUE(wait_until([&] { return !tool.text(IDC_SUGGESTION).empty(); }));
    const std::wstring result = tool.text(IDC_RESULT);
    EXPECT_NE(result.find(L"今の設定（範囲 37・連続シフトなし）"), std::wstring::npos)
        << utf8(result);
    EXPECT_NE(result.find(L"ほたる64 が起動していないので、hotaru.ini の設定です。"),
              std::wstring::npos)
        << utf8(result);
}

} // namespace
} // namespace hotaru::e2e
