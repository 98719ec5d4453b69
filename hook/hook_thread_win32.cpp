#include "hook/hook_thread_win32.h"

#include <windows.h>

#include <ime.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "hook/engine/conversion_engine.h"
#include "hook/ime_watcher_win32.h"
#include "hook/key_output_win32.h"

namespace hotaru {
namespace {

constexpr UINT focus_changed_message = WM_APP + 1;
constexpr UINT drop_hook_message = WM_APP + 2;
// How often the thread looks whether Windows still calls its hook.
constexpr DWORD health_check_interval_ms = 250;
// The longest the first key after an IME toggle key waits for the watcher's answer.
constexpr DWORD toggle_answer_wait_ms = 50;

HANDLE hook_thread = nullptr;
std::atomic<DWORD> hook_thread_id{0};
HANDLE stop_event = nullptr;
HANDLE started_event = nullptr;
const LayoutBlock* thread_block = nullptr;

// --- The hook thread's own state: touched by that thread only. ---

const EngineHandle engine_state = make_engine();
ConversionEngine& engine = *engine_state;
HHOOK keyboard_hook = nullptr;
LARGE_INTEGER counter_frequency{};

// The engine's one timer, as a moment of the performance counter the message loop waits for.
struct DecisionTimer {
    std::optional<std::uint32_t> deadline; // the engine's tick
    LONGLONG due = 0;                      // the same moment on the performance counter
};
DecisionTimer decision_timer;

struct HookHealth {
    std::uint64_t events_seen = 0;     // every call of the hook, counted by the hook
    std::uint64_t events_at_check = 0; // the count at the last check
    DWORD last_input = 0;              // the system's last-input tick at the last check
    LONGLONG next_check = 0;
};
HookHealth health;

std::uint32_t seen_focus_serial = 0;
// blocked: SendInput refused the output for the focused window; holds until the focus moves.
Injection refused_injection = Injection::allowed;
std::optional<HKL> filled_layout;
std::optional<std::uint16_t> unanswered_toggle;

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG counter_after(LONGLONG from, DWORD milliseconds) {
    return from + counter_frequency.QuadPart * milliseconds / 1000;
}

// A wait's timeout is in whole milliseconds.
enum class Rounding : std::uint8_t {
    up,   // never wakes early: for checks whose exact moment does not matter
    down, // never wakes late: the loop then polls out the last fraction of a millisecond, so a
          // decision goes out within moments of its deadline rather than up to 1 ms after it
};

DWORD milliseconds_until(LONGLONG due, LONGLONG now, Rounding rounding) {
    if (due <= now) {
        return 0;
    }
    const LONGLONG scaled = (due - now) * 1000;
    const LONGLONG frequency = counter_frequency.QuadPart;
    return static_cast<DWORD>(rounding == Rounding::up ? (scaled + frequency - 1) / frequency
                                                       : scaled / frequency);
}

void arm(std::optional<std::uint32_t> deadline) {
    if (deadline == decision_timer.deadline) {
        return;
    }
    decision_timer.deadline = deadline;
    if (deadline) {
        const auto remaining = static_cast<std::int32_t>(*deadline - GetTickCount());
        decision_timer.due =
            counter_after(counter_now(), static_cast<DWORD>(std::max<std::int32_t>(remaining, 0)));
    }
}

Delivery send(std::span<const Stroke> output) {
    const Delivery delivery = send_strokes(output);
    if (delivery == Delivery::refused) {
        refused_injection = Injection::blocked;
    }
    return delivery;
}

// Output that answers no event (the timer, a focus change, removal): sent as it is.
void carry_out(const Reaction& reaction) {
    send(reaction.output);
    arm(reaction.deadline);
}

std::uint8_t held_modifiers() {
    auto held = [](int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; };
    std::uint8_t modifiers = 0;
    if (held(VK_LSHIFT)) {
        modifiers |= left_shift_held;
    }
    if (held(VK_RSHIFT)) {
        modifiers |= right_shift_held;
    }
    if (held(VK_CONTROL)) {
        modifiers |= control_held;
    }
    if (held(VK_MENU)) {
        modifiers |= alt_held;
    }
    if (held(VK_LWIN) || held(VK_RWIN)) {
        modifiers |= windows_held;
    }
    return modifiers;
}

// Mouse buttons are no keys, and the modifiers are told by held_modifiers.
bool adoptable(int virtual_key) {
    switch (virtual_key) {
    case VK_LBUTTON:
    case VK_RBUTTON:
    case VK_MBUTTON:
    case VK_XBUTTON1:
    case VK_XBUTTON2:
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
        return false;
    default:
        return true;
    }
}

// The keys already down when the hook starts seeing events keep passing as they are, so that
// the application that saw them go down also sees them go up.
void adopt_held_keys() {
    const std::uint32_t now = GetTickCount();
    for (int virtual_key = 1; virtual_key < 0xFF; ++virtual_key) {
        if (!adoptable(virtual_key) || (GetAsyncKeyState(virtual_key) & 0x8000) == 0) {
            continue;
        }
        const UINT code = MapVirtualKeyW(static_cast<UINT>(virtual_key), MAPVK_VK_TO_VSC_EX);
        KeyEvent key;
        key.scan_code = static_cast<std::uint16_t>(code & 0xFF);
        key.virtual_key = static_cast<std::uint16_t>(virtual_key);
        key.extended = (code & 0xFF00) != 0;
        key.down = true;
        key.time = now;
        if (key.scan_code != 0) {
            adopt_held_key(engine, key);
        }
    }
}

// What the hook saw before it started, or missed while it was gone.
void catch_up_with_keyboard() {
    synchronise_modifiers(engine, held_modifiers());
    adopt_held_keys();
}

// The keys that type the printable ASCII characters on the focused window's keyboard layout.
void fill_typing_layout(HKL layout) {
    TypingLayout typing;
    for (char16_t character = TypingLayout::first; character <= TypingLayout::last; ++character) {
        TypingLayout::Key& key = typing.keys[character - TypingLayout::first];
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
    use_typing_layout(engine, typing);
}

void follow_keyboard_layout() {
    const HKL layout = focused_keyboard_layout();
    if (filled_layout != layout) {
        filled_layout = layout;
        fill_typing_layout(layout);
    }
}

// A new focus: what was pending is decided for the window that had it, the modifiers are read
// again, and output may be sent to the new window.
void follow_focus(const FocusSnapshot& snapshot) {
    if (snapshot.focus_serial == seen_focus_serial) {
        return;
    }
    seen_focus_serial = snapshot.focus_serial;
    refused_injection = Injection::allowed;
    carry_out(resolve_all(engine, GetTickCount()));
    synchronise_modifiers(engine, held_modifiers());
}

// The keys that switch the IME or its mode: the cached IME state is stale once one has passed.
bool is_ime_toggle_key(std::uint16_t virtual_key) {
    switch (virtual_key) {
    case VK_KANA:
    case VK_IME_ON:
    case VK_KANJI:
    case VK_IME_OFF:
    case VK_DBE_ALPHANUMERIC: // also VK_OEM_ATTN, 英数
    case VK_DBE_KATAKANA:
    case VK_DBE_HIRAGANA:
    case VK_OEM_AUTO: // 半角/全角
    case VK_OEM_ENLW:
    case VK_DBE_ROMAN:
    case VK_DBE_NOROMAN:
        return true;
    default:
        return false;
    }
}

KeyEvent key_event(WPARAM message, const KBDLLHOOKSTRUCT& info) {
    KeyEvent key;
    key.scan_code = static_cast<std::uint16_t>(info.scanCode);
    key.virtual_key = static_cast<std::uint16_t>(info.vkCode);
    key.extended = (info.flags & LLKHF_EXTENDED) != 0;
    key.down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    key.time = info.time;
    // Injected events may carry only one of the two codes.
    if (key.virtual_key == 0) {
        key.virtual_key = static_cast<std::uint16_t>(
            MapVirtualKeyW(key.scan_code | (key.extended ? 0xE000u : 0u), MAPVK_VSC_TO_VK_EX));
    } else if (key.scan_code == 0) {
        key.scan_code =
            static_cast<std::uint16_t>(MapVirtualKeyW(key.virtual_key, MAPVK_VK_TO_VSC));
    }
    return key;
}

Disposition convert(const KeyEvent& key) {
    if (unanswered_toggle && key.down) {
        // The key after an IME toggle converts for the IME's new state if the watcher can tell
        // it in time; it waits once, and only briefly.
        await_toggle_answer(*unanswered_toggle, toggle_answer_wait_ms);
        unanswered_toggle.reset();
    }
    const FocusSnapshot snapshot = focus_snapshot();
    follow_focus(snapshot);
    follow_keyboard_layout();
    const Injection injection =
        snapshot.injection == Injection::blocked ? Injection::blocked : refused_injection;
    const Reaction reaction = handle_key(engine, key, {snapshot.mode, injection});
    Disposition disposition = reaction.disposition;
    if (send(reaction.output) == Delivery::refused) {
        // Nothing was sent: the key goes on as it came rather than being lost.
        output_failed(engine, key);
        disposition = Disposition::pass;
    }
    arm(reaction.deadline);
    if (disposition == Disposition::pass && key.down && is_ime_toggle_key(key.virtual_key)) {
        unanswered_toggle = note_ime_toggle();
    }
    return disposition;
}

LRESULT CALLBACK keyboard_hook_procedure(int code, WPARAM message, LPARAM event) {
    if (code != HC_ACTION) {
        return CallNextHookEx(nullptr, code, message, event);
    }
    ++health.events_seen;
    const auto& info = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    if (info.dwExtraInfo == own_input_marker) {
        return CallNextHookEx(nullptr, code, message, event);
    }
    const Disposition disposition = convert(key_event(message, info));
    return disposition == Disposition::swallow ? 1 : CallNextHookEx(nullptr, code, message, event);
}

HHOOK set_hook() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&hook_thread_id), &module);
    return SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_procedure, module, 0);
}

