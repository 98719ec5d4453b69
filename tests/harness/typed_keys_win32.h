// What the typing tests share: a text field of the test's own process that holds the keyboard
// focus, key events sent with SendInput at chosen moments, and the message pump that lets the
// field take what arrives.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"

namespace hotaru::e2e {

// A top-level window of this process with an edit field that holds the keyboard focus.
struct TextField {
    HWND frame = nullptr;
    HWND edit = nullptr;

    TextField() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        frame = CreateWindowExW(0, L"STATIC", L"typing test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                40, 400, 120, nullptr, nullptr, instance, nullptr);
        edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 360,
                               30, frame, nullptr, instance, nullptr);
        bring_to_front();
    }
    ~TextField() { DestroyWindow(frame); }
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    void bring_to_front() const {
        SetForegroundWindow(frame);
        SetFocus(edit);
    }

    std::wstring text() const { return window_text(edit); }
    void clear() const { SetWindowTextW(edit, L""); }
};

inline void pump_messages_for(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    } while (GetTickCount() - start < milliseconds);
}

// Brings the field to the front with the focus, trying for up to 2 s (a closed window can hand
// the front to the desktop late under Wine), then gives the hook time to notice; whether it is.
inline bool field_in_front(const TextField& field) {
    const DWORD start = GetTickCount();
    while (GetForegroundWindow() != field.frame && GetTickCount() - start < 2000) {
        field.bring_to_front();
        pump_messages_for(50);
    }
    pump_messages_for(300);
    return GetForegroundWindow() == field.frame;
}

struct Key {
    WORD virtual_key;
    WORD scan_code;
};

// The keys of the shipped NICOLA layout's tests: thumb keys 無変換 (left) and space (right).
constexpr Key key_a{'A', 0x1E};
constexpr Key key_s{'S', 0x1F};
constexpr Key key_k{'K', 0x25};
constexpr Key space{VK_SPACE, 0x39};
constexpr Key non_convert{VK_NONCONVERT, 0x7B};

// One key event after `delay` ms, carrying both codes as a keyboard's events do.
struct Step {
    DWORD delay;
    Key key;
    bool down;
};

inline void send_key(Key key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.virtual_key;
    input.ki.wScan = key.scan_code;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

inline void play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        pump_messages_for(step.delay);
        send_key(step.key, step.down);
    }
}

// Pumps until the field holds `expected` or `timeout_ms` have passed.
inline bool text_arrives(const TextField& field, const std::wstring& expected, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    while (field.text() != expected) {
        if (GetTickCount() - start >= timeout_ms) {
            return false;
        }
        pump_messages_for(5);
    }
    return true;
}

inline std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// Whether the block comes to show conversion on (1) or off (0). The program writes hook_enabled
// right before it calls enableHook; the call itself follows within moments.
inline bool conversion_becomes(int state) {
    const bool reached = wait_until([state] {
        auto block = read_block();
        return block && block->hook_enabled == state;
    });
    pump_messages_for(300);
    return reached;
}

// The resident program started in `folder` with `settings` and the shipped NICOLA layout; null
// when its main window does not come up.
inline std::unique_ptr<Program> start_with_nicola(const ScratchFolder& folder,
                                                  std::string_view settings) {
    write_settings(folder, settings);
    copy_into(folder, source_path("layouts/nicola.hot"), L"layouts/nicola.hot");
    auto program = std::make_unique<Program>(folder);
    if (wait_for_main_window(*program) == nullptr) {
        return nullptr;
    }
    return program;
}

// The settings file rewritten as `settings` with zero_delay set, and the program told to read it
// again; whether it settled. The pause lets the hook library take up the new block.
inline bool reload_with_zero_delay(const Program& program, const ScratchFolder& folder,
                                   std::string_view settings, int zero_delay) {
    write_settings(folder,
                   std::string(settings) + "zero_delay=" + std::to_string(zero_delay) + "\r\n");
    post_command(program, IDM_RELOAD);
    const bool settled = settle(program);
    pump_messages_for(300);
    return settled;
}

// Tells the program, if there is one, to exit, and waits for it.
inline void exit_program(std::unique_ptr<Program>& program) {
    if (program) {
        post_command(*program, IDM_EXIT);
        wait_for_exit(*program);
    }
    program.reset();
}

} // namespace hotaru::e2e
