#include "hook/hook_thread_win32.h"

#include <windows.h>

#include <ime.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "engine/conversion_engine.h"
#include "engine/key_event_win32.h"
#include "hook/ime_watcher_win32.h"
#include "hook/key_output_win32.h"
#include "hook/thread_stack_win32.h"

namespace hotaru {
namespace {

constexpr UINT focus_changed_message = WM_APP + 1;
constexpr UINT drop_hook_message = WM_APP + 2;
// The longest a key waits for the watcher to answer a question about the IME.
constexpr DWORD watcher_answer_wait_ms = 50;
// A key after this long without one resumes typing: the IME may have been switched meanwhile
// by a means that announces nothing (the mouse), so the watcher asks it again first.
constexpr DWORD idle_pause_ms = 500;
constexpr wchar_t input_sink_class[] = L"HotaruHookInputSink";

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

// Whether Windows still calls the hook, told by the keyboard's raw input, which reaches the
// thread's input sink whatever has the focus. A raw key event with no call of the hook since the
// raw event before may just have come ahead of its call (several raw events can come before
// their calls when another program's hook ahead in the chain delays them), so the hook is then
// given hook_call_grace_ms: not called by then, it is gone. A call meanwhile ends the check.
constexpr DWORD hook_call_grace_ms = 250;

struct HookHealth {
    HWND input_sink = nullptr;
    std::uint64_t events_seen = 0;       // every call of the hook, counted by the hook
    std::uint64_t events_at_raw_key = 0; // the count when the last raw key event came
    std::optional<LONGLONG> check_due;   // when the hook must have been called
};
HookHealth health;

std::uint32_t seen_focus_serial = 0;
// kept_out: SendInput refused the output for the focused window; holds until the focus moves.
Injection refused_injection = Injection::allowed;
std::optional<HKL> filled_layout;
// The watcher's answer the next key-down waits for: after an IME toggle key passed, or when
// typing resumes after a pause.
std::optional<std::uint16_t> unanswered_question;
std::optional<std::uint32_t> last_key_time;

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG counter_after(LONGLONG from, DWORD milliseconds) {
    return from + counter_frequency.QuadPart * milliseconds / 1000;
}

// A wait's timeout is in whole milliseconds, rounded down so that it never wakes late: the loop
// then polls out the last fraction of a millisecond, so a decision goes out within moments of
// its deadline rather than up to 1 ms after it.
DWORD milliseconds_until(LONGLONG due, LONGLONG now) {
    if (due <= now) {
        return 0;
    }
    return static_cast<DWORD>((due - now) * 1000 / counter_frequency.QuadPart);
}

// The system's timer resolution is raised to 1 ms only while a decision waits for its
// deadline, so that the deadline is met closely without costing the whole system while idle. It
// is asked of ntdll, which every process has loaded, the call timeBeginPeriod makes underneath:
// the multimedia library (and the audio libraries it brings) would stay loaded for two calls.
using SetTimerResolution = LONG(NTAPI*)(ULONG resolution, BOOLEAN set, ULONG* current);
constexpr ULONG fine_timer_resolution = 10'000; // in units of 100 ns: 1 ms

const auto set_resolution = reinterpret_cast<SetTimerResolution>(reinterpret_cast<void*>(
    GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetTimerResolution")));

void hold_fine_timer_resolution(bool hold) {
    if (set_resolution != nullptr) {
        ULONG current = 0;
        set_resolution(fine_timer_resolution, hold ? TRUE : FALSE, &current);
    }
}

void arm(std::optional<std::uint32_t> deadline) {
    if (deadline == decision_timer.deadline) {
        return;
    }
    if (deadline.has_value() != decision_timer.deadline.has_value()) {
        hold_fine_timer_resolution(deadline.has_value());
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
        refused_injection = Injection::kept_out;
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
    focus_moved(engine);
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
    complete_key_codes(key);
    return key;
}

bool resumes_typing(const KeyEvent& key) {
    const bool resumed = !last_key_time || key.time - *last_key_time >= idle_pause_ms;
    last_key_time = key.time;
    return resumed && key.down;
}

Disposition convert(const KeyEvent& key) {
    if (resumes_typing(key) && !unanswered_question) {
        unanswered_question = ask_watcher(Question::typing_resumed);
    }
    if (unanswered_question && key.down) {
        // The key converts for the IME's current state if the watcher can tell it in time; it
        // waits once, and only briefly.
        await_answer(*unanswered_question, watcher_answer_wait_ms);
        unanswered_question.reset();
    }
    const FocusSnapshot snapshot = focus_snapshot();
    follow_focus(snapshot);
    follow_keyboard_layout();
    const Injection injection =
        snapshot.injection == Injection::kept_out ? Injection::kept_out : refused_injection;
    const Reaction reaction = handle_key(engine, key, {snapshot.mode, injection});
    Disposition disposition = reaction.disposition;
    if (send(reaction.output) == Delivery::refused) {
        // Nothing was sent: the key goes on as it came rather than being lost.
        output_failed(engine, key);
        disposition = Disposition::pass;
    }
    arm(reaction.deadline);
    if (disposition == Disposition::pass && key.down && is_ime_toggle_key(key.virtual_key)) {
        unanswered_question = ask_watcher(Question::ime_toggled);
    }
    return disposition;
}

LRESULT CALLBACK keyboard_hook_procedure(int code, WPARAM message, LPARAM event) {
    if (code != HC_ACTION) {
        return CallNextHookEx(nullptr, code, message, event);
    }
    ++health.events_seen;
    health.check_due.reset();
    const auto& info = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    if (info.dwExtraInfo == own_input_marker) {
        return CallNextHookEx(nullptr, code, message, event);
    }
    const Disposition disposition = convert(key_event(message, info));
    return disposition == Disposition::swallow ? 1 : CallNextHookEx(nullptr, code, message, event);
}

// The hook library itself, which holds the hook's and the input sink's procedures.
HMODULE own_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&hook_thread_id), &module);
    return module;
}

HHOOK set_hook() {
    return SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_procedure, own_module(), 0);
}

// A failed installation leaves no hook and is tried again at the next key.
void install_hook() {
    keyboard_hook = set_hook();
    if (keyboard_hook != nullptr) {
        catch_up_with_keyboard();
    }
    health.events_at_raw_key = health.events_seen;
    health.check_due.reset();
}

// A key event reached raw input that the hook never saw: Windows may have dropped the hook (it
// does so with a hook it finds too slow, without a word). The new hook goes in before the old
// one comes out, so no key slips through between them (no call reaches this thread in between,
// as it takes none); an old hook that can no longer be removed was gone.
void reinstall_hook() {
    const HHOOK fresh = set_hook();
    if (fresh == nullptr) {
        return; // the old one may still work; the next key tries again
    }
    const HHOOK old = keyboard_hook;
    keyboard_hook = fresh;
    if (!UnhookWindowsHookEx(old)) {
        carry_out(resolve_all(engine, GetTickCount()));
        catch_up_with_keyboard();
    }
}

void raw_key_event() {
    if (keyboard_hook == nullptr) {
        install_hook();
        return;
    }
    const bool called_since_last = health.events_seen != health.events_at_raw_key;
    health.events_at_raw_key = health.events_seen;
    if (!called_since_last && !health.check_due) {
        health.check_due = counter_after(counter_now(), hook_call_grace_ms);
    }
}

// The grace period is over and the hook was not called in it (a call ends the check): it is gone.
void check_hook_health() {
    health.check_due.reset();
    reinstall_hook();
}

// The sink is registered for the keyboard alone: every raw input it receives is a key event.
LRESULT CALLBACK input_sink_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INPUT) {
        raw_key_event();
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// A message-only window that receives the keyboard's raw input even while another program has
// the focus. Without one the hook is still installed, but a dropped hook goes unnoticed.
HWND create_input_sink() {
    const HINSTANCE module = own_module();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = input_sink_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = input_sink_class;
    RegisterClassW(&window_class);
    const HWND sink = CreateWindowExW(0, input_sink_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, module, nullptr);
    if (sink == nullptr) {
        UnregisterClassW(input_sink_class, module);
        return nullptr;
    }
    RAWINPUTDEVICE keyboard{};
    keyboard.usUsagePage = 0x01; // generic desktop controls
    keyboard.usUsage = 0x06;     // keyboard
    keyboard.dwFlags = RIDEV_INPUTSINK;
    keyboard.hwndTarget = sink;
    RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
    return sink;
}

void destroy_input_sink(HWND sink) {
    if (sink == nullptr) {
        return;
    }
    RAWINPUTDEVICE keyboard{};
    keyboard.usUsagePage = 0x01;
    keyboard.usUsage = 0x06;
    keyboard.dwFlags = RIDEV_REMOVE;
    RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
    DestroyWindow(sink);
    UnregisterClassW(input_sink_class, own_module());
}

void fire_decision_timer() {
    const std::uint32_t deadline = *decision_timer.deadline;
    std::uint32_t now = GetTickCount();
    if (!reached(now, deadline)) {
        now = deadline; // the performance counter has reached it; the tick count is coarser
    }
    arm(std::nullopt);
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

// Waits for the stop event, the hook's calls, raw input, the watcher's messages and the
// decision timer, whichever comes first: with no decision pending it waits for events alone.
void run_message_loop() {
    for (;;) {
        DWORD timeout = INFINITE;
        if (decision_timer.deadline) {
            timeout = milliseconds_until(decision_timer.due, counter_now());
        }
        if (health.check_due) {
            timeout = std::min(timeout, milliseconds_until(*health.check_due, counter_now()));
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
        if (decision_timer.deadline && decision_timer.due <= counter_now()) {
            fire_decision_timer();
        }
        if (health.check_due && *health.check_due <= counter_now()) {
            check_hook_health();
        }
    }
}

DWORD WINAPI hook_thread_main(void*) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's message queue
    QueryPerformanceFrequency(&counter_frequency);
    reset_engine(engine);
    use_block(engine, thread_block);
    decision_timer = {};
    health = {};
    refused_injection = Injection::allowed;
    filled_layout.reset();
    unanswered_question.reset();
    last_key_time.reset();

    start_watcher(GetCurrentThreadId(), focus_changed_message);
    seen_focus_serial = focus_snapshot().focus_serial;
    follow_keyboard_layout();
    health.input_sink = create_input_sink();
    install_hook();
    SetEvent(started_event);

    run_message_loop();

    carry_out(resolve_all(engine, GetTickCount()));
    arm(std::nullopt);
    if (keyboard_hook != nullptr) {
        UnhookWindowsHookEx(keyboard_hook);
        keyboard_hook = nullptr;
    }
    destroy_input_sink(health.input_sink);
    stop_watcher();
    reset_engine(engine);
    use_block(engine, nullptr);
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
    hook_thread = start_hook_library_thread(hook_thread_main, &id);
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
