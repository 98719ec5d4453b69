// The settings dialog of the real program, driven from outside through its controls: opened from
// the tray, tabs switched with the mouse, boxes ticked, combo items chosen, the slider moved by
// keys, paths typed and browsed, and the block and the settings file read back afterwards.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "block/wide_text.h"
#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"
#include "tests/harness/user_input_win32.h"

namespace hotaru::e2e {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t dialog_caption[] = L"設定 - ほたる";
constexpr wchar_t file_dialog_caption[] = L"配列定義ファイルの読み込み";
constexpr wchar_t loader_caption[] = L"配列定義ファイル読み込みエラー";
constexpr wchar_t missing_layout_text[] = L"配列定義ファイルがありません";

// Layouts whose first key gets one or two codes, so a reload shows in the block.
constexpr std::string_view one_code_layout = "[シフト無し]\r\nう,し\r\n";
constexpr std::string_view two_code_layout = "[シフト無し]\r\nうう,し\r\n";
constexpr std::uint8_t first_key_scan_code = 0x02;

const std::array<const wchar_t*, 7> key_names{
    L"エスケープ", L"タブ", L"無変換", L"スペース", L"変換", L"エンター", L"バックスペース"};

// The option boxes in block order: left/right continuation, left/right on, left/right repeat.
constexpr std::array<int, 6> option_ids{IDC_LEFT_CONTINUATION, IDC_RIGHT_CONTINUATION,
                                        IDC_LEFT_ON,           IDC_RIGHT_ON,
                                        IDC_LEFT_REPEAT,       IDC_RIGHT_REPEAT};
constexpr std::array<const wchar_t*, 6> option_keys{L"left_continuation", L"right_continuation",
                                                    L"left_on",           L"right_on",
                                                    L"left_repeat",       L"right_repeat"};

std::array<int, 6> option_fields(const LayoutBlock& block) {
    return {block.left_continuation, block.right_continuation, block.left_on,
            block.right_on,          block.left_repeat,        block.right_repeat};
}

// A program in its scratch folder with hotaru.ini and kana.hot written, running once started.
struct Session {
    ScratchFolder folder;
    std::optional<Program> program;

    explicit Session(std::string_view settings) {
        write_settings(folder, settings);
        write_file(folder, L"kana.hot", one_code_layout);
    }
    // False when the program did not come up; true once it has set the hook state at start-up.
    bool start() {
        program.emplace(folder);
        return wait_for_main_window(*program) != nullptr &&
               wait_until([&] { return !hook_calls(folder).empty(); });
    }
};

// The open settings dialog and its parts, found through the controls each page holds.
struct SettingsDialog {
    HWND window = nullptr;
    HWND tab = nullptr;
    HWND layout_page = nullptr;
    HWND thumb_shift_page = nullptr;

    HWND layout(int id) const { return GetDlgItem(layout_page, id); }
    HWND thumb_shift(int id) const { return GetDlgItem(thumb_shift_page, id); }
    HWND option_box(std::size_t n) const { return thumb_shift(option_ids[n]); }
};

SettingsDialog find_settings_dialog(const Program& program) {
    SettingsDialog dialog;
    dialog.window = wait_for_dialog(program, dialog_caption);
    if (dialog.window == nullptr) {
        return dialog;
    }
    dialog.tab = GetDlgItem(dialog.window, IDC_SETTINGS_TAB);
    for (HWND page : children_of_class(dialog.window, L"#32770")) {
        if (GetDlgItem(page, IDC_LAYOUT_EDIT) != nullptr) {
            dialog.layout_page = page;
        }
        if (GetDlgItem(page, IDC_LEFT_KEY) != nullptr) {
            dialog.thumb_shift_page = page;
        }
    }
    return dialog;
}

bool complete(const SettingsDialog& dialog) {
    return dialog.window != nullptr && dialog.tab != nullptr && dialog.layout_page != nullptr &&
           dialog.thumb_shift_page != nullptr;
}

// The double-click as the tray delivers it: the button-down of the first click comes first.
SettingsDialog open_by_double_click(const Program& program) {
    post_tray_notification(program, WM_LBUTTONDOWN);
    post_tray_notification(program, WM_LBUTTONDBLCLK);
    return find_settings_dialog(program);
}

SettingsDialog open_by_menu(const Program& program) {
    post_command(program, IDM_SETTINGS);
    return find_settings_dialog(program);
}

int checked(HWND box) {
    return ask(box, BM_GETCHECK) == BST_CHECKED ? 1 : 0;
}
int selection(HWND combo) {
    return static_cast<int>(ask(combo, CB_GETCURSEL));
}
int slider_position(HWND slider) {
    return static_cast<int>(ask(slider, TBM_GETPOS));
}

void click_box(HWND box) {
    PostMessageW(box, BM_CLICK, 0, 0);
}

// Replaces an edit field's text by typing, as a user who selected all of it first.
void type_over(HWND edit, std::wstring_view text) {
    ask(edit, EM_SETSEL, 0, -1);
    type_text(edit, text);
}

std::unique_ptr<LayoutBlock> block_now() {
    auto block = read_block();
    if (block == nullptr) {
        ADD_FAILURE() << "no section of the block's name";
        block = std::make_unique<LayoutBlock>();
    }
    return block;
}

std::uint32_t first_key_codes(const LayoutBlock& block) {
    return cell(block, 0, 0, block.scan_to_key[first_key_scan_code]).count;
}

bool closes(HWND window) {
    return wait_until_gone(window);
}

// Presses 適用 and returns once Apply has run: the command sent, not posted, comes back when it
// has been handled. Only for an Apply that shows no message.
bool apply(const SettingsDialog& dialog) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(dialog.window, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(dialog.window, IDC_APPLY)),
                               SMTO_NORMAL, 10000, &result) != 0;
}

std::string settings_text(std::string_view layout, std::string_view options) {
    return "[parameter]\r\nlayout=" + std::string(layout) + "\r\n" + std::string(options);
}

