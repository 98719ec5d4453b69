// The resident program from outside: start-up, the tray commands, the about box and exit, with
// the recording hook library beside it.
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block/wide_text.h"
#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"

namespace hotaru::e2e {
namespace {

constexpr wchar_t loader_caption[] = L"配列定義ファイル読み込みエラー";
constexpr wchar_t missing_layout_text[] = L"配列定義ファイルがありません";
constexpr wchar_t about_caption[] = L"バージョン情報";
constexpr wchar_t settings_caption[] = L"設定 - ほたる";

constexpr std::string_view settings_with_layout = "[parameter]\r\nlayout=kana.hot\r\n";

// A handle held for the length of a case (an object of the block's name, a file held open),
// closed at the end.
struct NameHolder {
    HANDLE handle;
    ~NameHolder() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

// A program started with a small layout: conversion on, one enableHook(1) call.
struct RunningWithLayout {
    ScratchFolder folder;
    Program program;
    RunningWithLayout() : folder(), program((prepare(folder), folder)) {}
    static void prepare(const ScratchFolder& folder) {
        write_settings(folder, settings_with_layout);
        write_small_layout(folder, L"kana.hot");
    }
};

int hook_enabled_now() {
    auto block = read_block();
    return block ? block->hook_enabled : -1;
}

std::u16string layout_now() {
    auto block = read_block();
    return block ? layout_of(*block) : u"<no section>";
}

// Waits for the loader's message box, checks that it says `expected_text` of `file`, and
// presses OK.
void dismiss_loader_message(const Program& program, const wchar_t* expected_text,
                            const std::filesystem::path& file) {
    HWND box = wait_for_dialog(program, loader_caption);
    ASSERT_NE(box, nullptr) << "no message box of the loader";
    EXPECT_EQ(message_box_text(box), std::wstring(expected_text) + L"\n" + file.wstring());
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until_gone(box));
}

void start_with_layout(RunningWithLayout& run) {
    ASSERT_NE(wait_for_main_window(run.program), nullptr);
    ASSERT_TRUE(wait_until([&] { return hook_calls(run.folder).size() == 1; }));
    ASSERT_EQ(hook_calls(run.folder), (std::vector<HookCall>{{1, 1}}));
}

TEST(StartUp, WithALayoutSwitchesConversionOn) {
    RunningWithLayout run;
    start_with_layout(run);
    EXPECT_EQ(hook_enabled_now(), 1);
    EXPECT_EQ(layout_now(), u"kana.hot");
    auto block = read_block();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->scan_to_key[0x1E], 24) << "key tables filled";
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u) << "the layout's first item landed on key 0";
}

// The settings file and layout that ship: conversion on with NICOLA at once, no message.
TEST(StartUp, TheShippedSettingsLoadTheShippedLayout) {
    ScratchFolder folder;
    copy_into(folder, source_path("shell/package/hotaru.ini"), L"hotaru.ini");
    copy_into(folder, source_path("layouts/nicola.hot"), L"layouts/nicola.hot");
    Program program(folder);
    ASSERT_NE(wait_for_main_window(program), nullptr);
    ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
    EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{1, 1}}));
    auto block = read_block();
    ASSERT_TRUE(block);
    EXPECT_EQ(layout_of(*block), u"layouts\\nicola.hot");
    const KeyEntry& a_alone = cell(*block, 0, 0, 24);
    ASSERT_EQ(a_alone.count, 1u);
    EXPECT_EQ(a_alone.codes[0], 0x13) << "A alone gives う";
    EXPECT_EQ(block->mode_defined[romaji_group_flag], 1);
}

TEST(StartUp, WithoutSettingsFileConversionIsOffAfterTheLoadersMessage) {
    ScratchFolder folder;
    Program program(folder);
    ASSERT_NE(wait_for_main_window(program), nullptr);
    HWND box = wait_for_dialog(program, loader_caption);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(hook_calls(folder).empty()) << "the hook state comes only after the load";
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
    ASSERT_TRUE(settle(program));
    EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{0, 0}}));
    auto block = read_block();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->hook_enabled, 0);
    EXPECT_EQ(layout_of(*block), u"");
    // The defaults of a missing settings file.
    EXPECT_EQ(block->key_repeat, 1);
    EXPECT_EQ(block->left_thumb_shift, 2);
    EXPECT_EQ(block->right_thumb_shift, 3);
    EXPECT_EQ(block->thumb_shift_range, 50);
}

