#include "tune/key_recorder_win32.h"

#include <atomic>

#include "block/layout_block.h"
#include "engine/key_event_win32.h"

namespace hotaru {
namespace {

constexpr UINT renew_hook_message = WM_APP + 2;
// How often the hook is installed again while the window is in front.
constexpr UINT renewal_interval_ms = 250;

HANDLE recorder_thread = nullptr;
DWORD recorder_thread_id = 0;
HWND target_window = nullptr;
HHOOK recorder_hook = nullptr;
HANDLE started_event = nullptr;
std::atomic<bool> hook_installed{false};

WPARAM packed_key(WPARAM message, const KBDLLHOOKSTRUCT& info) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool extended = (info.flags & LLKHF_EXTENDED) != 0;
    return static_cast<WPARAM>(info.scanCode & 0xFFFF) |
           (static_cast<WPARAM>(info.vkCode & 0xFFFF) << 16) |
           (static_cast<WPARAM>(extended ? 1 : 0) << 32) |
           (static_cast<WPARAM>(down ? 1 : 0) << 33);
}

// The resident program's own output (marked by its hook library) and other programs' Unicode
// characters are no key of the keyboard; every other event is, whoever sent it.
LRESULT CALLBACK recorder_procedure(int code, WPARAM message, LPARAM event) {
    if (code == HC_ACTION) {
        const auto& info = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
        if (info.dwExtraInfo != own_input_marker && info.vkCode != VK_PACKET &&
            GetForegroundWindow() == target_window) {
            PostMessageW(target_window, recorded_key_message, packed_key(message, info),
                         static_cast<LPARAM>(info.time));
        }
    }
    return CallNextHookEx(nullptr, code, message, event);
}

HHOOK set_hook() {
    return SetWindowsHookExW(WH_KEYBOARD_LL, recorder_procedure, GetModuleHandleW(nullptr), 0);
}

// The new hook goes in before the old one comes out, so no key slips past.
void renew_hook() {
    if (const HHOOK fresh = set_hook()) {
        UnhookWindowsHookEx(recorder_hook);
        recorder_hook = fresh;
    }
}

// The resident program installs its hook anew whenever conversion is switched on again or its
// hook seems gone, and the newest hook is called first: this hook would then come second and see
// only what the resident program lets through. So while the window is in front, the hook goes in
// again every little while and is behind for at most that long.
void keep_hook_first() {
    if (GetForegroundWindow() == target_window) {
        renew_hook();
    }
}

DWORD WINAPI recorder_main(void*) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's message queue
    recorder_hook = set_hook();
    hook_installed = recorder_hook != nullptr;
    SetEvent(started_event);
    SetTimer(nullptr, 0, renewal_interval_ms, nullptr);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd != nullptr) {
            continue;
        }
        if (message.message == renew_hook_message) {
            renew_hook();
        } else if (message.message == WM_TIMER) {
            keep_hook_first();
        }
    }
    UnhookWindowsHookEx(recorder_hook);
    return 0;
}

} // namespace

bool start_key_recorder(HWND window) {
    target_window = window;
    started_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    recorder_thread = CreateThread(nullptr, 0, recorder_main, nullptr, 0, &recorder_thread_id);
    if (recorder_thread == nullptr) {
        return false;
    }
    WaitForSingleObject(started_event, INFINITE);
    return hook_installed;
}

void renew_key_recorder() {
    PostThreadMessageW(recorder_thread_id, renew_hook_message, 0, 0);
}

void stop_key_recorder() {
    if (recorder_thread == nullptr) {
        return;
    }
    PostThreadMessageW(recorder_thread_id, WM_QUIT, 0, 0);
    WaitForSingleObject(recorder_thread, INFINITE);
    CloseHandle(recorder_thread);
    CloseHandle(started_event);
    recorder_thread = nullptr;
}

KeyEvent recorded_key(WPARAM wparam, LPARAM lparam) {
    KeyEvent key;
    key.scan_code = static_cast<std::uint16_t>(wparam & 0xFFFF);
    key.virtual_key = static_cast<std::uint16_t>((wparam >> 16) & 0xFFFF);
    key.extended = ((wparam >> 32) & 1) != 0;
    key.down = ((wparam >> 33) & 1) != 0;
    key.time = static_cast<std::uint32_t>(lparam);
    complete_key_codes(key);
    return key;
}

} // namespace hotaru
