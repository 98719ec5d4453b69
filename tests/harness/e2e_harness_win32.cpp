/*
 * Runs a built program in a scratch folder of its own and watches it from outside, through its
 * windows, its files and its shared memory. A ScratchFolder holds copies of the program and one
 * hook library, and settings and layouts are written into it before a Program is started from it.
 * The functions that post to the main window or settle it use the handle that wait_for_main_window
 * stores, so that wait comes first. Posting returns before the message is handled, so a test
 * settles the program or polls for the effect. Failed set-up steps throw, while the waits report a
 * timeout in their result.
 */
#include "tests/harness/e2e_harness_win32.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "block/wide_text.h"
#include "resources/resource_ids.h"

namespace hotaru::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where the build put the programs (set by the build, drive letter included under Wine).
const fs::path built_program = fs::path(HOTARU_PROGRAM_PATH);
const fs::path built_hook_library = fs::path(HOTARU_HOOK_LIBRARY_PATH);
const fs::path built_hook_library_with_test_entry = fs::path(HOTARU_HOOK_TEST_ENTRY_LIBRARY_PATH);
const fs::path built_recording_hook = fs::path(HOTARU_RECORDING_HOOK_PATH);
const fs::path source_tree = fs::path(HOTARU_SOURCE_DIR);

constexpr wchar_t hook_log_name[] = L"enableHook.log";
constexpr UINT send_timeout_ms = 5000;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// The first call measures and the second converts. The length is passed explicitly, so no
// terminating NUL is counted and the result has exactly the converted bytes; an empty text gives
// size 0 and an empty string.
std::string narrow(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

std::wstring widen_utf8(std::string_view text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}

std::string last_error_text() {
    return "error " + std::to_string(GetLastError());
}

// The process id keeps test processes that run side by side apart, the counter the folders within
// one process. Process ids are reused, so a folder left under the same name is removed first; if
// it can't be, create_directories finds it there, returns false, and the call fails rather than
// start with old files.
fs::path make_unique_folder() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH + 1]{};
    GetTempPathW(MAX_PATH + 1, temp);
    const fs::path folder =
        fs::path(temp) / (L"hotaru-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(++counter));
    std::error_code error;
    fs::remove_all(folder, error);
    if (!fs::create_directories(folder, error)) {
        fail("cannot create the scratch folder " + folder.string() + ": " + error.message());
    }
    return folder;
}

void copy_file_or_fail(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
        fail("cannot copy " + from.string() + " to " + to.string() + ": " + error.message());
    }
}

// Travels through EnumWindows as its LPARAM, so it must outlive that call. An empty class_name
// accepts windows of every class.
struct WindowSearch {
    DWORD process_id;
    std::wstring_view class_name;
    std::vector<HWND> found;
};

BOOL CALLBACK collect_window(HWND window, LPARAM search_address) {
    auto& search = *reinterpret_cast<WindowSearch*>(search_address);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // TRUE means go on with the next window, not that this one matched; FALSE would end the
    // enumeration early.
    if (owner != search.process_id) {
        return TRUE;
    }
    wchar_t class_name[256]{};
    GetClassNameW(window, class_name, 256);
    if (search.class_name.empty() || search.class_name == class_name) {
        search.found.push_back(window);
    }
    return TRUE;
}

BOOL CALLBACK collect_static_text(HWND control, LPARAM texts_address) {
    auto& texts = *reinterpret_cast<std::vector<std::wstring>*>(texts_address);
    wchar_t class_name[64]{};
    GetClassNameW(control, class_name, 64);
    // The style's type is a number in the low bits, not a set of flags, so it is masked and
    // compared as a whole. A message box's icon is a Static control too and would otherwise be
    // asked for its text.
    const bool picture = (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    if (lstrcmpiW(class_name, L"Static") == 0 && !picture) {
        if (std::wstring text = window_text(control); !text.empty()) {
            texts.push_back(std::move(text));
        }
    }
    return TRUE;
}

} // namespace

ScratchFolder::ScratchFolder(HookLibrary hook, std::wstring program_file_name)
    : path(make_unique_folder()), program_name(std::move(program_file_name)) {
    copy_file_or_fail(built_program, program_path());
    const fs::path& library = hook == HookLibrary::real ? built_hook_library
                              : hook == HookLibrary::real_with_test_entry
                                  ? built_hook_library_with_test_entry
                                  : built_recording_hook;
    // Whichever library was chosen gets the same file name, so the variants are exchanged without
    // the program being told.
    copy_file_or_fail(library, path / L"hotahook64.dll");
}

// The error is swallowed because a destructor must not throw. Windows does not delete the file of
// a running program, so a Program should be destroyed before its folder, which declaring it after
// the folder ensures.
ScratchFolder::~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path, error);
}

fs::path source_path(std::string_view relative) {
    return source_tree / fs::path(relative);
}