TEST(StartUp, MissingLayoutFileIsReportedByNameAndNothingIsLoaded) {
    ScratchFolder folder;
    write_settings(folder, "[parameter]\r\nlayout=missing.hot\r\n");
    Program program(folder);
    ASSERT_NE(wait_for_main_window(program), nullptr);
    dismiss_loader_message(program, missing_layout_text, folder.path / L"missing.hot");
    ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
    EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{0, 0}}));
    EXPECT_EQ(layout_now(), u"");
    EXPECT_EQ(settings_value(folder, L"layout"), L"missing.hot") << "the file keeps the path";
}

// A layout file that is there but has nothing the loader reads, or that another program holds
// without sharing: reported by name, nothing loaded, conversion off.
TEST(StartUp, LayoutFileThatCannotBeReadIsReported) {
    struct Case {
        const char* name;
        std::string_view content;
        bool held; // by another program, without sharing
        const wchar_t* text;
    };
    const Case cases[] = {
        {"a UTF-8 file with a stray byte in a row", "[シフト無し]\r\nあ,\xE9\r\n", false,
         L"配列定義ファイルに配列がありません"},
        {"held without sharing", "[シフト無し]\r\nあ,\r\n", true,
         L"配列定義ファイルを読み込めません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        write_settings(folder, settings_with_layout);
        write_file(folder, L"kana.hot", c.content);
        const std::wstring layout = (folder.path / L"kana.hot").wstring();
        const NameHolder held{c.held ? CreateFileW(layout.c_str(), GENERIC_READ, 0, nullptr,
                                                   OPEN_EXISTING, 0, nullptr)
                                     : nullptr};
        Program program(folder);
        ASSERT_NE(wait_for_main_window(program), nullptr);
        HWND box = wait_for_dialog(program, loader_caption);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(message_box_text(box).starts_with(std::wstring(c.text) + L"\n" + layout))
            << "said what and of which file";
        press_button(box, IDOK);
        ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
        EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{0, 0}}));
        auto block = read_block();
        ASSERT_TRUE(block);
        EXPECT_EQ(layout_of(*block), u"");
        EXPECT_EQ(cell(*block, 0, 0, 0).count, 0u);
    }
}

// A settings file that another program holds without sharing: the program says so, names the
// file, and runs on the defaults without a layout message.
TEST(StartUp, SettingsFileThatCannotBeReadIsReported) {
    ScratchFolder folder;
    write_settings(folder, "[parameter]\r\nlayout=kana.hot\r\nkey_repeat=0\r\n");
    write_small_layout(folder, L"kana.hot");
    const std::wstring ini = (folder.path / L"hotaru.ini").wstring();
    const NameHolder held{
        CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
    Program program(folder);
    ASSERT_NE(wait_for_main_window(program), nullptr);
    HWND box = wait_for_dialog(program, L"ほたる64");
    ASSERT_NE(box, nullptr);
    const std::wstring text = message_box_text(box);
    EXPECT_TRUE(text.starts_with(L"設定ファイルを読み込めませんでした。\n" + ini + L"\n\n"))
        << "the file named";
    EXPECT_TRUE(text.ends_with(L"既定の設定で動作します。"));
    EXPECT_EQ(windows_of(program.process_id, L"#32770").size(), 1u) << "no layout message";
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
    EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{0, 0}}));
    auto block = read_block();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->key_repeat, 1) << "the default";
    EXPECT_EQ(layout_of(*block), u"");
}

TEST(StartUp, SecondStartExitsAtOnceAndLeavesTheFirstRunning) {
    RunningWithLayout run;
    start_with_layout(run);
    Program second(run.folder);
    EXPECT_EQ(wait_for_exit(second), 0u);
    EXPECT_TRUE(windows_of(second.process_id).empty()) << "the second start made no window";
    ASSERT_TRUE(settle(run.program));
    EXPECT_TRUE(is_running(run.program));
    EXPECT_EQ(hook_calls(run.folder), (std::vector<HookCall>{{1, 1}}));
    EXPECT_EQ(hook_enabled_now(), 1);
}

