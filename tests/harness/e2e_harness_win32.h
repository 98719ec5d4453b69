// End-to-end tests of the real hotaru64.exe: a scratch folder with a copy of the program, the
// program started there and driven only from outside, as a user and the system would drive it.
// Every wait has a timeout; a Program that is still running when its record goes away is killed.
// Failures to set things up throw std::runtime_error with a message that says what was tried.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"

namespace hotaru::e2e {

inline constexpr std::chrono::milliseconds default_timeout{15000};

// The hook library placed beside the program: the real one, the real one with the tests' second
// export (hook/hook_test_entry_win32.h), or the recording double that appends every enableHook
// call to enableHook.log beside itself.
enum class HookLibrary { recording, real, real_with_test_entry };

// A fresh folder holding hotaru64.exe (under the given file name) and a hotahook64.dll; removed
// with everything in it when the record goes away.
struct ScratchFolder {
    std::filesystem::path path;
    std::wstring program_name;

    explicit ScratchFolder(HookLibrary hook = HookLibrary::recording,
                           std::wstring program_file_name = L"hotaru64.exe");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path program_path() const { return path / program_name; }
};

// A file of the source tree, e.g. "layouts/nicola.hot".
std::filesystem::path source_path(std::string_view relative);

// Writes bytes to a file below the folder, creating folders on the way.
void write_file(const ScratchFolder& folder, const std::filesystem::path& relative,
                std::string_view bytes);
// The settings file hotaru.ini, written as the given (UTF-8 or ASCII) text.
void write_settings(const ScratchFolder& folder, std::string_view text);
// Copies a file into the folder.
void copy_into(const ScratchFolder& folder, const std::filesystem::path& source,
               const std::filesystem::path& relative);
// A small layout file with one kana section: enough for a non-empty `layout` field.
void write_small_layout(const ScratchFolder& folder, const std::filesystem::path& relative);

// The whole file; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);
// The settings file's text: UTF-16 with a byte-order mark, UTF-8 or ASCII, decoded.
std::u16string read_settings(const ScratchFolder& folder);
// The value of one key of the settings file as the profile functions read it.
std::wstring settings_value(const ScratchFolder& folder, const wchar_t* key);

// One call of the recording hook library: its argument and the block's hook_enabled at that
// moment (-1 when no section of the block's name existed then).
struct HookCall {
    int argument;
    int hook_enabled;
    bool operator==(const HookCall&) const = default;
};
std::vector<HookCall> hook_calls(const ScratchFolder& folder);

// The running program. Not copyable; killed when the record goes away while it still runs.
struct Program {
    HANDLE process = nullptr;
    DWORD process_id = 0;
    HWND window = nullptr; // the main window, once found

    explicit Program(const ScratchFolder& folder);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
};

bool is_running(const Program& program);
// Waits for the hidden main window "Hotaru64" of the program; null when it did not appear in
// time or the program ended first.
HWND wait_for_main_window(Program& program, std::chrono::milliseconds timeout = default_timeout);
// The exit code, or nothing when the program still runs after the timeout.
std::optional<DWORD> wait_for_exit(const Program& program,
                                   std::chrono::milliseconds timeout = default_timeout);
void kill(const Program& program);

// A tray notification (message 0x8001) carrying a mouse message, as the tray sends it.
void post_tray_notification(const Program& program, UINT mouse_message);
// A menu command, as choosing a menu item sends it.
void post_command(const Program& program, int command);
// Returns once the program's window thread has handled the messages posted to it before (or
// runs a dialog that one of them opened), as far as a few rounds of sent messages can tell;
// false when the program does not answer. For a change that must happen, use wait_until.
bool settle(const Program& program);

// The top-level windows of the program's process, visible or not, with the given class name
// (all when empty).
std::vector<HWND> windows_of(DWORD process_id, std::wstring_view class_name = {});
std::wstring window_text(HWND window);
// A visible dialog or message box of the program with this caption, once it appears.
HWND wait_for_dialog(const Program& program, std::wstring_view caption,
                     std::chrono::milliseconds timeout = default_timeout);
// The texts of the static controls of a message box, joined: its message.
std::wstring message_box_text(HWND box);
// Presses a button of a dialog as a click would: WM_COMMAND with BN_CLICKED.
void press_button(HWND dialog, int id);
// A key pressed and released on the given window, as the keyboard delivers it to the focus.
void post_key(HWND window, UINT virtual_key);
bool wait_until_gone(HWND window, std::chrono::milliseconds timeout = default_timeout);

// Polls the condition every few milliseconds until it holds or the time is up.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = default_timeout);

// The screenshot helpers' half of scripts/screenshots.sh: creates NAME.ready in the folder and
// waits until the script answers with NAME.done, once it has taken NAME.png.
bool show_for_screenshot(const std::filesystem::path& folder, const wchar_t* name);

// A copy of the block through the section's name; null when no such section exists. The
// section is opened and closed again at once, so reading never keeps it alive.
std::unique_ptr<LayoutBlock> read_block();
std::u16string layout_of(const LayoutBlock& block);

// Pixels of a part of the screen, as the X server shows it (0x00BBGGRR each, row by row).
struct ScreenCapture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
ScreenCapture capture_screen(const RECT& area);

} // namespace hotaru::e2e
