// The pause key that only hotaru.ini holds (pause_hotkey), read from its text: platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hotaru {

// The modifiers of a pause key.
enum class HotKeyModifier : std::uint8_t { ctrl = 1, alt = 2, shift = 4, win = 8 };

// A key combination: the modifiers as a set of HotKeyModifier bits and the virtual-key code of
// its one key.
struct HotKey {
    std::uint8_t modifiers = 0;
    std::uint16_t virtual_key = 0;
    bool operator==(const HotKey&) const = default;
};

// Reads a combination written as modifiers (Ctrl, Alt, Shift, Win) and one key joined by '+',
// without regard to case and with blanks around the parts. Only combinations that leave typing
// alone are taken: Ctrl, Alt or Win (Shift may come with them) with a letter A-Z, a digit 0-9
// or a function key F1-F24, or a function key or Pause alone. Nothing for anything else: a bare
// letter, for one, could no longer be typed anywhere.
std::optional<HotKey> parse_hotkey(std::u16string_view text);

} // namespace hotaru