// A copy under another file name passes the single-instance check, but the block is the first
// copy's: the second says so and ends, the first runs on.
TEST(StartUp, ACopyUnderAnotherFileNameDoesNotTakeTheBlock) {
    RunningWithLayout run;
    start_with_layout(run);
    ScratchFolder other_folder(HookLibrary::recording, L"kana64.exe");
    write_settings(other_folder, settings_with_layout);
    write_small_layout(other_folder, L"kana.hot");
    Program other(other_folder);
    HWND box = wait_for_dialog(other, L"ほたる64");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_box_text(box), L"共有メモリを作成できませんでした。");
    press_button(box, IDOK);
    EXPECT_EQ(wait_for_exit(other), 1u);
    EXPECT_FALSE(read_file(other_folder.path / L"enableHook.log").starts_with("1"));
    ASSERT_TRUE(settle(run.program));
    EXPECT_TRUE(is_running(run.program));
    EXPECT_EQ(hook_enabled_now(), 1);
}

// The section goes with the process, so a program that was killed leaves nothing behind and the
// next start comes up as usual.
TEST(StartUp, AStartAfterTheProgramWasKilledComesUp) {
    RunningWithLayout run;
    start_with_layout(run);
    kill(run.program);
    ASSERT_FALSE(read_block()) << "no section outlives the program";
    Program again(run.folder);
    ASSERT_NE(wait_for_main_window(again), nullptr);
    ASSERT_TRUE(wait_until([&] { return hook_enabled_now() == 1; }));
    EXPECT_EQ(layout_now(), u"kana.hot");
}

// A security descriptor naming `owner_sid` (text form) as the owner, with a DACL open to all.
struct OwnedBy {
    PSID owner = nullptr;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    explicit OwnedBy(PSID sid) : owner(sid) {
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
        SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    }
};

std::vector<unsigned char> this_user() {
    std::vector<unsigned char> buffer(256);
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
    CloseHandle(token);
    return buffer;
}

HANDLE block_section_owned_by(PSID owner, DWORD size = sizeof(LayoutBlock)) {
    OwnedBy security(owner);
    return CreateFileMappingW(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE, 0, size,
                              as_wide(section_name));
}

// No writable view of the block, or an object of the block's name made before the program's
// own (nothing else ever holds the block legitimately): the program says so and does not start.
TEST(StartUp, WithoutAWritableBlockReportsAndExitsWithOne) {
    PSID administrators = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-32-544", &administrators));
    std::vector<unsigned char> user = this_user();
    PSID user_sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    enum class Holder { mutex, section_of_this_user, section_of_another_account, plain_section };
    struct Case {
        const char* name;
        Holder holder;
        DWORD section_size;
    };
    const Case cases[] = {
        {"another kind of object holds the name", Holder::mutex, 0},
        {"a smaller section of this user exists", Holder::section_of_this_user, 4096},
        {"a larger section of this user exists", Holder::section_of_this_user,
         sizeof(LayoutBlock) + 65536},
        {"a section of the block's size owned by this user, open to everyone",
         Holder::section_of_this_user, sizeof(LayoutBlock)},
        {"a section of the block's size owned by another account",
         Holder::section_of_another_account, sizeof(LayoutBlock)},
        {"a section of the block's size without an owner", Holder::plain_section,
         sizeof(LayoutBlock)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE handle = nullptr;
        switch (c.holder) {
        case Holder::mutex:
            handle = CreateMutexW(nullptr, FALSE, as_wide(section_name));
            break;
        case Holder::section_of_this_user:
            handle = block_section_owned_by(user_sid, c.section_size);
            break;
        case Holder::section_of_another_account:
            handle = block_section_owned_by(administrators, c.section_size);
            break;
        case Holder::plain_section:
            handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        c.section_size, as_wide(section_name));
            break;
        }
        const NameHolder holder{handle};
        ASSERT_NE(holder.handle, nullptr);
        ScratchFolder folder;
        write_settings(folder, settings_with_layout);
        write_small_layout(folder, L"kana.hot");
        Program program(folder);
        HWND box = wait_for_dialog(program, L"ほたる64");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(message_box_text(box), L"共有メモリを作成できませんでした。");
        press_button(box, IDOK);
        EXPECT_EQ(wait_for_exit(program), 1u);
        EXPECT_FALSE(read_file(folder.path / L"enableHook.log").starts_with("1"));
    }
    LocalFree(administrators);
}

