// Where the hook keeps conversion out: a foreground program above this one's integrity level,
// which the system does not let injected input reach; a program the user excluded; a password
// field. The decisions, platform-free; focus_policy_win32.h probes the facts they rest on.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/conversion_engine.h"

namespace hotaru {

// How far a process's integrity level could be read.
enum class Integrity : std::uint8_t {
    known,
    unreadable, // gone, or unreadable for a reason other than access
    denied,     // this process may not even look at it
};

struct IntegrityLevel {
    Integrity integrity = Integrity::unreadable;
    std::uint32_t level = 0; // the mandatory label's relative id (SECURITY_MANDATORY_*_RID)
};

// Whether output reaches a program at `other` from one at `own`: not into a program we may not
// even look at, nor into one known to run above us. A program unreadable for another reason
// gets the benefit of the doubt (a refused SendInput still shows it).
Injection injection_by_integrity(const IntegrityLevel& own, const IntegrityLevel& other);

// How to tell whether the focused control is a password field.
enum class PasswordCheck : std::uint8_t {
    by_style,             // an edit or rich edit control: its ES_PASSWORD style tells
    by_accessible_object, // any other control: its accessible object may call itself protected
};

// By the window class of the focused control, without regard to ASCII case. ES_PASSWORD is a
// style bit that means other things in other classes, so only edit controls are told by it.
PasswordCheck password_check_for(std::u16string_view class_name);

// What the watcher knows of the focused place.
struct FocusFacts {
    Injection by_integrity = Injection::allowed;
    bool excluded = false; // the foreground program is one the user excluded
    bool password = false; // the focused control is a password field
};

// Where conversion is kept out, every key passes unconverted, as where output cannot go.
Injection injection_for(const FocusFacts& facts);

} // namespace hotaru
