// The watcher: a thread of the hook library that follows the focused window and its IME, and
// fetches what the hook must not wait for itself: the IME's open state and conversion mode,
// which answer a sent message of another program, and the focus policy's verdict on the
// focused place (focus_policy_win32.h), which may ask the foreground program's token or an
// accessible object. It publishes both for the hook thread to read without waiting.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "engine/conversion_engine.h"

namespace hotaru {

// What the hook thread reads before each key event.
struct FocusSnapshot {
    InputMode mode = InputMode::ime_off;
    // kept_out: the foreground program runs at a higher integrity level than this one, is one
    // the user excluded, or the focused control is a password field.
    Injection injection = Injection::allowed;
    // Counts focus changes: a new value tells the hook thread that the focus has moved.
    std::uint32_t focus_serial = 0;
    // The last question the watcher has answered (see ask_watcher).
    std::uint16_t answered = 0;
};

// Starts the watcher and returns once it has published the first snapshot. After each focus
// change it posts `focus_changed_message` to `hook_thread`.
void start_watcher(DWORD hook_thread, UINT focus_changed_message);
// Ends the watcher; returns once it has ended.
void stop_watcher();

// The executable file names, separated by ';', in whose windows every key passes unconverted;
// kept (up to max_program_list_units units, cut after a whole name) across starts and stops of
// the watcher.
void set_excluded_programs(std::u16string_view programs);

FocusSnapshot focus_snapshot();
// The keyboard layout of the focused window's thread.
HKL focused_keyboard_layout();

// Why the hook thread takes the cached IME state for stale.
enum class Question : std::uint8_t {
    // The hook has just passed an IME toggle key: the focused program switches its IME when it
    // handles the key, in its own time, so the watcher follows it closely for a short while.
    ime_toggled,
    // A key came after a pause, in which the IME may have been switched by a means that
    // announces nothing (the mouse on the IME's own bar): the watcher asks once.
    typing_resumed,
};

// Has the watcher ask the focused window's IME again; returns the question's number.
std::uint16_t ask_watcher(Question question);
// Waits at most `timeout_ms` for the watcher to answer question `question`; true once it has.
bool await_answer(std::uint16_t question, DWORD timeout_ms);

} // namespace hotaru