TEST(SettingsDialogEndToEnd, OpensOnTheLayoutTabAndClicksOnTheTabStripSwitchPages) {
    Session session(settings_text("kana.hot", ""));
    ASSERT_TRUE(session.start());
    const SettingsDialog dialog = open_by_double_click(*session.program);
    ASSERT_TRUE(complete(dialog));

    EXPECT_EQ(ask(dialog.tab, TCM_GETITEMCOUNT), 2);
    EXPECT_EQ(tab_label(dialog.tab, 0), L"配列");
    EXPECT_EQ(tab_label(dialog.tab, 1), L"親指シフト");
    EXPECT_LT(tab_screen_rect(dialog.tab, 0).left, tab_screen_rect(dialog.tab, 1).left)
        << "配列 stands left of 親指シフト";
    EXPECT_EQ(ask(dialog.tab, TCM_GETCURSEL), 0);
    EXPECT_TRUE(IsWindowVisible(dialog.layout_page));
    EXPECT_FALSE(IsWindowVisible(dialog.thumb_shift_page));

    // Both pages cover the tab control's display area, below the tab strip.
    RECT tab_area{};
    GetWindowRect(dialog.tab, &tab_area);
    const RECT strip = tab_screen_rect(dialog.tab, 0);
    for (HWND page : {dialog.layout_page, dialog.thumb_shift_page}) {
        RECT area{};
        GetWindowRect(page, &area);
        EXPECT_GE(area.left, tab_area.left);
        EXPECT_GE(area.top, strip.bottom);
        EXPECT_LE(area.right, tab_area.right);
        EXPECT_LE(area.bottom, tab_area.bottom);
    }

    const struct {
        int tab;
        HWND shown;
        HWND hidden;
    } clicks[] = {
        {1, dialog.thumb_shift_page, dialog.layout_page},
        {0, dialog.layout_page, dialog.thumb_shift_page},
        {1, dialog.thumb_shift_page, dialog.layout_page},
    };
    for (const auto& click : clicks) {
        click_tab(dialog.tab, click.tab);
        EXPECT_TRUE(wait_until([&] {
            return IsWindowVisible(click.shown) && !IsWindowVisible(click.hidden);
        })) << "after a click on tab "
            << click.tab << " only its page shows";
        EXPECT_EQ(ask(dialog.tab, TCM_GETCURSEL), click.tab);
    }

    press_button(dialog.window, IDCANCEL);
    EXPECT_TRUE(closes(dialog.window));
}

TEST(SettingsDialogEndToEnd, ShowsTheBlockValuesAndASecondRequestOpensNoSecondDialog) {
    Session session(settings_text("kana.hot", "key_repeat=0\r\nalphabet_kana=1\r\n"
                                              "left_thumb_shift=2\r\nright_thumb_shift=4\r\n"
                                              "left_continuation=0\r\nright_continuation=1\r\n"
                                              "left_on=1\r\nright_on=0\r\n"
                                              "left_repeat=0\r\nright_repeat=1\r\n"
                                              "thumb_shift_range=50\r\n"));
    ASSERT_TRUE(session.start());
    const SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));

    EXPECT_EQ(window_text(dialog.layout(IDC_LAYOUT_EDIT)), L"kana.hot");
    EXPECT_EQ(checked(dialog.layout(IDC_KEY_REPEAT)), 0);
    EXPECT_EQ(checked(dialog.layout(IDC_ALPHABET_KANA)), 1);

    for (int id : {IDC_LEFT_KEY, IDC_RIGHT_KEY}) {
        const HWND combo = dialog.thumb_shift(id);
        ASSERT_EQ(ask(combo, CB_GETCOUNT), 7) << "combo box " << id;
        for (int n = 0; n < 7; ++n) {
            EXPECT_EQ(combo_item_text(combo, n), key_names[n])
                << "item " << n << " of combo box " << id << ", whatever the sort style";
        }
    }
    EXPECT_EQ(selection(dialog.thumb_shift(IDC_LEFT_KEY)), 2);
    EXPECT_EQ(window_text(dialog.thumb_shift(IDC_LEFT_KEY)), L"無変換");
    EXPECT_EQ(selection(dialog.thumb_shift(IDC_RIGHT_KEY)), 4);
    EXPECT_EQ(window_text(dialog.thumb_shift(IDC_RIGHT_KEY)), L"変換");

    const std::array<int, 6> expected_options{0, 1, 1, 0, 0, 1};
    for (std::size_t n = 0; n < option_ids.size(); ++n) {
        EXPECT_EQ(checked(dialog.option_box(n)), expected_options[n]) << "box " << option_ids[n];
    }
    const HWND slider = dialog.thumb_shift(IDC_RANGE_SLIDER);
    EXPECT_EQ(slider_position(slider), 50);
    EXPECT_EQ(ask(slider, TBM_GETRANGEMIN), 0);
    EXPECT_EQ(ask(slider, TBM_GETRANGEMAX), 100);
    EXPECT_EQ(ask(slider, TBM_GETPAGESIZE), 1);
    EXPECT_EQ(ask(slider, TBM_GETNUMTICS), 11) << "a tick every 10 positions, 0 to 100";
    EXPECT_EQ(window_text(dialog.thumb_shift(IDC_RANGE_LABEL)), L"50");

    // Asking again, by the menu and by a double-click, leaves the one dialog open and the hook
    // state alone. Two pauses posted behind the requests show when they have been handled.
    std::vector<HookCall> expected_calls = hook_calls(session.folder);
    post_command(*session.program, IDM_SETTINGS);
    post_tray_notification(*session.program, WM_LBUTTONDBLCLK);
    post_command(*session.program, IDM_PAUSE);
    post_command(*session.program, IDM_PAUSE);
    expected_calls.insert(expected_calls.end(), {{0, 0}, {1, 1}});
    ASSERT_TRUE(
        wait_until([&] { return hook_calls(session.folder).size() == expected_calls.size(); }));
    int open_dialogs = 0;
    for (HWND window : windows_of(session.program->process_id, L"#32770")) {
        open_dialogs += window_text(window) == dialog_caption ? 1 : 0;
    }
    EXPECT_EQ(open_dialogs, 1);
    EXPECT_TRUE(IsWindow(dialog.window));
    EXPECT_EQ(hook_calls(session.folder), expected_calls);

    press_button(dialog.window, IDCANCEL);
    EXPECT_TRUE(closes(dialog.window));
}