// An editor that keeps the layout file open: the file is there and loads, without a message.
TEST(StartUp, ALayoutFileHeldOpenByAnotherProgramLoads) {
    for (const DWORD sharing :
         {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}, DWORD{FILE_SHARE_READ}}) {
        SCOPED_TRACE(sharing);
        ScratchFolder folder;
        RunningWithLayout::prepare(folder);
        const std::wstring layout = (folder.path / L"kana.hot").wstring();
        const NameHolder held{
            CreateFileW(layout.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)};
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
        Program program(folder);
        ASSERT_NE(wait_for_main_window(program), nullptr);
        ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }))
            << "no hook state: a message waits";
        EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{1, 1}}));
        EXPECT_EQ(layout_now(), u"kana.hot");
        auto block = read_block();
        ASSERT_TRUE(block);
        EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);
    }
}

// Whether the notification area holds the program's icon: only an icon that is there can be
// modified (uFlags 0 changes nothing).
bool tray_has_icon(HWND window) {
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = window;
    probe.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// A restarted notification area has lost every icon and tells every window "TaskbarCreated".
TEST(TrayIcon, ComesBackWhenTheNotificationAreaStartsAnew) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "converting");
        RunningWithLayout run;
        start_with_layout(run);
        if (paused) {
            post_command(run.program, IDM_PAUSE);
            ASSERT_TRUE(wait_until([&] { return hook_calls(run.folder).size() == 2; }));
        }
        ASSERT_TRUE(tray_has_icon(run.program.window));
        NOTIFYICONDATAW gone{};
        gone.cbSize = sizeof gone;
        gone.hWnd = run.program.window;
        gone.uID = 1;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
        ASSERT_FALSE(tray_has_icon(run.program.window));
        PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        EXPECT_TRUE(wait_until([&] { return tray_has_icon(run.program.window); }));
        EXPECT_EQ(hook_calls(run.folder).size(), paused ? 2u : 1u) << "the state stays";
        EXPECT_EQ(hook_enabled_now(), paused ? 0 : 1);
    }
}

// Another program of the session writes nonsense into the block: the row parser's working
// fields, the scan table and a layout path without a terminator. A reload and the settings
// dialog leave the program running.
TEST(SharedBlock, NonsenseWrittenByAnotherProgramDoesNotEndTheProgram) {
    RunningWithLayout run;
    start_with_layout(run);
    auto scribble = [] {
        HANDLE section = OpenFileMappingW(FILE_MAP_WRITE, FALSE, as_wide(section_name));
        ASSERT_NE(section, nullptr);
        auto* block = static_cast<LayoutBlock*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(block, nullptr);
        block->load_layer = 0x7FFFFFFF;
        block->load_mode = -5;
        block->load_key = 1 << 30;
        for (std::int32_t& key : block->scan_to_key) {
            key = 0x40000000;
        }
        for (char16_t& unit : block->layout) {
            unit = u'A';
        }
        UnmapViewOfFile(block);
        CloseHandle(section);
    };
    scribble();
    post_command(run.program, IDM_RELOAD);
    ASSERT_TRUE(settle(run.program));
    ASSERT_TRUE(is_running(run.program));
    auto block = read_block();
    ASSERT_TRUE(block);
    EXPECT_EQ(layout_of(*block), u"kana.hot");
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u) << "the reload's codes on their own keys";

    scribble();
    post_command(run.program, IDM_SETTINGS);
    HWND dialog = wait_for_dialog(run.program, settings_caption);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(is_running(run.program));
    press_button(dialog, IDCANCEL);
    ASSERT_TRUE(wait_until_gone(dialog));
    ASSERT_TRUE(settle(run.program));
    EXPECT_TRUE(is_running(run.program));
    post_command(run.program, IDM_EXIT);
    EXPECT_EQ(wait_for_exit(run.program), 0u);
}

