/*
 * Turns facts gathered elsewhere into a verdict on converted output: integrity levels are compared
 * first, then an excluded program or a password field keeps conversion out whatever that
 * comparison said.
 */
#include "hook/focus_policy.h"

#include "block/profile_text.h"

namespace hotaru {

Injection injection_by_integrity(const IntegrityLevel& own, const IntegrityLevel& other) {
    switch (other.integrity) {
    case Integrity::denied:
        return Injection::kept_out;
    case Integrity::known:
        // Only a strictly higher level keeps output out: from 0x2000, 0x3000 is refused and 0x2000
        // allowed. If our own level could not be read, nothing is refused here.
        return own.integrity == Integrity::known && other.level > own.level ? Injection::kept_out
                                                                            : Injection::allowed;
    case Integrity::unreadable:
        return Injection::allowed;
    }
    return Injection::allowed;
}

PasswordCheck password_check_for(std::u16string_view class_name) {
    // Compared as a prefix, so RichEdit20W matches.
    constexpr std::u16string_view rich = u"richedit";
    // Views cut by hand: substr checks its position and would bring the C++ runtime's
    // exceptions into the library.
    const bool edit =
        same_ignoring_ascii_case(class_name, u"edit") ||
        (class_name.size() >= rich.size() &&
         same_ignoring_ascii_case(std::u16string_view(class_name.data(), rich.size()), rich));
    return edit ? PasswordCheck::by_style : PasswordCheck::by_accessible_object;
}

Injection injection_for(const FocusFacts& facts) {
    return facts.excluded || facts.password ? Injection::kept_out : facts.by_integrity;
}

} // namespace hotaru