TEST(SettingsDialogEndToEnd, ApplyCopiesTheControlsEachTimeAndCancelKeepsWhatApplyWrote) {
    Session session(settings_text("kana.hot", ""));
    ASSERT_TRUE(session.start());
    // Paused before opening: closing the dialog switches conversion on again.
    post_command(*session.program, IDM_PAUSE);
    ASSERT_TRUE(wait_until([] { return block_now()->hook_enabled == 0; }));
    const SettingsDialog dialog = open_by_double_click(*session.program);
    ASSERT_TRUE(complete(dialog));

    click_box(dialog.layout(IDC_KEY_REPEAT));    // 1 -> 0
    click_box(dialog.layout(IDC_ALPHABET_KANA)); // 0 -> 1
    click_tab(dialog.tab, 1);
    ASSERT_TRUE(wait_until([&] { return IsWindowVisible(dialog.thumb_shift_page) != FALSE; }));
    // Every option starts ticked; all but the right 単独打鍵 are unticked.
    for (std::size_t n : {0, 1, 2, 4, 5}) {
        click_box(dialog.option_box(n));
    }
    click_box(dialog.thumb_shift(IDC_ZERO_DELAY)); // 0 -> 1
    // The Down key in the left combo box's field chooses the next key: 無変換 -> スペース.
    const HWND left_key = dialog.thumb_shift(IDC_LEFT_KEY);
    post_key(find_descendant(left_key, L"Edit"), VK_DOWN);
    EXPECT_TRUE(wait_until([&] { return selection(left_key) == 3; }));
    EXPECT_EQ(window_text(left_key), L"スペース");
    const HWND slider = dialog.thumb_shift(IDC_RANGE_SLIDER);
    const HWND label = dialog.thumb_shift(IDC_RANGE_LABEL);
    const struct {
        UINT key;
        int position;
    } moves[] = {{VK_NEXT, 51}, {VK_PRIOR, 50}, {VK_PRIOR, 49}};
    for (const auto& move : moves) {
        post_key(slider, move.key);
        EXPECT_TRUE(wait_until([&] {
            return slider_position(slider) == move.position &&
                   window_text(label) == std::to_wstring(move.position);
        })) << "one key press moves to "
            << move.position << " and the label follows";
    }
    ASSERT_TRUE(wait_until([&] { return checked(dialog.option_box(5)) == 0; }));

    ASSERT_TRUE(apply(dialog));
    auto block = block_now();
    EXPECT_EQ(layout_of(*block), u"kana.hot");
    EXPECT_EQ(first_key_codes(*block), 1u);
    EXPECT_EQ(block->key_repeat, 0);
    EXPECT_EQ(block->alphabet_kana, 1);
    EXPECT_EQ(block->left_thumb_shift, 3);
    EXPECT_EQ(block->right_thumb_shift, 3);
    EXPECT_EQ(option_fields(*block), (std::array<int, 6>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(block->thumb_shift_range, 49);
    EXPECT_EQ(block->zero_delay, 1);
    // The keys of the untouched controls stay missing: the file means their defaults.
    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } saved[] = {
        {L"layout", L"kana.hot"},      {L"key_repeat", L"0"},       {L"alphabet_kana", L"1"},
        {L"left_thumb_shift", L"3"},   {L"right_thumb_shift", L""}, {L"left_continuation", L"0"},
        {L"right_continuation", L"0"}, {L"left_on", L"0"},          {L"right_on", L""},
        {L"left_repeat", L"0"},        {L"right_repeat", L"0"},     {L"thumb_shift_range", L"49"},
        {L"zero_delay", L"1"}};
    for (const auto& entry : saved) {
        EXPECT_EQ(settings_value(session.folder, entry.key), entry.value) << entry.key;
    }

    // A second Apply loads the layout file again; with no value changed, the file stays as it is.
    const std::string saved_file = read_file(session.folder.path / L"hotaru.ini");
    write_file(session.folder, L"kana.hot", two_code_layout);
    ASSERT_TRUE(apply(dialog));
    EXPECT_EQ(first_key_codes(*block_now()), 2u);
    EXPECT_EQ(read_file(session.folder.path / L"hotaru.ini"), saved_file);
    EXPECT_TRUE(IsWindow(dialog.window)) << "Apply leaves the dialog open";
    EXPECT_EQ(window_text(dialog.layout(IDC_LAYOUT_EDIT)), L"kana.hot");
    EXPECT_EQ(selection(dialog.thumb_shift(IDC_LEFT_KEY)), 3);
    EXPECT_EQ(slider_position(slider), 49);
    EXPECT_EQ(checked(dialog.option_box(3)), 1);

    // Changed again, then cancelled: the block and the file keep what Apply wrote.
    click_box(dialog.option_box(0));
    ASSERT_TRUE(wait_until([&] { return checked(dialog.option_box(0)) == 1; }));
    press_button(dialog.window, IDCANCEL);
    ASSERT_TRUE(closes(dialog.window));
    EXPECT_TRUE(wait_until([] { return block_now()->hook_enabled == 1; }))
        << "closed with a layout loaded: conversion on";
    EXPECT_EQ(block_now()->left_continuation, 0);
    EXPECT_EQ(settings_value(session.folder, L"left_continuation"), L"0");
}

// A mistyped layout path, through OK and through 適用: the message names the file that could not
// be loaded; the tables, the block's path and the file's path stay those of the layout in
// effect, conversion stays on, and the dialog shows that path again. The other settings apply.
TEST(SettingsDialogEndToEnd, AMistypedLayoutPathKeepsTheLoadedOne) {
    for (const int button : {IDOK, IDC_APPLY}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "適用");
        Session session(settings_text("kana.hot", ""));
        ASSERT_TRUE(session.start());
        SettingsDialog dialog = open_by_menu(*session.program);
        ASSERT_TRUE(complete(dialog));

        const HWND edit = dialog.layout(IDC_LAYOUT_EDIT);
        type_over(edit, L"kana2.hot");
        ASSERT_TRUE(wait_until([&] { return window_text(edit) == L"kana2.hot"; }));
        click_box(dialog.option_box(0));             // left 連続シフト 1 -> 0
        click_box(dialog.layout(IDC_ALPHABET_KANA)); // 0 -> 1
        ASSERT_TRUE(wait_until([&] { return checked(dialog.option_box(0)) == 0; }));
        press_button(dialog.window, button);

        const HWND box = wait_for_dialog(*session.program, loader_caption);
        ASSERT_NE(box, nullptr) << "the loader's message";
        EXPECT_EQ(message_box_text(box), std::wstring(missing_layout_text) + L"\n" +
                                             (session.folder.path / L"kana2.hot").wstring());
        EXPECT_EQ(GetWindow(box, GW_OWNER), dialog.window);
        press_button(box, IDOK);
        if (button == IDOK) {
            ASSERT_TRUE(closes(dialog.window)) << "the dialog closes after the message";
            ASSERT_TRUE(wait_until([&] { return hook_calls(session.folder).size() == 2; }));
            EXPECT_EQ(hook_calls(session.folder).back(), (HookCall{1, 1}))
                << "the layout in effect: conversion on";
            dialog = open_by_menu(*session.program);
            ASSERT_TRUE(complete(dialog));
        } else {
            ASSERT_TRUE(wait_until_gone(box));
        }
        EXPECT_EQ(window_text(dialog.layout(IDC_LAYOUT_EDIT)), L"kana.hot");

        const auto block = block_now();
        EXPECT_EQ(layout_of(*block), u"kana.hot");
        EXPECT_EQ(first_key_codes(*block), 1u) << "the tables stay";
        EXPECT_EQ(block->left_continuation, 0);
        EXPECT_EQ(block->alphabet_kana, 1);
        EXPECT_EQ(settings_value(session.folder, L"layout"), L"kana.hot");
        EXPECT_EQ(settings_value(session.folder, L"left_continuation"), L"0");
        EXPECT_EQ(settings_value(session.folder, L"alphabet_kana"), L"1");
        press_button(dialog.window, IDCANCEL);
        ASSERT_TRUE(closes(dialog.window));
    }
}