TEST(Commands, PauseTogglesConversionWhileALayoutIsLoaded) {
    RunningWithLayout run;
    start_with_layout(run);
    const std::vector<HookCall> expected[] = {
        {{1, 1}, {0, 0}},
        {{1, 1}, {0, 0}, {1, 1}},
        {{1, 1}, {0, 0}, {1, 1}, {0, 0}},
    };
    for (const auto& calls : expected) {
        post_command(run.program, IDM_PAUSE);
        ASSERT_TRUE(settle(run.program));
        EXPECT_EQ(hook_calls(run.folder), calls);
        EXPECT_EQ(hook_enabled_now(), calls.back().argument);
    }
}

TEST(Commands, PauseWithoutLayoutDoesNothing) {
    ScratchFolder folder;
    Program program(folder);
    ASSERT_NE(wait_for_main_window(program), nullptr);
    dismiss_loader_message(program, missing_layout_text, folder.path / L"");
    ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
    post_command(program, IDM_PAUSE);
    post_command(program, IDM_PAUSE);
    ASSERT_TRUE(settle(program));
    EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{0, 0}}));
    EXPECT_EQ(hook_enabled_now(), 0);
}

TEST(Commands, ReloadKeepsTheConversionState) {
    RunningWithLayout run;
    start_with_layout(run);
    post_command(run.program, IDM_PAUSE);
    post_command(run.program, IDM_RELOAD);
    ASSERT_TRUE(settle(run.program));
    EXPECT_EQ(hook_calls(run.folder), (std::vector<HookCall>{{1, 1}, {0, 0}}));
    EXPECT_EQ(hook_enabled_now(), 0) << "a reload while paused stays paused";
    EXPECT_EQ(layout_now(), u"kana.hot");

    // Back on, then the layout file disappears: the reload says so and keeps the tables in
    // effect with their path, conversion stays on, and pause goes on working.
    post_command(run.program, IDM_PAUSE);
    ASSERT_TRUE(settle(run.program));
    std::filesystem::remove(run.folder.path / L"kana.hot");
    post_command(run.program, IDM_RELOAD);
    dismiss_loader_message(run.program, missing_layout_text, run.folder.path / L"kana.hot");
    ASSERT_TRUE(settle(run.program));
    EXPECT_EQ(layout_now(), u"kana.hot");
    EXPECT_EQ(hook_enabled_now(), 1);
    auto block = read_block();
    ASSERT_TRUE(block);
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u) << "the tables stay";
    post_command(run.program, IDM_PAUSE);
    ASSERT_TRUE(settle(run.program));
    EXPECT_EQ(hook_calls(run.folder), (std::vector<HookCall>{{1, 1}, {0, 0}, {1, 1}, {0, 0}}));
}

// The start-up load's message comes once that load has finished, so a reload asked for while
// it waits runs at once: the layout written meanwhile is loaded, and creation then switches
// conversion on.
TEST(Commands, ReloadWhileTheStartUpMessageWaitsLoadsAtOnce) {
    ScratchFolder folder;
    write_settings(folder, "[parameter]\r\nlayout=kana.hot\r\n");
    Program program(folder);
    ASSERT_NE(wait_for_main_window(program), nullptr);
    HWND box = wait_for_dialog(program, loader_caption);
    ASSERT_NE(box, nullptr);
    write_small_layout(folder, L"kana.hot");
    post_command(program, IDM_RELOAD);
    ASSERT_TRUE(wait_until([] { return layout_now() == u"kana.hot"; }));
    EXPECT_EQ(windows_of(program.process_id, L"#32770").size(), 1u) << "no second message";
    EXPECT_TRUE(hook_calls(folder).empty()) << "creation waits for its message";
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until([&] { return !hook_calls(folder).empty(); }));
    EXPECT_EQ(hook_calls(folder), (std::vector<HookCall>{{1, 1}}));
}