void write_file(const ScratchFolder& folder, const fs::path& relative, std::string_view bytes) {
    const fs::path target = folder.path / relative;
    std::error_code error;
    // An error here needs no check of its own: without the parent folder the stream fails to open
    // and the test below reports it.
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fail("cannot write " + target.string());
    }
}

void write_settings(const ScratchFolder& folder, std::string_view text) {
    write_file(folder, L"hotaru.ini", text);
}

void copy_into(const ScratchFolder& folder, const fs::path& source, const fs::path& relative) {
    std::error_code error;
    fs::create_directories((folder.path / relative).parent_path(), error);
    copy_file_or_fail(source, folder.path / relative);
}

void write_small_layout(const ScratchFolder& folder, const fs::path& relative) {
    write_file(folder, relative, "[シフト無し]\r\nう,し,て,け,せ\r\n");
}

// A file that can't be opened reads as an empty string, so hook_calls gives no calls and
// read_settings an empty text for it.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::u16string read_settings(const ScratchFolder& folder) {
    const std::string bytes = read_file(folder.path / L"hotaru.ini");
    // The bytes FF FE mark UTF-16LE; anything else is taken as UTF-8. The division drops an odd
    // last byte: 7 bytes give (7 - 2) / 2 = 2 units, and 4 bytes are copied.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text((bytes.size() - 2) / 2, u'\0');
        std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
        return text;
    }
    return to_utf16(widen_utf8(bytes));
}

std::wstring settings_value(const ScratchFolder& folder, const wchar_t* key) {
    wchar_t value[1024]{};
    // The full path matters: given a bare file name, the profile functions look in the Windows
    // folder instead. A missing key comes back as an empty string, just like an empty value.
    const std::wstring file = (folder.path / L"hotaru.ini").wstring();
    GetPrivateProfileStringW(L"parameter", key, L"", value, 1024, file.c_str());
    return value;
}

std::vector<HookCall> hook_calls(const ScratchFolder& folder) {
    std::istringstream lines(read_file(folder.path / hook_log_name));
    std::vector<HookCall> calls;
    HookCall call{};
    // Reading stops at the first pair that is incomplete or doesn't parse, so a half-written last
    // entry is left out.
    while (lines >> call.argument >> call.hook_enabled) {
        calls.push_back(call);
    }
    return calls;
}

Program::Program(const ScratchFolder& folder) {
    const std::wstring program = folder.program_path().wstring();
    // CreateProcessW may write into the command line, so it needs a modifiable string. The quotes
    // keep a path with spaces together as one argument.
    std::wstring command_line = L"\"" + program + L"\"";
    // Started from elsewhere: the program must find its files beside itself, not in the
    // current directory.
    const std::wstring current_directory = folder.path.parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        current_directory.c_str(), &startup, &started)) {
        fail("cannot start " + narrow(program) + ": " + last_error_text());
    }
    CloseHandle(started.hThread);
    // The process handle stays open until the destructor, which keeps the exit code readable and
    // the process id from being reused after the program has ended.
    process = started.hProcess;
    process_id = started.dwProcessId;
}

Program::~Program() {
    if (is_running(*this)) {
        kill(*this);
    }
    CloseHandle(process);
}

bool is_running(const Program& program) {
    return WaitForSingleObject(program.process, 0) == WAIT_TIMEOUT;
}

HWND wait_for_main_window(Program& program, std::chrono::milliseconds timeout) {
    wait_until(
        [&] {
            for (HWND window : windows_of(program.process_id, L"Hotaru64")) {
                if (window_text(window) == L"Hotaru64") {
                    program.window = window;
                    return true;
                }
            }
            // An ended program also ends the wait, so a crash at start doesn't cost the whole
            // timeout; program.window then keeps the value it had.
            return !is_running(program);
        },
        timeout);
    return program.window;
}