// A start with the layout file missing: nothing is loaded, but the dialog shows the configured
// path so the user can mend it, and an OK with it unchanged keeps it in the file.
TEST(SettingsDialogEndToEnd, AStartWithTheLayoutMissingKeepsItsPath) {
    Session session(settings_text("layouts\\kana.hot", "right_on=0\r\n"));
    session.program.emplace(session.folder);
    ASSERT_NE(wait_for_main_window(*session.program), nullptr);
    HWND box = wait_for_dialog(*session.program, loader_caption);
    ASSERT_NE(box, nullptr);
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until([&] { return !hook_calls(session.folder).empty(); }));
    EXPECT_EQ(layout_of(*block_now()), u"");

    SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    EXPECT_EQ(window_text(dialog.layout(IDC_LAYOUT_EDIT)), L"layouts\\kana.hot");
    press_button(dialog.window, IDOK);
    box = wait_for_dialog(*session.program, loader_caption);
    ASSERT_NE(box, nullptr);
    press_button(box, IDOK);
    ASSERT_TRUE(closes(dialog.window));
    EXPECT_EQ(settings_value(session.folder, L"layout"), L"layouts\\kana.hot");
    EXPECT_EQ(settings_value(session.folder, L"right_on"), L"0");
    EXPECT_EQ(block_now()->hook_enabled, 0) << "still nothing loaded: conversion off";

    // Mended: the file is put where the path says, and OK loads it.
    fs::create_directory(session.folder.path / L"layouts");
    fs::copy_file(session.folder.path / L"kana.hot", session.folder.path / L"layouts/kana.hot");
    dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    press_button(dialog.window, IDOK);
    ASSERT_TRUE(closes(dialog.window));
    ASSERT_TRUE(wait_until([] { return block_now()->hook_enabled == 1; }));
    EXPECT_EQ(layout_of(*block_now()), u"layouts\\kana.hot");
}

// Another program writes a path with line ends and values no control offers into the block: an
// OK without a change saves none of them, and a control the user changes saves only its value.
TEST(SettingsDialogEndToEnd, OkAfterAForeignWriteSavesOnlyWhatTheUserChanged) {
    const std::string settings = settings_text("kana.hot", "thumb_shift_range=40\r\n");
    Session session(settings);
    ASSERT_TRUE(session.start());
    {
        HANDLE section = OpenFileMappingW(FILE_MAP_WRITE, FALSE, as_wide(section_name));
        ASSERT_NE(section, nullptr);
        auto* block = static_cast<LayoutBlock*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(block, nullptr);
        const std::u16string path = u"x.hot\r\n[parameter]\r\nkey_repeat=0";
        path.copy(block->layout, path.size());
        block->layout[path.size()] = 0;
        block->key_repeat = 66;
        block->left_on = 7;
        block->left_thumb_shift = -338813084;
        block->thumb_shift_range = 1000000;
        UnmapViewOfFile(block);
        CloseHandle(section);
    }
    SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    EXPECT_EQ(window_text(dialog.layout(IDC_LAYOUT_EDIT)), L"kana.hot");
    press_button(dialog.window, IDOK);
    ASSERT_TRUE(closes(dialog.window));
    EXPECT_EQ(read_file(session.folder.path / L"hotaru.ini"), settings);

    dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    post_key(dialog.thumb_shift(IDC_RANGE_SLIDER), VK_PRIOR); // the thumb at 100 moves to 99
    ASSERT_TRUE(
        wait_until([&] { return slider_position(dialog.thumb_shift(IDC_RANGE_SLIDER)) == 99; }));
    press_button(dialog.window, IDOK);
    ASSERT_TRUE(closes(dialog.window));
    EXPECT_EQ(read_file(session.folder.path / L"hotaru.ini"),
              settings_text("kana.hot", "thumb_shift_range=99\r\n"));
}

