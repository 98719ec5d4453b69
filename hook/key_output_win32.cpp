/*
 * Turns the engine's strokes into keyboard INPUT records in one static buffer and passes the whole
 * batch to a single SendInput call, so that other input cannot come between them. The buffer is
 * shared by all calls and has no lock: one thread sends at a time, with at most max_output_strokes
 * strokes.
 */
#include "hook/key_output_win32.h"

#include <array>

namespace hotaru {
namespace {

// A Unicode character takes two events, every other stroke one.
std::array<INPUT, 2 * max_output_strokes> inputs;

KEYBDINPUT key_input(WORD virtual_key, WORD scan_code, DWORD flags) {
    KEYBDINPUT key{};
    key.wVk = virtual_key;
    key.wScan = scan_code;
    key.dwFlags = flags;
    key.dwExtraInfo = own_input_marker;
    return key;
}

} // namespace

Delivery send_strokes(std::span<const Stroke> output) {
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
            // With KEYEVENTF_UNICODE the virtual key must be 0 and the scan code carries the
            // UTF-16 unit; one key_down and two characters thus make count 5.
            add(key_input(0, stroke.character, KEYEVENTF_UNICODE));
            add(key_input(0, stroke.character, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
            break;
        }
    }
    // SendInput would return 0 for an empty batch, which would read as refused.
    if (count == 0) {
        return Delivery::sent;
    }
    // The system blocks injection into a program of a higher integrity level as a whole.
    return SendInput(count, inputs.data(), sizeof(INPUT)) == 0 ? Delivery::refused : Delivery::sent;
}

} // namespace hotaru