std::optional<DWORD> wait_for_exit(const Program& program, std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(program.process, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(program.process, &code);
    return code;
}

// Termination only begins with the first call; the wait lets the process really end, so that its
// files can be deleted afterwards. Exit code 99 marks a program that was killed here.
void kill(const Program& program) {
    TerminateProcess(program.process, 99);
    WaitForSingleObject(program.process, 10000);
}

void post_tray_notification(const Program& program, UINT mouse_message) {
    PostMessageW(program.window, WM_TRAY_NOTIFY, 1, static_cast<LPARAM>(mouse_message));
}

void post_command(const Program& program, int command) {
    PostMessageW(program.window, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// A sent message is handled as soon as the thread looks for messages, possibly before one
// posted earlier; but once the thread has answered it, it takes the posted ones next. So each
// round gives the thread a moment to take them, and the following sent message is answered
// only after their handling (or inside a dialog that one of them opened). Windows offers no
// posted marker whose effect another process can read under Wine, hence the rounds.
bool settle(const Program& program) {
    for (int round = 0; round < 3; ++round) {
        DWORD_PTR result = 0;
        // A window that is gone or gives no answer within 5 seconds makes the result false,
        // without the remaining rounds.
        if (!SendMessageTimeoutW(program.window, WM_NULL, 0, 0, SMTO_NORMAL, send_timeout_ms,
                                 &result)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<HWND> windows_of(DWORD process_id, std::wstring_view class_name) {
    WindowSearch search{process_id, class_name, {}};
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Sends WM_GETTEXT itself because GetWindowTextW does not fetch the text of a control in another
// process. A hung window gives an empty text instead of blocking the test, and a text longer than
// 1023 units is cut.
std::wstring window_text(HWND window) {
    wchar_t text[1024]{};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, send_timeout_ms, &copied)) {
        return {};
    }
    return std::wstring(text, copied);
}

HWND wait_for_dialog(const Program& program, std::wstring_view caption,
                     std::chrono::milliseconds timeout) {
    HWND dialog = nullptr;
    wait_until(
        [&] {
            // #32770 is the system's class for dialogs, message boxes included, so the caption
            // tells them apart. A dialog exists before it is shown, hence the visibility test.
            for (HWND window : windows_of(program.process_id, L"#32770")) {
                if (IsWindowVisible(window) && window_text(window) == caption) {
                    dialog = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return dialog;
}

std::wstring message_box_text(HWND box) {
    std::vector<std::wstring> texts;
    EnumChildWindows(box, collect_static_text, reinterpret_cast<LPARAM>(&texts));
    std::wstring joined;
    for (const std::wstring& text : texts) {
        joined += joined.empty() ? text : L"\n" + text;
    }
    return joined;
}

// Posts the notification a click would cause, so the dialog needs no focus. Being posted, it also
// doesn't block when the handler opens another modal dialog.
void press_button(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void post_key(HWND window, UINT virtual_key) {
    // The scan code belongs in bits 16 to 23, above the repeat count of 1. Bits 30 and 31 mark a
    // release: for Enter with scan code 0x1C, the press carries 0x001C0001 and the release
    // 0xC01C0001.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(window, WM_KEYDOWN, virtual_key, 1 | scan);
    PostMessageW(window, WM_KEYUP, virtual_key,
                 static_cast<LPARAM>(1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31)));
}

bool wait_until_gone(HWND window, std::chrono::milliseconds timeout) {
    return wait_until([&] { return !IsWindow(window); }, timeout);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before the clock, so it runs at least once even with a zero timeout.
    // The wait can overrun by one sleep of 20 ms and the time the condition itself takes.
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool show_for_screenshot(const std::filesystem::path& folder, const wchar_t* name) {
    // The temporary stream closes at the end of this statement, so the .ready file is complete
    // before the wait begins. Whoever takes the picture answers by creating the .done file;
    // without it the result is false after 60 seconds.
    std::ofstream(folder / (std::wstring(name) + L".ready")).put('\n');
    return wait_until(
        [&] { return std::filesystem::exists(folder / (std::wstring(name) + L".done")); },
        std::chrono::seconds(60));
}

// Null means that the section doesn't exist or can't be mapped. The caller gets a private copy,
// which stays valid after the program ends.
std::unique_ptr<LayoutBlock> read_block() {
    HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, as_wide(section_name));
    if (section == nullptr) {
        return nullptr;
    }
    std::unique_ptr<LayoutBlock> copy;
    if (const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(LayoutBlock))) {
        copy = std::make_unique<LayoutBlock>();
        std::memcpy(copy.get(), view, sizeof(LayoutBlock));
        UnmapViewOfFile(view);
    }
    CloseHandle(section);
    return copy;
}

std::u16string layout_of(const LayoutBlock& block) {
    std::u16string text;
    // The loop is also bounded by the array, so a name that fills it without a NUL is read whole.
    for (char16_t unit : block.layout) {
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

ScreenCapture capture_screen(const RECT& area) {
    ScreenCapture capture;
    capture.width = area.right - area.left;
    capture.height = area.bottom - area.top;
    if (capture.width <= 0 || capture.height <= 0) {
        return capture;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.width;
    info.bmiHeader.biHeight = -capture.height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, capture.width, capture.height, screen, area.left, area.top, SRCCOPY);
    // GDI may batch its drawing; the flush makes sure the copy has been carried out before the
    // bitmap's memory is read directly.
    GdiFlush();
    const auto* bgrx = static_cast<const std::uint8_t*>(bits);
    capture.pixels.resize(static_cast<size_t>(capture.width) * capture.height);
    for (size_t i = 0; i < capture.pixels.size(); ++i) {
        // Each pixel lies in memory as blue, green, red and an unused byte: 10 20 30 00 in hex
        // becomes RGB(0x30, 0x20, 0x10). Rows of 32-bit pixels have no padding, so pixel (x, y) is
        // at index y * width + x.
        capture.pixels[i] = RGB(bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]);
    }
    // A bitmap can't be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}

} // namespace hotaru::e2e
