// hotahook64.dll: the keyboard hook that converts keystrokes with the tables of the block.
// enableHook(1) opens the library's own read-only view of the section and installs a low-level
// keyboard hook on the calling thread; enableHook(0) sends whatever is still pending, removes the
// hook and unmaps. Both idempotent. The conversion itself is the engine's; this file only
// translates between the hook's structs, SendInput and the thread's timers.
#define HOTAHOOK_BUILDING
#include <windows.h>

#include <imm.h>

#include <algorithm>
#include <array>

#include "block/hook_interface.h"
#include "block/layout_block.h"
#include "block/wide_text.h"
#include "hook/engine/conversion_engine.h"

namespace {

using hotaru::ConversionEngine;
using hotaru::InputMode;
using hotaru::Reaction;
using hotaru::Stroke;

// Marks the library's own SendInput events, which the hook lets through untouched.
constexpr ULONG_PTR own_input_marker = 0x48544B59;
// How often the focused window, its IME state and its keyboard layout are looked at again.
constexpr UINT refresh_interval_ms = 100;
// The longest the refresh waits for another program's IME window to answer.
constexpr UINT ime_query_timeout_ms = 50;
constexpr WPARAM ime_get_conversion_mode = 0x0001; // IMC_GETCONVERSIONMODE
constexpr WPARAM ime_get_open_status = 0x0005;     // IMC_GETOPENSTATUS

HMODULE library_module = nullptr;
HANDLE section_handle = nullptr;
const hotaru::LayoutBlock* block_view = nullptr;
HHOOK keyboard_hook = nullptr;
UINT_PTR decision_timer = 0;
UINT_PTR refresh_timer = 0;

ConversionEngine engine;
InputMode input_mode = InputMode::ime_off;
HWND focus_window = nullptr;
HKL keyboard_layout = nullptr;
std::array<INPUT, 2 * hotaru::max_output_strokes> inputs;

void CALLBACK decision_timer_procedure(HWND, UINT, UINT_PTR, DWORD now);

KEYBDINPUT key_input(WORD virtual_key, WORD scan_code, DWORD flags) {
    KEYBDINPUT key{};
    key.wVk = virtual_key;
    key.wScan = scan_code;
    key.dwFlags = flags;
    key.dwExtraInfo = own_input_marker;
    return key;
}

void send_output(std::span<const Stroke> output) {
    UINT count = 0;
    auto add = [&](const KEYBDINPUT& key) {
        inputs[count] = {};
        inputs[count].type = INPUT_KEYBOARD;
        inputs[count].ki = key;
        ++count;
    };
    for (const Stroke& stroke : output) {
        const DWORD extended = stroke.extended ? KEYEVENTF_EXTENDEDKEY : 0;
        switch (stroke.kind) {
        case Stroke::Kind::key_down:
            add(key_input(stroke.virtual_key, stroke.scan_code, extended));
            break;
        case Stroke::Kind::key_up:
            add(key_input(stroke.virtual_key, stroke.scan_code, extended | KEYEVENTF_KEYUP));
            break;
        case Stroke::Kind::character:
            add(key_input(0, stroke.character, KEYEVENTF_UNICODE));
            add(key_input(0, stroke.character, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
            break;
        }
    }
    if (count > 0) {
        SendInput(count, inputs.data(), sizeof(INPUT));
    }
}

// Sends the engine's output and keeps its one timer as it asks.
void carry_out(const Reaction& reaction) {
    send_output(reaction.output);
    if (reaction.deadline) {
        const auto remaining = static_cast<std::int32_t>(*reaction.deadline - GetTickCount());
        const UINT delay = static_cast<UINT>(std::max<std::int32_t>(remaining, USER_TIMER_MINIMUM));
        decision_timer = SetTimer(nullptr, decision_timer, delay, decision_timer_procedure);
    } else if (decision_timer != 0) {
        KillTimer(nullptr, decision_timer);
        decision_timer = 0;
    }
}

void CALLBACK decision_timer_procedure(HWND, UINT, UINT_PTR, DWORD now) {
    carry_out(hotaru::handle_timer(engine, now));
}

std::uint8_t held_modifiers() {
    auto held = [](int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; };
    std::uint8_t modifiers = 0;
    if (held(VK_LSHIFT)) {
        modifiers |= hotaru::left_shift_held;
    }
    if (held(VK_RSHIFT)) {
        modifiers |= hotaru::right_shift_held;
    }
    if (held(VK_CONTROL)) {
        modifiers |= hotaru::control_held;
    }
    if (held(VK_MENU)) {
        modifiers |= hotaru::alt_held;
    }
    if (held(VK_LWIN) || held(VK_RWIN)) {
        modifiers |= hotaru::windows_held;
    }
    return modifiers;
}

LRESULT CALLBACK keyboard_hook_procedure(int code, WPARAM message, LPARAM event) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    if (code != HC_ACTION || info->dwExtraInfo == own_input_marker) {
        return CallNextHookEx(keyboard_hook, code, message, event);
    }
    hotaru::KeyEvent key;
    key.scan_code = static_cast<std::uint16_t>(info->scanCode);
    key.virtual_key = static_cast<std::uint16_t>(info->vkCode);
    key.extended = (info->flags & LLKHF_EXTENDED) != 0;
    key.down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    key.time = info->time;
    // Injected events may carry only one of the two codes.
    if (key.virtual_key == 0) {
        key.virtual_key = static_cast<std::uint16_t>(
            MapVirtualKeyW(key.scan_code | (key.extended ? 0xE000u : 0u), MAPVK_VSC_TO_VK_EX));
    } else if (key.scan_code == 0) {
        key.scan_code =
            static_cast<std::uint16_t>(MapVirtualKeyW(key.virtual_key, MAPVK_VK_TO_VSC));
    }
    const Reaction reaction = hotaru::handle_key(engine, key, {input_mode});
    carry_out(reaction);
    return reaction.disposition == hotaru::Disposition::swallow
               ? 1
               : CallNextHookEx(keyboard_hook, code, message, event);
}

// The keys that type the printable ASCII characters on the focused window's keyboard layout.
void fill_typing_layout(HKL layout) {
    for (char16_t character = hotaru::TypingLayout::first; character <= hotaru::TypingLayout::last;
         ++character) {
        hotaru::TypingLayout::Key& key =
            engine.typing_layout.keys[character - hotaru::TypingLayout::first];
        key = {};
        const SHORT scan = VkKeyScanExW(static_cast<wchar_t>(character), layout);
        const int shift_state = (scan >> 8) & 0xFF;
        if (scan == -1 || (shift_state & ~1) != 0) {
            continue; // no key, or one that needs Ctrl or Alt: sent as a character
        }
        key.virtual_key = static_cast<std::uint16_t>(scan & 0xFF);
        key.scan_code =
            static_cast<std::uint16_t>(MapVirtualKeyExW(key.virtual_key, MAPVK_VK_TO_VSC, layout));
        key.shift = (shift_state & 1) != 0;
    }
}

InputMode ime_input_mode(HWND window) {
    const HWND ime_window = ImmGetDefaultIMEWnd(window);
    if (ime_window == nullptr) {
        return InputMode::ime_off;
    }
    DWORD_PTR open = 0;
    DWORD_PTR conversion = 0;
    if (!SendMessageTimeoutW(ime_window, WM_IME_CONTROL, ime_get_open_status, 0, SMTO_ABORTIFHUNG,
                             ime_query_timeout_ms, &open) ||
        open == 0 ||
        !SendMessageTimeoutW(ime_window, WM_IME_CONTROL, ime_get_conversion_mode, 0,
                             SMTO_ABORTIFHUNG, ime_query_timeout_ms, &conversion) ||
        (conversion & IME_CMODE_NATIVE) == 0) {
        return InputMode::ime_off;
    }
    return (conversion & IME_CMODE_ROMAN) != 0 ? InputMode::romaji_input : InputMode::kana_input;
}

// Caches what the hook callback must not ask for itself: the focused window's IME state and
// keyboard layout. A focus change decides everything pending.
void refresh_context() {
    const HWND foreground = GetForegroundWindow();
    const DWORD thread = GetWindowThreadProcessId(foreground, nullptr);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    HWND focus = foreground;
    if (thread != 0 && GetGUIThreadInfo(thread, &gui) && gui.hwndFocus != nullptr) {
        focus = gui.hwndFocus;
    }
    if (focus != focus_window) {
        focus_window = focus;
        carry_out(hotaru::resolve_all(engine, GetTickCount()));
        hotaru::synchronise_modifiers(engine, held_modifiers());
    }
    const HKL layout = GetKeyboardLayout(thread);
    if (layout != keyboard_layout) {
        keyboard_layout = layout;
        fill_typing_layout(layout);
    }
    input_mode = focus != nullptr ? ime_input_mode(focus) : InputMode::ime_off;
}

void CALLBACK refresh_timer_procedure(HWND, UINT, UINT_PTR, DWORD) {
    refresh_context();
}

void open_block() {
    if (block_view != nullptr) {
        return;
    }
    section_handle = OpenFileMappingW(FILE_MAP_READ, FALSE, hotaru::as_wide(hotaru::section_name));
    if (section_handle == nullptr) {
        return;
    }
    block_view = static_cast<const hotaru::LayoutBlock*>(
        MapViewOfFile(section_handle, FILE_MAP_READ, 0, 0, sizeof(hotaru::LayoutBlock)));
}

void close_block() {
    if (block_view != nullptr) {
        UnmapViewOfFile(block_view);
        block_view = nullptr;
    }
    if (section_handle != nullptr) {
        CloseHandle(section_handle);
        section_handle = nullptr;
    }
}

void install_hook() {
    open_block();
    hotaru::reset_engine(engine);
    engine.block = block_view;
    focus_window = nullptr;
    keyboard_layout = nullptr;
    refresh_context();
    keyboard_hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_procedure, library_module, 0);
    refresh_timer = SetTimer(nullptr, 0, refresh_interval_ms, refresh_timer_procedure);
}

void remove_hook() {
    carry_out(hotaru::resolve_all(engine, GetTickCount()));
    if (decision_timer != 0) {
        KillTimer(nullptr, decision_timer);
        decision_timer = 0;
    }
    if (refresh_timer != 0) {
        KillTimer(nullptr, refresh_timer);
        refresh_timer = 0;
    }
    UnhookWindowsHookEx(keyboard_hook);
    keyboard_hook = nullptr;
    hotaru::reset_engine(engine);
    engine.block = nullptr;
    close_block();
}

} // namespace

void enableHook(bool enable) {
    if (enable) {
        if (keyboard_hook == nullptr) {
            install_hook();
        }
        return;
    }
    if (keyboard_hook != nullptr) {
        remove_hook();
    }
    close_block();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        library_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
