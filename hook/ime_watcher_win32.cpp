#include "hook/ime_watcher_win32.h"

#include <imm.h>

#include <atomic>

#include "hook/focus_policy_win32.h"
#include "hook/thread_stack_win32.h"

namespace hotaru {
namespace {

// After an IME toggle key the focused program handles the key in its own time: the watcher
// asks again this often for this long, so the cache follows as soon as the IME has switched.
constexpr DWORD toggle_follow_interval_ms = 10;
constexpr DWORD toggle_follow_ms = 200;
// The longest the watcher waits for another program's IME window to answer.
constexpr UINT ime_query_timeout_ms = 50;
constexpr WPARAM ime_get_conversion_mode = 0x0001; // IMC_GETCONVERSIONMODE
constexpr WPARAM ime_get_open_status = 0x0005;     // IMC_GETOPENSTATUS

// The snapshot in one word, so that the hook reads it whole: mode, injection, the answered
// question and the focus serial.
std::atomic<std::uint64_t> published{0};
std::atomic<HKL> published_layout{nullptr};
std::atomic<std::uint16_t> questions_asked{0};

HANDLE watcher_thread = nullptr;
HANDLE stop_event = nullptr;
HANDLE toggle_event = nullptr;     // the hook has passed an IME toggle key
HANDLE resume_event = nullptr;     // typing has resumed after a pause
HANDLE answer_event = nullptr;     // the watcher has answered a question
HANDLE exclusions_event = nullptr; // the programs excluded by the user have changed
HANDLE ready_event = nullptr;      // the first snapshot is published

DWORD hook_thread_id = 0;
UINT focus_changed_message = 0;

std::uint64_t pack(const FocusSnapshot& snapshot) {
    return static_cast<std::uint64_t>(snapshot.mode) |
           static_cast<std::uint64_t>(snapshot.injection) << 8 |
           static_cast<std::uint64_t>(snapshot.answered) << 16 |
           static_cast<std::uint64_t>(snapshot.focus_serial) << 32;
}

FocusSnapshot unpack(std::uint64_t word) {
    FocusSnapshot snapshot;
    snapshot.mode = static_cast<InputMode>(word & 0xFF);
    snapshot.injection = static_cast<Injection>((word >> 8) & 0xFF);
    snapshot.answered = static_cast<std::uint16_t>((word >> 16) & 0xFFFF);
    snapshot.focus_serial = static_cast<std::uint32_t>(word >> 32);
    return snapshot;
}

// --- The focused window and its IME. ---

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

// The object of the last focus event, which the focus policy may ask about. Written and read on
// the watcher thread only.
FocusedObject focused_object;
bool focus_event_seen = false;

// What the watcher thread remembers between refreshes.
struct WatchedFocus {
    HWND focus = nullptr;
    DWORD process_id = 0;
    FocusFacts facts; // what the focus policy decides by
    std::uint32_t focus_serial = 0;
    IntegrityLevel own_integrity;
};
WatchedFocus watched;

enum class Query : std::uint8_t {
    once,
    confirmed,  // asked twice: the second answer comes after the program has taken the input
                // that was waiting when it answered the first
    exclusions, // the excluded programs changed: the foreground program is looked at again
};

void refresh(Query query) {
    const std::uint16_t question = questions_asked.load(std::memory_order_acquire);
    const HWND foreground = GetForegroundWindow();
    DWORD process_id = 0;
    const DWORD thread = GetWindowThreadProcessId(foreground, &process_id);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    HWND focus = foreground;
    if (thread != 0 && GetGUIThreadInfo(thread, &gui) && gui.hwndFocus != nullptr) {
        focus = gui.hwndFocus;
    }
    if (process_id != watched.process_id || query == Query::exclusions) {
        watched.process_id = process_id;
        watched.facts.by_integrity = injection_into(process_id, watched.own_integrity);
        watched.facts.excluded = is_excluded(process_id);
    }
    published_layout.store(GetKeyboardLayout(thread), std::memory_order_release);
    InputMode mode = focus != nullptr ? ime_input_mode(focus) : InputMode::ime_off;
    if (query == Query::confirmed && focus != nullptr) {
        mode = ime_input_mode(focus);
    }
    const bool focus_moved = focus != watched.focus;
    if (focus_moved) {
        watched.focus = focus;
        ++watched.focus_serial;
    }
    // Asked again when the focus moves to another window or to another object inside one.
    if (focus_moved || focus_event_seen) {
        focus_event_seen = false;
        watched.facts.password = focus != nullptr && is_password_field(focus, focused_object);
    }
    published.store(pack({mode, injection_for(watched.facts), watched.focus_serial, question}),
                    std::memory_order_release);
    SetEvent(answer_event);
    if (focus_moved) {
        PostThreadMessageW(hook_thread_id, focus_changed_message, 0, 0);
    }
}

// Wakes the watcher's loop, which refreshes after every wake; a focus event names the object
// that took the focus.
void CALLBACK watched_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                            DWORD) {
    if (event == EVENT_OBJECT_FOCUS) {
        focused_object = {window, object, child};
        focus_event_seen = true;
    }
}

// The events that tell the watcher to look again: a new foreground window, a new focus, and
// the IME's own windows appearing, going or changing.
struct WatchedEvents {
    HWINEVENTHOOK hooks[3] = {};