// A settings file that could not be read at start: the program runs with the defaults, and a
// save afterwards writes only what the user changed, so the settings the file holds stay.
TEST(SettingsDialogEndToEnd, ASaveAfterAnUnreadableSettingsFileKeepsWhatItHolds) {
    Session session(settings_text("kana.hot", "key_repeat=0\r\n"));
    const fs::path ini = session.folder.path / L"hotaru.ini";
    HANDLE held =
        CreateFileW(ini.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    session.program.emplace(session.folder);
    ASSERT_NE(wait_for_main_window(*session.program), nullptr);
    HWND box = wait_for_dialog(*session.program, L"ほたる64");
    ASSERT_NE(box, nullptr) << "the settings file's message";
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until_gone(box));
    CloseHandle(held);
    ASSERT_TRUE(wait_until([&] { return !hook_calls(session.folder).empty(); }));

    const SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    EXPECT_EQ(checked(dialog.layout(IDC_KEY_REPEAT)), 1) << "the default in effect";
    const HWND edit = dialog.layout(IDC_LAYOUT_EDIT);
    type_over(edit, L"kana.hot");
    click_box(dialog.layout(IDC_ALPHABET_KANA)); // 0 -> 1
    ASSERT_TRUE(wait_until([&] {
        return window_text(edit) == L"kana.hot" && checked(dialog.layout(IDC_ALPHABET_KANA)) == 1;
    }));
    press_button(dialog.window, IDOK);
    ASSERT_TRUE(closes(dialog.window));
    ASSERT_TRUE(wait_until([] { return block_now()->hook_enabled == 1; }));
    EXPECT_EQ(read_file(ini), settings_text("kana.hot", "key_repeat=0\r\nalphabet_kana=1\r\n"));
}

TEST(SettingsDialogEndToEnd, ReopeningShowsTheBlockAsATrayReloadLeftIt) {
    Session session(settings_text("kana.hot", "left_thumb_shift=2\r\n"));
    ASSERT_TRUE(session.start());
    SettingsDialog dialog = open_by_double_click(*session.program);
    ASSERT_TRUE(complete(dialog));
    EXPECT_EQ(selection(dialog.thumb_shift(IDC_LEFT_KEY)), 2);
    press_button(dialog.window, IDCANCEL);
    ASSERT_TRUE(closes(dialog.window));

    write_file(session.folder, L"layouts\\other.hot", one_code_layout);
    write_settings(session.folder, settings_text("layouts\\other.hot",
                                                 "key_repeat=0\r\nalphabet_kana=1\r\n"
                                                 "left_thumb_shift=5\r\nright_thumb_shift=0\r\n"
                                                 "right_repeat=0\r\nthumb_shift_range=20\r\n"));
    post_command(*session.program, IDM_RELOAD);
    ASSERT_TRUE(wait_until([] { return layout_of(*block_now()) == u"layouts\\other.hot"; }));

    dialog = open_by_double_click(*session.program);
    ASSERT_TRUE(complete(dialog));
    EXPECT_EQ(window_text(dialog.layout(IDC_LAYOUT_EDIT)), L"layouts\\other.hot");
    EXPECT_EQ(checked(dialog.layout(IDC_KEY_REPEAT)), 0);
    EXPECT_EQ(checked(dialog.layout(IDC_ALPHABET_KANA)), 1);
    EXPECT_EQ(selection(dialog.thumb_shift(IDC_LEFT_KEY)), 5);
    EXPECT_EQ(selection(dialog.thumb_shift(IDC_RIGHT_KEY)), 0);
    EXPECT_EQ(checked(dialog.option_box(5)), 0);
    EXPECT_EQ(checked(dialog.option_box(4)), 1);
    EXPECT_EQ(slider_position(dialog.thumb_shift(IDC_RANGE_SLIDER)), 20);
    EXPECT_EQ(window_text(dialog.thumb_shift(IDC_RANGE_LABEL)), L"20");
    press_button(dialog.window, IDCANCEL);
    EXPECT_TRUE(closes(dialog.window));
}

// While the dialog is open, the settings in effect change: another program saves the file and
// has it reloaded (as hotaru-tune does), and the pause key pauses conversion. Every control the
// user has not touched shows the new value; OK saves only the touched one and keeps the pause.
TEST(SettingsDialogEndToEnd, ChangesInEffectWhileOpenShowAndOkSavesOnlyTheTouchedControl) {
    Session session(settings_text("kana.hot", "left_continuation=0\r\nthumb_shift_range=50\r\n"));
    ASSERT_TRUE(session.start());
    const SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    click_box(dialog.layout(IDC_KEY_REPEAT)); // 1 -> 0
    ASSERT_TRUE(wait_until([&] { return checked(dialog.layout(IDC_KEY_REPEAT)) == 0; }));

    write_settings(session.folder,
                   settings_text("kana.hot", "left_continuation=1\r\nthumb_shift_range=70\r\n"
                                             "key_repeat=1\r\nright_on=0\r\n"));
    post_command(*session.program, IDM_RELOAD);
    const HWND slider = dialog.thumb_shift(IDC_RANGE_SLIDER);
    EXPECT_TRUE(wait_until([&] {
        return slider_position(slider) == 70 &&
               window_text(dialog.thumb_shift(IDC_RANGE_LABEL)) == L"70" &&
               checked(dialog.option_box(0)) == 1 && checked(dialog.option_box(3)) == 0;
    })) << "the untouched controls show the values reloaded";
    EXPECT_EQ(checked(dialog.layout(IDC_KEY_REPEAT)), 0) << "the touched box keeps the user's";
    post_command(*session.program, IDM_PAUSE);
    ASSERT_TRUE(wait_until([] { return block_now()->hook_enabled == 0; }));

    press_button(dialog.window, IDOK);
    ASSERT_TRUE(closes(dialog.window));
    ASSERT_TRUE(settle(*session.program));
    EXPECT_EQ(read_file(session.folder.path / L"hotaru.ini"),
              settings_text("kana.hot", "left_continuation=1\r\nthumb_shift_range=70\r\n"
                                        "key_repeat=0\r\nright_on=0\r\n"));
    const auto block = block_now();
    EXPECT_EQ(block->thumb_shift_range, 70);
    EXPECT_EQ(block->left_continuation, 1);
    EXPECT_EQ(block->key_repeat, 0);
    EXPECT_EQ(block->hook_enabled, 0) << "paused while the dialog was open: still paused";
}