// Reloads posted by the thousand while the layout file is missing: each loads, one message box
// shows at a time, and the program lives on and ends cleanly.
TEST(Commands, ReloadsWhileALoaderMessageWaitsStackNoBoxes) {
    RunningWithLayout run;
    start_with_layout(run);
    std::filesystem::remove(run.folder.path / L"kana.hot");
    for (int n = 0; n < 2000; ++n) {
        post_command(run.program, IDM_RELOAD);
    }
    HWND box = wait_for_dialog(run.program, loader_caption);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(settle(run.program));
    EXPECT_TRUE(is_running(run.program));
    EXPECT_EQ(windows_of(run.program.process_id, L"#32770").size(), 1u) << "one box";
    // The box's OK comes after every reload posted before it, each a load.
    press_button(box, IDOK);
    ASSERT_TRUE(wait_until_gone(box, std::chrono::seconds(90)));
    ASSERT_TRUE(settle(run.program));
    EXPECT_TRUE(windows_of(run.program.process_id, L"#32770").empty());
    EXPECT_EQ(layout_now(), u"kana.hot") << "the tables in effect stay";
    post_command(run.program, IDM_EXIT);
    EXPECT_EQ(wait_for_exit(run.program), 0u);
}

// However the settings dialog was opened and closed, conversion is on again afterwards when a
// layout is loaded, also after a pause.
TEST(Commands, SettingsDialogRecomputesTheHookStateWhenItCloses) {
    struct Case {
        const char* name;
        void (*open)(const Program& program);
    };
    const Case cases[] = {
        {"menu command", [](const Program& program) { post_command(program, IDM_SETTINGS); }},
        {"tray double-click",
         [](const Program& program) {
             post_tray_notification(program, WM_LBUTTONDOWN);
             post_tray_notification(program, WM_LBUTTONDBLCLK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningWithLayout run;
        start_with_layout(run);
        post_command(run.program, IDM_PAUSE);
        c.open(run.program);
        HWND dialog = wait_for_dialog(run.program, settings_caption);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(hook_calls(run.folder), (std::vector<HookCall>{{1, 1}, {0, 0}}));
        press_button(dialog, IDCANCEL);
        EXPECT_TRUE(wait_until([&] { return hook_calls(run.folder).size() == 3; }));
        EXPECT_EQ(hook_calls(run.folder).back(), (HookCall{1, 1}));
        EXPECT_EQ(hook_enabled_now(), 1);
    }
}

TEST(Commands, UnknownCommandAndTrayMessagesDoNothing) {
    RunningWithLayout run;
    start_with_layout(run);
    post_command(run.program, 4242);
    post_command(run.program, 0);
    post_tray_notification(run.program, WM_MOUSEMOVE);
    post_tray_notification(run.program, WM_LBUTTONUP);
    ASSERT_TRUE(settle(run.program));
    EXPECT_TRUE(is_running(run.program));
    EXPECT_EQ(hook_calls(run.folder), (std::vector<HookCall>{{1, 1}}));
    EXPECT_EQ(hook_enabled_now(), 1);
    for (HWND window : windows_of(run.program.process_id)) {
        EXPECT_FALSE(IsWindowVisible(window)) << "a window opened";
    }
}

// The last enableHook carries 0 and comes after the program released its view and handle: the
// recording library then finds no section of the name.
TEST(Exit, TakesEverythingDownInOrder) {
    struct Case {
        const char* name;
        bool paused;
    };
    for (const Case& c : {Case{"converting", false}, Case{"paused", true}}) {
        SCOPED_TRACE(c.name);
        RunningWithLayout run;
        start_with_layout(run);
        if (c.paused) {
            post_command(run.program, IDM_PAUSE);
        }
        post_command(run.program, IDM_EXIT);
        EXPECT_EQ(wait_for_exit(run.program), 0u);
        const auto calls = hook_calls(run.folder);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (HookCall{0, -1}));
        EXPECT_FALSE(IsWindow(run.program.window));
        EXPECT_EQ(read_block(), nullptr);
    }
}

TEST(Exit, ClosingTheMainWindowEndsTheProgramToo) {
    RunningWithLayout run;
    start_with_layout(run);
    PostMessageW(run.program.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(wait_for_exit(run.program), 0u);
    EXPECT_EQ(hook_calls(run.folder).back(), (HookCall{0, -1}));
}

// An exit chosen while the loader's message waits: the load has finished with the block, so a
// reload's message goes with the program at once. At start-up the exit waits until the window's
// creation has finished, which the message is part of.
TEST(Exit, WhileTheLoadersMessageWaits) {
    struct Case {
        const char* name;
        bool at_start; // else a reload after the layout file vanished
        bool close;    // WM_CLOSE instead of the exit command
    };
    const Case cases[] = {
        {"exit during the start-up message", true, false},
        {"close during the start-up message", true, true},
        {"exit during a reload's message", false, false},
        {"close during a reload's message", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningWithLayout run;
        if (c.at_start) {
            std::filesystem::remove(run.folder.path / L"kana.hot");
            ASSERT_NE(wait_for_main_window(run.program), nullptr);
        } else {
            start_with_layout(run);
            std::filesystem::remove(run.folder.path / L"kana.hot");
            post_command(run.program, IDM_RELOAD);
        }
        HWND box = wait_for_dialog(run.program, loader_caption);
        ASSERT_NE(box, nullptr);
        if (c.close) {
            PostMessageW(run.program.window, WM_CLOSE, 0, 0);
        } else {
            post_command(run.program, IDM_EXIT);
        }
        if (c.at_start) {
            ASSERT_TRUE(settle(run.program));
            EXPECT_TRUE(is_running(run.program)) << "ended while the window was being created";
            press_button(box, IDOK);
        }
        EXPECT_EQ(wait_for_exit(run.program), 0u);
        const auto calls = hook_calls(run.folder);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (HookCall{0, -1}));
    }
}

TEST(Exit, WhileTheAboutBoxIsOpenEndsTheProgram) {
    RunningWithLayout run;
    start_with_layout(run);
    post_command(run.program, IDM_ABOUT);
    ASSERT_NE(wait_for_dialog(run.program, about_caption), nullptr);
    post_command(run.program, IDM_EXIT);
    EXPECT_EQ(wait_for_exit(run.program), 0u);
    EXPECT_EQ(hook_calls(run.folder).back(), (HookCall{0, -1}));
}

TEST(AboutBox, ClosesOnlyWithOkOrEnter) {
    struct Case {
        const char* name;
        void (*close)(HWND box);
    };
    const Case cases[] = {
        {"OK button", [](HWND box) { press_button(box, IDOK); }},
        {"Enter key", [](HWND box) { post_key(GetDlgItem(box, IDOK), VK_RETURN); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningWithLayout run;
        start_with_layout(run);
        post_command(run.program, IDM_ABOUT);
        HWND box = wait_for_dialog(run.program, about_caption);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(window_text(GetDlgItem(box, IDOK)), L"OK");
        EXPECT_EQ(message_box_text(box), L"ほたる64 Ver. 3.0.0");

        // Neither Escape nor a close request ends it, and a second request opens no second box.
        post_key(GetDlgItem(box, IDOK), VK_ESCAPE);
        PostMessageW(box, WM_CLOSE, 0, 0);
        post_command(run.program, IDM_ABOUT);
        ASSERT_TRUE(settle(run.program));
        EXPECT_TRUE(IsWindowVisible(box));
        EXPECT_EQ(windows_of(run.program.process_id, L"#32770").size(), 1u);

        // The main window's commands still work while the box is open.
        post_command(run.program, IDM_PAUSE);
        ASSERT_TRUE(settle(run.program));
        EXPECT_EQ(hook_enabled_now(), 0);

        c.close(box);
        EXPECT_TRUE(wait_until_gone(box));
        EXPECT_TRUE(is_running(run.program));
        post_command(run.program, IDM_ABOUT);
        HWND again = wait_for_dialog(run.program, about_caption);
        EXPECT_NE(again, nullptr) << "the box opens again after it was closed";
        press_button(again, IDOK);
        EXPECT_TRUE(wait_until_gone(again));
    }
}

} // namespace
} // namespace hotaru::e2e
