/*
 * Turns text such as "Ctrl+Shift+F5" into modifier bits and one virtual-key code. The text is read
 * from left to right: each part before a '+' must be a modifier, and the part after the last '+'
 * must be the key. The key's group then decides which modifiers are acceptable, so that check can
 * only come once the whole text has been read.
 */
#include "settings/pause_hotkey.h"

#include <algorithm>
#include <array>
#include <utility>

#include "block/profile_text.h"

namespace hotaru {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;
constexpr std::uint16_t pause_key = 0x13;          // VK_PAUSE
constexpr std::uint16_t first_function_key = 0x70; // VK_F1

// The group travels with the key because the rule on modifiers depends on it and not on the code
// itself.
enum class KeyGroup : std::uint8_t { letter_or_digit, function, pause };

struct Key {
    std::uint16_t virtual_key;
    KeyGroup group;
};

constexpr std::array<std::pair<std::u16string_view, HotKeyModifier>, 4> modifier_names{{
    {u"ctrl", HotKeyModifier::ctrl},
    {u"alt", HotKeyModifier::alt},
    {u"shift", HotKeyModifier::shift},
    {u"win", HotKeyModifier::win},
}};

std::optional<Key> key_of(std::u16string_view name) {
    if (name.size() == 1) {
        const char16_t c = ascii_folded(name[0]);
        if (c >= u'a' && c <= u'z') {
            // Virtual-key codes of letters equal their uppercase ASCII codes, so both "a" and "A"
            // give 0x41. Digits equal their own characters.
            return Key{static_cast<std::uint16_t>(c - u'a' + u'A'), KeyGroup::letter_or_digit};
        }
        if (c >= u'0' && c <= u'9') {
            return Key{static_cast<std::uint16_t>(c), KeyGroup::letter_or_digit};
        }
        return std::nullopt;
    }
    if (same_ignoring_ascii_case(name, u"pause")) {
        return Key{pause_key, KeyGroup::pause};
    }
    // Refusing a leading zero keeps out "F0" and "F01". The length limit leaves at most two
    // digits, so the number below cannot overflow.
    if (name.size() < 2 || name.size() > 3 || ascii_folded(name[0]) != u'f' || name[1] == u'0') {
        return std::nullopt;
    }
    int number = 0;
    for (const char16_t c : name.substr(1)) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        number = number * 10 + (c - u'0');
    }
    if (number < 1 || number > 24) {
        return std::nullopt;
    }
    // The function keys have consecutive codes: F24 gives 0x70 + 24 - 1 = 0x87.
    return Key{static_cast<std::uint16_t>(first_function_key + number - 1), KeyGroup::function};
}

// Whether the combination leaves every character typable: a letter or digit only with a
// modifier that no typed character needs, a function key or Pause also alone.
bool leaves_typing_alone(std::uint8_t modifiers, KeyGroup group) {
    // Shift is missing here because Shift with a letter types a capital. The mask is 1 | 2 | 8 =
    // 11.
    constexpr auto commanding =
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(HotKeyModifier::ctrl) |
                                  static_cast<std::uint8_t>(HotKeyModifier::alt) |
                                  static_cast<std::uint8_t>(HotKeyModifier::win));
    switch (group) {
    case KeyGroup::letter_or_digit:
        return (modifiers & commanding) != 0;
    case KeyGroup::function:
        // Shift alone is not enough: for Shift+F5 the modifiers are 4, and 4 & 11 is 0, so it is
        // refused.
        return modifiers == 0 || (modifiers & commanding) != 0;
    case KeyGroup::pause:
        return modifiers == 0;
    }
    return false;
}

} // namespace

std::optional<HotKey> parse_hotkey(std::u16string_view text) {
    HotKey hotkey;
    std::size_t at = 0;
    for (;;) {
        const std::size_t plus = text.find(u'+', at);
        const std::u16string_view part =
            trim_spaces_and_tabs(text.substr(at, plus == npos ? npos : plus - at));
        // Without a further '+' this part is the key. It is empty for an empty text or one ending
        // in '+', such as "Ctrl+", and key_of then returns nothing.
        if (plus == npos) {
            const std::optional<Key> key = key_of(part);
            if (!key || !leaves_typing_alone(hotkey.modifiers, key->group)) {
                return std::nullopt;
            }
            hotkey.virtual_key = key->virtual_key;
            return hotkey;
        }
        const auto modifier =
            std::find_if(modifier_names.begin(), modifier_names.end(), [&](const auto& named) {
                return same_ignoring_ascii_case(part, named.first);
            });
        if (modifier == modifier_names.end()) {
            return std::nullopt; // not a modifier
        }
        const auto bit = static_cast<std::uint8_t>(modifier->second);
        if ((hotkey.modifiers & bit) != 0) {
            return std::nullopt; // written twice
        }
        // Ctrl and Shift give 1 | 4 = 5, whichever comes first.
        hotkey.modifiers = static_cast<std::uint8_t>(hotkey.modifiers | bit);
        at = plus + 1;
    }
}

} // namespace hotaru