DWORD last_input_tick() {
    LASTINPUTINFO last{};
    last.cbSize = sizeof last;
    GetLastInputInfo(&last);
    return last.dwTime;
}

// A failed installation leaves no hook and is tried again at the next check.
void install_hook() {
    keyboard_hook = set_hook();
    if (keyboard_hook != nullptr) {
        catch_up_with_keyboard();
    }
    health.events_at_check = health.events_seen;
    health.last_input = last_input_tick();
}

// Input arrived that the hook never saw: Windows may have dropped the hook (it does so with a
// hook it finds too slow, without a word). The new hook goes in before the old one comes out,
// so no key slips through between them (no call reaches this thread in between, as it takes
// none); an old hook that can no longer be removed was gone.
void reinstall_hook() {
    const HHOOK fresh = set_hook();
    if (fresh == nullptr) {
        return; // the old one may still work; the next check tries again
    }
    const HHOOK old = keyboard_hook;
    keyboard_hook = fresh;
    if (!UnhookWindowsHookEx(old)) {
        carry_out(resolve_all(engine, GetTickCount()));
        catch_up_with_keyboard();
    }
}

void check_health() {
    if (keyboard_hook == nullptr) {
        install_hook();
        return;
    }
    const DWORD last_input = last_input_tick();
    const bool input_arrived = last_input != health.last_input;
    const bool hook_silent = health.events_seen == health.events_at_check;
    health.last_input = last_input;
    health.events_at_check = health.events_seen;
    if (input_arrived && hook_silent) {
        reinstall_hook();
    }
}