    WatchedEvents() {
        constexpr DWORD ranges[3][2] = {{EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
                                        {EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS},
                                        {EVENT_OBJECT_IME_SHOW, EVENT_OBJECT_IME_CHANGE}};
        for (int i = 0; i < 3; ++i) {
            hooks[i] = SetWinEventHook(ranges[i][0], ranges[i][1], nullptr, watched_event, 0, 0,
                                       WINEVENT_OUTOFCONTEXT);
        }
    }
    ~WatchedEvents() {
        for (HWINEVENTHOOK hook : hooks) {
            if (hook != nullptr) {
                UnhookWinEvent(hook);
            }
        }
    }
    WatchedEvents(const WatchedEvents&) = delete;
    WatchedEvents& operator=(const WatchedEvents&) = delete;
};

// Waits for events alone, except for the short while it follows an IME toggle key.
DWORD WINAPI watcher_main(void*) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's message queue
    watched.own_integrity = own_integrity();
    const WatchedEvents events;
    refresh(Query::once);
    SetEvent(ready_event);

    // The end of the close following after an IME toggle key, while there is one.
    bool following = false;
    DWORD following_until = 0;
    const HANDLE handles[] = {stop_event, toggle_event, resume_event, exclusions_event};
    for (;;) {
        following = following && static_cast<std::int32_t>(following_until - GetTickCount()) > 0;
        const DWORD woken = MsgWaitForMultipleObjectsEx(
            4, handles, following ? toggle_follow_interval_ms : INFINITE, QS_ALLINPUT,
            MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) {
            break;
        }
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            following = true;
            following_until = GetTickCount() + toggle_follow_ms;
            refresh(Query::confirmed);
        } else if (woken == WAIT_OBJECT_0 + 3) {
            refresh(Query::exclusions);
        } else {
            refresh(Query::once);
        }
    }
    focused_object = {};
    return 0;
}

} // namespace

void start_watcher(DWORD hook_thread, UINT focus_changed) {
    if (watcher_thread != nullptr) {
        return;
    }
    hook_thread_id = hook_thread;
    focus_changed_message = focus_changed;
    watched = {};
    questions_asked.store(0);
    published.store(0);
    published_layout.store(nullptr);
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    toggle_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    resume_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    answer_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    exclusions_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ready_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    watcher_thread = start_hook_library_thread(watcher_main, nullptr);
    if (watcher_thread != nullptr) {
        const HANDLE waited[] = {ready_event, watcher_thread};
        WaitForMultipleObjects(2, waited, FALSE, INFINITE);
    }
}

void stop_watcher() {
    if (watcher_thread != nullptr) {
        SetEvent(stop_event);
        WaitForSingleObject(watcher_thread, INFINITE);
        CloseHandle(watcher_thread);
        watcher_thread = nullptr;
    }
    for (HANDLE* event : {&stop_event, &toggle_event, &resume_event, &answer_event,
                          &exclusions_event, &ready_event}) {
        if (*event != nullptr) {
            CloseHandle(*event);
            *event = nullptr;
        }
    }
}

void set_excluded_programs(std::u16string_view programs) {
    store_excluded_programs(programs);
    if (exclusions_event != nullptr) {
        SetEvent(exclusions_event);
    }
}

FocusSnapshot focus_snapshot() {
    return unpack(published.load(std::memory_order_acquire));
}

HKL focused_keyboard_layout() {
    return published_layout.load(std::memory_order_acquire);
}

std::uint16_t ask_watcher(Question question) {
    const auto number = static_cast<std::uint16_t>(questions_asked.load() + 1);
    questions_asked.store(number, std::memory_order_release);
    SetEvent(question == Question::ime_toggled ? toggle_event : resume_event);
    return number;
}

bool await_answer(std::uint16_t question, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    while (focus_snapshot().answered != question) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= timeout_ms || watcher_thread == nullptr ||
            WaitForSingleObject(answer_event, timeout_ms - waited) != WAIT_OBJECT_0) {
            return focus_snapshot().answered == question;
        }
    }
    return true;
}

} // namespace hotaru
