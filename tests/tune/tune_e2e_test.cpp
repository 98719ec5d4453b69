// hotaru-tune end to end under Wine, beside the real resident program: a scripted typist who
// holds the thumb key well into the next character types a practice passage into the tool,
// which the default range mistypes; the suggested setting, applied, makes the resident program
// type another passage in the same style without a wrong kana into this process's field. The
// resident program's settings dialog, open while the tool applies, shows the applied range, and
// its OK keeps it.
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
        ASSERT_TRUE(type_and_analyse(tool, *layout, testing_typist::long_hold, 11));
        const std::wstring result = tool.text(IDC_RESULT);
        const std::wstring suggestion = tool.text(IDC_SUGGESTION);
        EXPECT_NE(result.find(
                      L"打ち間違い（分析から除きました）：違うキー 0・抜けたキー 0・余分なキー 0"),
                  std::wstring::npos)
            << utf8(result) << " / " << utf8(tool.text(IDC_RECORDING_STATE)) << " / "
            << utf8(tool.text(IDC_TYPING_FIELD));
        EXPECT_NE(suggestion.find(L"で誤りなし"), std::wstring::npos) << utf8(suggestion);
        // The default range shifts the kana after a held thumb key: the field shows it.
        const Passage practised = passage_of(*layout, tool.text(IDC_PASSAGE_TEXT));
        EXPECT_NE(tool.text(IDC_TYPING_FIELD), kana_of(practised));

        // The resident program's settings dialog is open meanwhile, and shows the applied range.
        post_command(resident, IDM_SETTINGS);
        dialog = wait_for_dialog(resident, L"設定 - ほたる");
        ASSERT_NE(dialog, nullptr);
        press_button(tool.window, IDC_APPLY_SUGGESTION);
        ASSERT_TRUE(wait_until([&] {
            return settings_number(*folder, L"thumb_shift_range") != -1;
        })) << "the setting was not written: "
            << utf8(tool.text(IDC_SUGGESTION));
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

} // namespace
} // namespace hotaru::e2e
