// The settings file hotaru.ini as bytes, platform-free: read once in its own encoding, every key
// of its [parameter] section from the same decoding, and written back by changing only the
// values of the keys that change, each in the file's own encoding and line-end style, so that
// every other byte (comments, unknown keys, other sections, blank lines, undecodable bytes, the
// byte-order mark or its absence, an odd last byte) stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hotaru {

// How the file's text is encoded: by its byte-order mark; else UTF-16 when NUL bytes make up
// the high halves of many units; else UTF-8 when every line that is not a comment is UTF-8 (an
// editor's stray byte in a comment changes nothing), else Shift-JIS (code page 932).
enum class SettingsEncoding : std::uint8_t { utf8, shift_jis, utf16le, utf16be };
enum class ByteOrderMark : std::uint8_t { absent, present };

// Whether the bytes are the whole file or only its first part: then its last line, which may
// go on behind the cut, is not read.
enum class SettingsFileEnd : std::uint8_t { whole, cut };

// A key line of the first [parameter] section, one that could be decoded.
struct SettingsKeyLine {
    std::u16string key;      // trimmed of spaces and tabs
    std::u16string value;    // the same, and without a pair of quotes around it
    std::size_t value_begin; // the value's bytes in the file; both at the place after '=' (and
    std::size_t value_end;   // its blanks) when the value is empty
};

struct SettingsFile {
    SettingsEncoding encoding = SettingsEncoding::utf8;
    ByteOrderMark mark = ByteOrderMark::absent;
    // In file order; a key written twice has two lines, and the first one counts.
    std::vector<SettingsKeyLine> lines;
    // Where keys the section lacks are added: behind its last line that is not blank, or its
    // header; none when the file has no [parameter] section.
    std::optional<std::size_t> section_end;
    bool section_end_without_line_end = false; // that line is the file's last and has no line end
    std::u16string line_end;                   // the file's first one; CR LF for a file without
    std::size_t text_end = 0;           // where the text ends: before an odd last byte of UTF-16
    bool text_without_line_end = false; // the text's last line has no line end
};

SettingsFile read_settings_file(std::string_view bytes,
                                SettingsFileEnd end = SettingsFileEnd::whole);

// The value of the first line of `key` (without regard to ASCII case); none when it has none.
std::optional<std::u16string_view> settings_value(const SettingsFile& file,
                                                  std::u16string_view key);

// A number key's value as the store reads it: blanks, an optional sign and decimal digits, with
// whatever follows them ignored; text that starts with no digit reads as 0. None (the key's
// default) for an empty value and for one beyond 32 bits.
std::optional<std::int32_t> setting_number(std::u16string_view value);

struct SettingsChange {
    std::u16string_view key;
    std::u16string value;
};

// `bytes` (read as `file`) with each changed key's value: the value of its first line replaced,
// a key the section lacks added behind the section's last line, in the order given, and a file
// without the section given one at its end. None when the file's encoding cannot hold a value
// (the new bytes would not read back as the values given).
std::optional<std::string> with_changed_values(std::string_view bytes, const SettingsFile& file,
                                               std::span<const SettingsChange> changes);

} // namespace hotaru
