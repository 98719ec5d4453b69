// The settings file as text, platform-free: the keys of one section written into the file's own
// text, so that every other line (keys, sections, comments, blank lines) stays as it was; and the
// pause key that only the file holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hotaru {

struct SettingsEntry {
    std::u16string_view key;
    std::u16string value;
};

// `text` with `section` holding each entry: the value of the first line of that key in the first
// section of that name (names and keys matched without regard to ASCII case, as the profile
// functions match them) is replaced; entries the section lacks are added after its last line,
// in their order; a file without the section gets it at its end. Lines end as the file's first
// line does (CRLF in a file without one).
std::u16string write_settings_entries(std::u16string_view text, std::u16string_view section,
                                      std::span<const SettingsEntry> entries);

// The value of the first line of `key` in the first section named `section` (matched as
// write_settings_entries matches them), trimmed of spaces and tabs; nothing when there is none.
// For files the profile functions read in the wrong encoding (UTF-8 without a byte-order mark).
std::optional<std::u16string> settings_value(std::u16string_view text, std::u16string_view section,
                                             std::u16string_view key);

// The modifiers of a pause key.
enum class HotKeyModifier : std::uint8_t { ctrl = 1, alt = 2, shift = 4, win = 8 };

// A key combination: the modifiers as a set of HotKeyModifier bits and the virtual-key code of
// its one key.
struct HotKey {
    std::uint8_t modifiers = 0;
    std::uint16_t virtual_key = 0;
    bool operator==(const HotKey&) const = default;
};

// Reads a combination written as modifiers (Ctrl, Alt, Shift, Win) and one key (A-Z, 0-9,
// F1-F24, Space, Pause, ScrollLock, Insert, Delete, Home, End, PageUp, PageDown) joined by '+',
// without regard to case and with blanks around the parts; nothing when it is not one.
std::optional<HotKey> parse_hotkey(std::u16string_view text);

} // namespace hotaru