void fire_decision_timer() {
    const std::uint32_t deadline = *decision_timer.deadline;
    std::uint32_t now = GetTickCount();
    if (static_cast<std::int32_t>(now - deadline) < 0) {
        now = deadline; // the performance counter has reached it; the tick count is coarser
    }
    decision_timer.deadline.reset();
    carry_out(handle_timer(engine, now));
}

void handle_thread_message(const MSG& message) {
    switch (message.message) {
    case focus_changed_message:
        follow_focus(focus_snapshot());
        break;
    case drop_hook_message:
        UnhookWindowsHookEx(keyboard_hook); // the handle is kept on purpose
        break;
    default:
        break;
    }
}

// Waits for the stop event, the hook's calls, the watcher's messages, the decision timer and
// the next health check, whichever comes first.
void run_message_loop() {
    health.next_check = counter_after(counter_now(), health_check_interval_ms);
    for (;;) {
        const LONGLONG before = counter_now();
        DWORD timeout = milliseconds_until(health.next_check, before, Rounding::up);
        if (decision_timer.deadline) {
            timeout =
                std::min(timeout, milliseconds_until(decision_timer.due, before, Rounding::down));
        }
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &stop_event, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) {
            return;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd == nullptr) {
                handle_thread_message(message);
            } else {
                DispatchMessageW(&message);
            }
        }
        const LONGLONG now = counter_now();
        if (decision_timer.deadline && decision_timer.due <= now) {
            fire_decision_timer();
        }
        if (health.next_check <= now) {
            check_health();
            health.next_check = counter_after(now, health_check_interval_ms);
        }
    }
}

DWORD WINAPI hook_thread_main(void*) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's message queue
    timeBeginPeriod(1);
    QueryPerformanceFrequency(&counter_frequency);
    reset_engine(engine);
    use_block(engine, thread_block);
    decision_timer = {};
    health = {};
    refused_injection = Injection::allowed;
    filled_layout.reset();
    unanswered_toggle.reset();

    start_watcher(GetCurrentThreadId(), focus_changed_message);
    seen_focus_serial = focus_snapshot().focus_serial;
    follow_keyboard_layout();
    install_hook();
    SetEvent(started_event);

    run_message_loop();

    carry_out(resolve_all(engine, GetTickCount()));
    if (keyboard_hook != nullptr) {
        UnhookWindowsHookEx(keyboard_hook);
        keyboard_hook = nullptr;
    }
    stop_watcher();
    reset_engine(engine);
    use_block(engine, nullptr);
    timeEndPeriod(1);
    return 0;
}

} // namespace

void start_hook_thread(const LayoutBlock* block) {
    if (hook_thread != nullptr) {
        return;
    }
    thread_block = block;
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    started_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    hook_thread = CreateThread(nullptr, 0, hook_thread_main, nullptr, 0, &id);
    if (hook_thread != nullptr) {
        hook_thread_id = id;
        const HANDLE waited[] = {started_event, hook_thread};
        WaitForMultipleObjects(2, waited, FALSE, INFINITE);
    } else {
        CloseHandle(stop_event);
        CloseHandle(started_event);
        stop_event = started_event = nullptr;
    }
}

void stop_hook_thread() {
    if (hook_thread == nullptr) {
        return;
    }
    SetEvent(stop_event);
    WaitForSingleObject(hook_thread, INFINITE);
    CloseHandle(hook_thread);
    CloseHandle(stop_event);
    CloseHandle(started_event);
    hook_thread = stop_event = started_event = nullptr;
    hook_thread_id = 0;
}

void drop_hook_unnoticed() {
    if (const DWORD id = hook_thread_id) {
        PostThreadMessageW(id, drop_hook_message, 0, 0);
    }
}

} // namespace hotaru