// A folder beside the scratch folder, removed again with everything in it.
struct SiblingFolder {
    fs::path path;
    explicit SiblingFolder(fs::path folder) : path(std::move(folder)) {
        fs::create_directories(path);
    }
    ~SiblingFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

// Presses "...", types the path into the file dialog's file-name field and presses Enter (or
// cancels when `path` is empty); true when the file dialog came and went.
bool browse(const Program& program, const SettingsDialog& dialog, const std::wstring& path) {
    press_button(dialog.layout_page, IDC_BROWSE);
    const HWND file_dialog = wait_for_dialog(program, file_dialog_caption);
    if (file_dialog == nullptr) {
        ADD_FAILURE() << "no file dialog";
        return false;
    }
    if (path.empty()) {
        press_button(file_dialog, IDCANCEL);
        return closes(file_dialog);
    }
    const HWND file_name = find_descendant(file_dialog, L"Edit");
    if (file_name == nullptr) {
        ADD_FAILURE() << "no file-name field in the file dialog";
        return false;
    }
    type_over(file_name, path);
    if (!wait_until([&] { return window_text(file_name) == path; })) {
        ADD_FAILURE() << "the file-name field did not take the typed path";
    }
    post_key(file_name, VK_RETURN);
    return closes(file_dialog);
}

TEST(SettingsDialogEndToEnd, BrowseShortensFilesInAndBelowTheProgramFolderOnly) {
    Session session(settings_text("kana.hot", ""));
    const fs::path program_folder = session.folder.path;
    // A sibling whose name starts with the program folder's name, and the folder above.
    const SiblingFolder sibling(program_folder.wstring() + L"2");
    const SiblingFolder above(program_folder.parent_path() /
                              (program_folder.filename().wstring() + L"-above"));
    write_file(session.folder, L"top.hot", one_code_layout);
    write_file(session.folder, L"layouts\\below.hot", one_code_layout);
    write_file(session.folder, sibling.path / L"near.hot", one_code_layout);
    write_file(session.folder, above.path / L"far.hot", one_code_layout);
    ASSERT_TRUE(session.start());
    const SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    const HWND edit = dialog.layout(IDC_LAYOUT_EDIT);

    const struct {
        const char* rule;
        std::wstring chosen;
        std::wstring shown;
    } cases[] = {
        {"a file in the program folder", (program_folder / L"top.hot").wstring(), L"top.hot"},
        {"a file below it", (program_folder / L"layouts" / L"below.hot").wstring(),
         L"layouts\\below.hot"},
        {"a sibling folder starting with the same letters", (sibling.path / L"near.hot").wstring(),
         (sibling.path / L"near.hot").wstring()},
        {"a file outside", (above.path / L"far.hot").wstring(),
         (above.path / L"far.hot").wstring()},
        {"cancelled: the field keeps its text", L"", (above.path / L"far.hot").wstring()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(browse(*session.program, dialog, c.chosen)) << c.rule;
        EXPECT_TRUE(wait_until([&] { return window_text(edit) == c.shown; }))
            << c.rule << ": the field shows " << window_text(edit).size() << " characters";
    }
    // Browsing changes only the field; Apply then loads the chosen file.
    EXPECT_EQ(layout_of(*block_now()), u"kana.hot");
    ASSERT_TRUE(apply(dialog));
    EXPECT_EQ(layout_of(*block_now()), to_utf16((above.path / L"far.hot").wstring()));
    press_button(dialog.window, IDCANCEL);
    EXPECT_TRUE(closes(dialog.window));
}

// A combo box the user typed into has no selection: Apply stores the key it showed, or the
// default when that indexes no key. A box left untouched stores nothing, whatever it shows.
TEST(SettingsDialogEndToEnd, ApplyWithoutAComboSelectionKeepsTheShownKeyOrItsDefault) {
    // A block index outside 0..6 shows no selection; typing into a combo box's field clears it.
    const struct {
        const char* rule;
        const char* settings;
        bool type_into_left;
        bool type_into_right;
        int left;
        int right;
    } cases[] = {
        {"left 9 untouched, right 4 typed over", "left_thumb_shift=9\r\nright_thumb_shift=4\r\n",
         false, true, 9, 4},
        {"left 6 typed over, right -1 untouched", "left_thumb_shift=6\r\nright_thumb_shift=-1\r\n",
         true, false, 6, -1},
        {"left 9 typed over, right 4 untouched", "left_thumb_shift=9\r\nright_thumb_shift=4\r\n",
         true, false, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        Session session(settings_text("kana.hot", c.settings));
        ASSERT_TRUE(session.start());
        const SettingsDialog dialog = open_by_menu(*session.program);
        ASSERT_TRUE(complete(dialog));
        const std::pair<HWND, bool> combos[] = {
            {dialog.thumb_shift(IDC_LEFT_KEY), c.type_into_left},
            {dialog.thumb_shift(IDC_RIGHT_KEY), c.type_into_right}};
        for (const auto& [combo, type_into] : combos) {
            if (type_into) {
                const HWND field = find_descendant(combo, L"Edit");
                ASSERT_NE(field, nullptr);
                type_over(field, L"かな");
                ASSERT_TRUE(wait_until([&] { return window_text(field) == L"かな"; }));
            }
        }
        ASSERT_TRUE(apply(dialog));
        const auto block = block_now();
        EXPECT_EQ(block->left_thumb_shift, c.left);
        EXPECT_EQ(block->right_thumb_shift, c.right);
        EXPECT_EQ(settings_value(session.folder, L"left_thumb_shift"), std::to_wstring(c.left));
        EXPECT_EQ(settings_value(session.folder, L"right_thumb_shift"), std::to_wstring(c.right));
        press_button(dialog.window, IDCANCEL);
        EXPECT_TRUE(closes(dialog.window));
    }
}

// A stored range beyond the slider stays in effect and in the file until the user moves the
// slider; then the slider's position is stored.
TEST(SettingsDialogEndToEnd, ARangeBeyondTheSliderStaysUntilTheSliderMoves) {
    Session session(settings_text("kana.hot", "thumb_shift_range=250\r\n"));
    ASSERT_TRUE(session.start());
    const SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    const HWND slider = dialog.thumb_shift(IDC_RANGE_SLIDER);
    EXPECT_EQ(slider_position(slider), 100);
    EXPECT_EQ(window_text(dialog.thumb_shift(IDC_RANGE_LABEL)), L"250");
    ASSERT_TRUE(apply(dialog));
    EXPECT_EQ(block_now()->thumb_shift_range, 250);
    EXPECT_EQ(settings_value(session.folder, L"thumb_shift_range"), L"250");
    post_key(slider, VK_PRIOR);
    ASSERT_TRUE(wait_until([&] { return slider_position(slider) == 99; }));
    ASSERT_TRUE(apply(dialog));
    EXPECT_EQ(block_now()->thumb_shift_range, 99);
    EXPECT_EQ(settings_value(session.folder, L"thumb_shift_range"), L"99");
    press_button(dialog.window, IDCANCEL);
    EXPECT_TRUE(closes(dialog.window));
}

TEST(SettingsDialogEndToEnd, ExitChosenWhileTheDialogIsOpenEndsTheProgramCleanly) {
    Session session(settings_text("kana.hot", ""));
    ASSERT_TRUE(session.start());
    const SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    post_command(*session.program, IDM_EXIT);
    EXPECT_EQ(wait_for_exit(*session.program), std::optional<DWORD>(0));
    // The dialog's return finds the block released: it must not set the hook state again.
    const std::vector<HookCall> calls = hook_calls(session.folder);
    ASSERT_EQ(calls.size(), 2u) << "start-up's call, the destruction's, and nothing after";
    EXPECT_EQ(calls[0].argument, 1);
    EXPECT_EQ(calls[1].argument, 0);
}

// Apply has loaded, copied the controls and saved before its message comes, so an exit chosen
// while the message waits ends the program at once, message and dialog with it.
TEST(SettingsDialogEndToEnd, ExitChosenWhileApplysMessageWaitsEndsTheProgramAtOnce) {
    Session session(settings_text("kana.hot", "left_on=0\r\n"));
    ASSERT_TRUE(session.start());
    const SettingsDialog dialog = open_by_menu(*session.program);
    ASSERT_TRUE(complete(dialog));
    const HWND edit = dialog.layout(IDC_LAYOUT_EDIT);
    type_over(edit, L"missing.hot");
    ASSERT_TRUE(wait_until([&] { return window_text(edit) == L"missing.hot"; }));
    press_button(dialog.window, IDC_APPLY);
    const HWND box = wait_for_dialog(*session.program, loader_caption);
    ASSERT_NE(box, nullptr) << "the loader's message";
    EXPECT_EQ(settings_value(session.folder, L"layout"), L"kana.hot")
        << "Apply saved before its message, keeping the loaded path";
    EXPECT_EQ(settings_value(session.folder, L"left_on"), L"0");

    post_command(*session.program, IDM_EXIT);
    EXPECT_EQ(wait_for_exit(*session.program), std::optional<DWORD>(0));
    const std::vector<HookCall> calls = hook_calls(session.folder);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (HookCall{0, -1}));
}

// The settings options of the files below, other than their defaults, so that a save of zeros
// from destroyed controls would show.
constexpr std::string_view chosen_options = "key_repeat=0\r\nalphabet_kana=1\r\n"
                                            "left_thumb_shift=4\r\nright_thumb_shift=5\r\n"
                                            "left_continuation=0\r\nthumb_shift_range=30\r\n";

// While Apply's message waits the dialog takes no input, and a close that reaches it anyway
// (here posted, as another program could) is carried out once Apply has finished: the file keeps
// what Apply saved, taken from the open dialog, and 終了 ends the program afterwards. Also when
// the dialog was opened while the start-up load's message still waited: the dialog shows the
// settings as read, not a block being rebuilt.
TEST(SettingsDialogEndToEnd, CloseWhileApplysMessageWaitsComesAfterApply) {
    struct Case {
        const char* name;
        bool during_start_up_message;
        int first_button; // 適用 or OK: the Apply whose message waits
        int close_button; // pressed while the message waits
    };
    const Case cases[] = {
        {"適用, then キャンセル", false, IDC_APPLY, IDCANCEL},
        {"適用, then OK", false, IDC_APPLY, IDOK},
        {"OK, then キャンセル", false, IDOK, IDCANCEL},
        {"during the start-up message: OK, then キャンセル", true, IDOK, IDCANCEL},
        {"during the start-up message: 適用, then OK", true, IDC_APPLY, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(settings_text("missing.hot", chosen_options));
        session.program.emplace(session.folder);
        ASSERT_NE(wait_for_main_window(*session.program), nullptr);
        HWND start_up_box = wait_for_dialog(*session.program, loader_caption);
        ASSERT_NE(start_up_box, nullptr);
        if (!c.during_start_up_message) {
            press_button(start_up_box, IDOK);
            ASSERT_TRUE(wait_until([&] { return !hook_calls(session.folder).empty(); }));
            start_up_box = nullptr;
        }
        const SettingsDialog dialog = open_by_menu(*session.program);
        ASSERT_TRUE(complete(dialog));
        EXPECT_EQ(selection(dialog.thumb_shift(IDC_LEFT_KEY)), 4) << "the settings as read";
        EXPECT_EQ(slider_position(dialog.thumb_shift(IDC_RANGE_SLIDER)), 30);

        // The layout field is empty (the file was missing): Apply's load fails.
        press_button(dialog.window, c.first_button);
        HWND box = nullptr;
        ASSERT_TRUE(wait_until([&] {
            for (HWND window : windows_of(session.program->process_id, L"#32770")) {
                if (window != start_up_box && IsWindowVisible(window) &&
                    window_text(window) == loader_caption) {
                    box = window;
                    return true;
                }
            }
            return false;
        })) << "Apply's message";
        EXPECT_EQ(GetWindow(box, GW_OWNER), dialog.window) << "modal to the dialog";
        EXPECT_FALSE(IsWindowEnabled(dialog.window)) << "the dialog takes no input";
        const std::string saved = read_file(session.folder.path / L"hotaru.ini");
        EXPECT_EQ(settings_value(session.folder, L"left_thumb_shift"), L"4");
        EXPECT_EQ(settings_value(session.folder, L"thumb_shift_range"), L"30");
        EXPECT_EQ(settings_value(session.folder, L"alphabet_kana"), L"1");

        press_button(dialog.window, c.close_button);
        ASSERT_TRUE(settle(*session.program));
        EXPECT_TRUE(IsWindowVisible(dialog.window)) << "the close waits for Apply";
        press_button(box, IDOK);
        ASSERT_TRUE(closes(dialog.window));
        ASSERT_TRUE(settle(*session.program));
        EXPECT_EQ(read_file(session.folder.path / L"hotaru.ini"), saved)
            << "nothing saved after Apply's own save";
        for (HWND window : windows_of(session.program->process_id, L"#32770")) {
            EXPECT_TRUE(window == start_up_box || !IsWindowVisible(window))
                << "no second message: OK ran no second Apply";
        }
        if (start_up_box != nullptr) {
            press_button(start_up_box, IDOK);
        }
        post_command(*session.program, IDM_EXIT);
        EXPECT_EQ(wait_for_exit(*session.program), std::optional<DWORD>(0));
    }
}

// A save that fails says so, modal to the dialog, with the file's path; the file stays as it
// was, the block keeps the values and the dialog stays open, so that the user can save again. Wine
// as root writes over read-only files, so a file held open without sharing stands for one that
// cannot be replaced, beside a folder in its place.
TEST(SettingsDialogEndToEnd, FailedSaveIsReportedAndKeepsTheOldFile) {
    for (const bool folder_in_place : {false, true}) {
        SCOPED_TRACE(folder_in_place ? "a folder where the file should be"
                                     : "the file held open without sharing");
        Session session(settings_text("kana.hot", "left_on=0\r\n"));
        const fs::path settings_file = session.folder.path / L"hotaru.ini";
        const std::string old_bytes = folder_in_place ? "" : read_file(settings_file);
        if (folder_in_place) {
            // A settings file that cannot be read: the defaults, and the message that says so.
            fs::remove(settings_file);
            fs::create_directory(settings_file);
            session.program.emplace(session.folder);
            ASSERT_NE(wait_for_main_window(*session.program), nullptr);
            const HWND start_up_box = wait_for_dialog(*session.program, L"ほたる64");
            ASSERT_NE(start_up_box, nullptr);
            press_button(start_up_box, IDOK);
            ASSERT_TRUE(wait_until_gone(start_up_box));
            ASSERT_TRUE(wait_until([&] { return !hook_calls(session.folder).empty(); }));
        } else {
            ASSERT_TRUE(session.start());
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (!folder_in_place) {
            held = CreateFileW(settings_file.wstring().c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        const SettingsDialog dialog = open_by_menu(*session.program);
        ASSERT_TRUE(complete(dialog));
        const HWND edit = dialog.layout(IDC_LAYOUT_EDIT);
        type_over(edit, L"kana.hot");
        click_box(dialog.layout(IDC_ALPHABET_KANA)); // 0 -> 1
        ASSERT_TRUE(wait_until([&] {
            return window_text(edit) == L"kana.hot" &&
                   checked(dialog.layout(IDC_ALPHABET_KANA)) == 1;
        }));
        press_button(dialog.window, IDOK);
        const HWND box = wait_for_dialog(*session.program, L"ほたる64");
        ASSERT_NE(box, nullptr) << "the save's message";
        const std::wstring text = message_box_text(box);
        EXPECT_TRUE(text.starts_with(L"設定を保存できませんでした。\n" + settings_file.wstring()))
            << "says what and where";
        EXPECT_GT(text.size(), std::wstring(L"設定を保存できませんでした。\n").size() +
                                   settings_file.wstring().size() + 2)
            << "and why";
        EXPECT_EQ(GetWindow(box, GW_OWNER), dialog.window);
        EXPECT_EQ(block_now()->alphabet_kana, 1) << "the block keeps the new value";
        // A reload from the tray while the message waits finds the file unreadable too: its
        // message does not stack on the save's.
        post_command(*session.program, IDM_RELOAD);
        ASSERT_TRUE(settle(*session.program));
        int shown = 0;
        for (const HWND window : windows_of(session.program->process_id, L"#32770")) {
            shown += IsWindowVisible(window) && window_text(window) == L"ほたる64" ? 1 : 0;
        }
        EXPECT_EQ(shown, 1) << "one message at a time";
        press_button(box, IDOK);
        ASSERT_TRUE(wait_until_gone(box));
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
            EXPECT_EQ(read_file(settings_file), old_bytes) << "the old file byte for byte";
            // The reload read the defaults, but the box the user ticked keeps its tick and the
            // next Apply saves it.
            EXPECT_EQ(checked(dialog.layout(IDC_ALPHABET_KANA)), 1);
            ASSERT_TRUE(apply(dialog));
            EXPECT_NE(read_file(settings_file).find("alphabet_kana=1\r\n"), std::string::npos);
        } else {
            EXPECT_TRUE(fs::is_directory(settings_file));
        }
        EXPECT_FALSE(fs::exists(session.folder.path / L"hotaru.ini.tmp"));
        EXPECT_TRUE(IsWindow(dialog.window)) << "an OK whose save failed leaves the dialog open";
        press_button(dialog.window, IDCANCEL);
        EXPECT_TRUE(closes(dialog.window));
    }
}

} // namespace
} // namespace hotaru::e2e
