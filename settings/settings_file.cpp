#include "settings/settings_file.h"

#include <algorithm>
#include <span>

#include "block/profile_text.h"
#include "loader/cp932.h"
#include "loader/utf8.h"

namespace hotaru {
namespace {

constexpr std::u16string_view section_name = u"parameter";

// The file's units: bytes, or pairs of bytes in UTF-16.
struct Units {
    std::string_view bytes;
    SettingsEncoding encoding;

    std::size_t width() const {
        return encoding == SettingsEncoding::utf16le || encoding == SettingsEncoding::utf16be ? 2
                                                                                              : 1;
    }
    char16_t at(std::size_t offset) const {
        const auto first = static_cast<unsigned char>(bytes[offset]);
        if (width() == 1) {
            return first;
        }
        const auto second = static_cast<unsigned char>(bytes[offset + 1]);
        return static_cast<char16_t>(encoding == SettingsEncoding::utf16le ? second << 8 | first
                                                                           : first << 8 | second);
    }
};

bool is_blank(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

// One line: its bytes [begin, end) and where the next one starts.
struct RawLine {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

std::vector<RawLine> split_lines(const Units& units, std::size_t begin, std::size_t end,
                                 std::u16string& first_line_end) {
    std::vector<RawLine> lines;
    const std::size_t width = units.width();
    std::size_t start = begin;
    for (std::size_t at = begin; at < end; at += width) {
        const char16_t unit = units.at(at);
        if (unit != u'\r' && unit != u'\n') {
            continue;
        }
        std::size_t next = at + width;
        if (unit == u'\r' && next < end && units.at(next) == u'\n') {
            next += width;
        }
        if (first_line_end.empty()) {
            first_line_end = unit == u'\n' ? u"\n" : next - at == 2 * width ? u"\r\n" : u"\r";
        }
        lines.push_back({start, at, next});
        start = next;
        at = next - width;
    }
    if (start < end) {
        lines.push_back({start, end, end});
    }
    return lines;
}

// The first unit of the line that is not blank, or the line's end.
std::size_t first_non_blank(const Units& units, const RawLine& line) {
    std::size_t at = line.begin;
    while (at < line.end && is_blank(units.at(at))) {
        at += units.width();
    }
    return at;
}

bool is_comment(const Units& units, const RawLine& line) {
    const std::size_t at = first_non_blank(units, line);
    return at < line.end && units.at(at) == u';';
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF); with `text`, their characters are appended to it.
bool decode_utf8(std::string_view bytes, std::u16string* text) {
    const std::span utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (utf8[i] < 0x80) {
            if (text != nullptr) {
                *text += utf8[i];
            }
            ++i;
            continue;
        }
        const Utf8Sequence sequence = decode_utf8_sequence(utf8, i);
        if (sequence.outcome != Utf8Outcome::character) {
            return false;
        }
        if (text != nullptr) {
            char16_t code_units[2];
            text->append(code_units, put_code_point(code_units, sequence.code_point));
        }
        i = sequence.end;
    }
    return true;
}

std::optional<std::u16string> decode_utf8(std::string_view bytes) {
    std::u16string text;
    if (!decode_utf8(bytes, &text)) {
        return std::nullopt;
    }
    return text;
}

// Code page 932 as Windows reads it; none for a lead byte without its trail byte and a pair
// that is no character (the tables give U+30FB for those; 0x8145 is U+30FB itself).
std::optional<std::u16string> decode_shift_jis(std::string_view bytes) {
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const unsigned row = cp932_lead_row[byte];
        if (row == 0) {
            text += cp932_single[byte];
            continue;
        }
        if (i + 1 == bytes.size()) {
            return std::nullopt;
        }
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        const char16_t c = cp932_double[row - 1][trail];
        if (c == 0x30FB && !(byte == 0x81 && trail == 0x45)) {
            return std::nullopt;
        }
        text += c;
    }
    return text;
}

// A line's text; none when it cannot be decoded. A line of a Shift-JIS file that is UTF-8 (a
// value pasted in from a UTF-8 file) reads as UTF-8.
std::optional<std::u16string> decode_line(const Units& units, const RawLine& line) {
    const std::string_view bytes = units.bytes.substr(line.begin, line.end - line.begin);
    switch (units.encoding) {
    case SettingsEncoding::utf8:
        return decode_utf8(bytes);
    case SettingsEncoding::shift_jis:
        if (auto text = decode_shift_jis(bytes)) {
            return text;
        }
        return decode_utf8(bytes);
    case SettingsEncoding::utf16le:
    case SettingsEncoding::utf16be:
        break;
    }
    std::u16string text;
    for (std::size_t at = line.begin; at < line.end; at += 2) {
        text += units.at(at);
    }
    return text;
}

// UTF-16 without a mark: a settings file's text is mostly ASCII, whose units have a NUL high
// byte; text in a single-byte encoding has no NUL at all. A run of NUL bytes (a file padded
// after a crash) is text in neither encoding, so its pairs are not counted.
std::optional<SettingsEncoding> utf16_by_nul_bytes(std::string_view bytes) {
    std::size_t even = 0;
    std::size_t odd = 0;
    std::size_t units = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const bool even_nul = bytes[i] == '\0';
        const bool odd_nul = bytes[i + 1] == '\0';
        if (even_nul && odd_nul) {
            continue;
        }
        even += even_nul ? 1 : 0;
        odd += odd_nul ? 1 : 0;
        ++units;
    }
    if (std::max(even, odd) * 4 <= units || units == 0) {
        return std::nullopt;
    }
    return odd >= even ? SettingsEncoding::utf16le : SettingsEncoding::utf16be;
}

// The header's name, or none for a line that is no header.
std::optional<std::u16string_view> header_name(std::u16string_view line) {
    line = trim_spaces_and_tabs(line);
    if (!line.starts_with(u'[')) {
        return std::nullopt;
    }
    const std::size_t close = line.find(u']');
    if (close == std::u16string_view::npos) {
        return std::nullopt;
    }
    return trim_spaces_and_tabs(line.substr(1, close - 1));
}

// The key line's key and value with the bytes of its value.
void add_key_line(const Units& units, const RawLine& line, std::u16string_view text,
                  std::vector<SettingsKeyLine>& lines) {
    const std::size_t equals = text.find(u'=');
    if (equals == std::u16string_view::npos) {
        return;
    }
    const std::u16string_view key = trim_spaces_and_tabs(text.substr(0, equals));
    if (key.empty()) {
        return;
    }
    // '=' and the blanks are ASCII: in UTF-8 and Shift-JIS no byte of another character is
    // one of them, so they are found among the bytes as units.
    const std::size_t width = units.width();
    std::size_t at = line.begin;
    while (units.at(at) != u'=') {
        at += width;
    }
    at += width;
    while (at < line.end && is_blank(units.at(at))) {
        at += width;
    }
    std::size_t value_end = line.end;
    while (value_end > at && is_blank(units.at(value_end - width))) {
        value_end -= width;
    }
    // A value in a pair of quotes reads without them, as the system's profile functions take it
    // (the quotes keep blanks at its ends); its bytes are the quotes' too, so a save drops them.
    std::u16string_view value = trim_spaces_and_tabs(text.substr(equals + 1));
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\'')) {
        value = value.substr(1, value.size() - 2);
    }
    lines.push_back({std::u16string(key), std::u16string(value), at, value_end});
}

// A character's bytes in code page 932, searched in the decoding tables; none for one it lacks.
std::optional<std::string> shift_jis_bytes(char16_t c) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (cp932_lead_row[byte] == 0 && cp932_single[byte] == c) {
            return std::string(1, static_cast<char>(byte));
        }
    }
    for (unsigned lead = 0; lead < 256; ++lead) {
        const unsigned row = cp932_lead_row[lead];
        if (row == 0) {
            continue;
        }
        for (unsigned trail = 0; trail < 256; ++trail) {
            if (cp932_double[row - 1][trail] == c && (c != 0x30FB || lead == 0x81)) {
                return std::string{static_cast<char>(lead), static_cast<char>(trail)};
            }
        }
    }
    return std::nullopt;
}

// The text in the file's encoding; none when the encoding cannot hold it.
std::optional<std::string> encoded(SettingsEncoding encoding, std::u16string_view text) {
    std::string bytes;
    switch (encoding) {
    case SettingsEncoding::utf8:
        return encode_utf8(text, LoneSurrogate::kept);
    case SettingsEncoding::shift_jis:
        for (const char16_t c : text) {
            const std::optional<std::string> character = shift_jis_bytes(c);
            if (!character) {
                return std::nullopt;
            }
            bytes += *character;
        }
        return bytes;
    case SettingsEncoding::utf16le:
    case SettingsEncoding::utf16be:
        for (const char16_t c : text) {
            const auto high = static_cast<char>(c >> 8);
            const auto low = static_cast<char>(c & 0xFF);
            bytes += encoding == SettingsEncoding::utf16le ? low : high;
            bytes += encoding == SettingsEncoding::utf16le ? high : low;
        }
        return bytes;
    }
    return std::nullopt;
}

// Bytes put in place of the file's bytes [begin, end).
struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string bytes;
};

} // namespace

SettingsFile read_settings_file(std::string_view bytes, SettingsFileEnd end) {
    SettingsFile file;
    std::size_t begin = 0;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        file.encoding = bytes[0] == '\xFF' ? SettingsEncoding::utf16le : SettingsEncoding::utf16be;
        file.mark = ByteOrderMark::present;
        begin = 2;
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        file.mark = ByteOrderMark::present;
        begin = 3;
    } else if (const auto utf16 = utf16_by_nul_bytes(bytes)) {
        file.encoding = *utf16;
    }
    Units units{bytes, file.encoding};
    const std::size_t width = units.width();
    file.text_end = begin + (bytes.size() - begin) / width * width;
    std::vector<RawLine> lines = split_lines(units, begin, file.text_end, file.line_end);
    if (end == SettingsFileEnd::cut && !lines.empty() && lines.back().next == lines.back().end) {
        lines.pop_back();
    }
    if (file.line_end.empty()) {
        file.line_end = u"\r\n";
    }
    file.text_without_line_end = !lines.empty() && lines.back().next == lines.back().end;
    if (file.mark == ByteOrderMark::absent && width == 1 &&
        !std::all_of(lines.begin(), lines.end(), [&](const RawLine& line) {
            return is_comment(units, line) ||
                   decode_utf8(bytes.substr(line.begin, line.end - line.begin), nullptr);
        })) {
        file.encoding = units.encoding = SettingsEncoding::shift_jis;
    }

    bool in_section = false;
    // Keys the section lacks go behind its last line that is not blank, comments included.
    const auto extend_section = [&](const RawLine& line) {
        file.section_end = line.next;
        file.section_end_without_line_end = line.next == line.end;
    };
    for (const RawLine& line : lines) {
        const std::size_t first = first_non_blank(units, line);
        if (first == line.end) {
            continue;
        }
        if (units.at(first) == u';') {
            if (in_section) {
                extend_section(line);
            }
            continue;
        }
        const bool may_be_header = units.at(first) == u'[';
        if (!in_section && !may_be_header) {
            continue;
        }
        const std::optional<std::u16string> text = decode_line(units, line);
        const std::optional<std::u16string_view> name = text ? header_name(*text) : std::nullopt;
        // A line that cannot be decoded but starts like a header ends the section all the same.
        if (name || (may_be_header && !text)) {
            if (in_section) {
                break; // the first section of the name is the one read
            }
            in_section = name && same_ignoring_ascii_case(*name, section_name);
        } else if (text) {
            add_key_line(units, line, *text, file.lines);
        }
        if (in_section) {
            extend_section(line);
        }
    }
    return file;
}

std::optional<std::u16string_view> settings_value(const SettingsFile& file,
                                                  std::u16string_view key) {
    for (const SettingsKeyLine& line : file.lines) {
        if (same_ignoring_ascii_case(line.key, key)) {
            return line.value;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> setting_number(std::u16string_view value) {
    value = trim_spaces_and_tabs(value);
    if (value.empty()) {
        return std::nullopt;
    }
    const bool negative = value.front() == u'-';
    if (negative || value.front() == u'+') {
        value.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    for (const char16_t c : value) {
        if (c < u'0' || c > u'9') {
            break;
        }
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > std::int64_t{1} << 31) {
            return std::nullopt;
        }
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    if (number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

std::optional<std::string> with_changed_values(std::string_view bytes, const SettingsFile& file,
                                               std::span<const SettingsChange> changes) {
    const auto encode = [&](std::u16string_view text) { return encoded(file.encoding, text); };
    std::vector<Edit> edits;
    std::u16string added;
    for (const SettingsChange& change : changes) {
        const auto line =
            std::find_if(file.lines.begin(), file.lines.end(), [&](const SettingsKeyLine& l) {
                return same_ignoring_ascii_case(l.key, change.key);
            });
        if (line == file.lines.end()) {
            added += std::u16string(change.key) + u"=" + change.value + file.line_end;
            continue;
        }
        const std::optional<std::string> value = encode(change.value);
        if (!value) {
            return std::nullopt;
        }
        edits.push_back({line->value_begin, line->value_end, *value});
    }
    if (!added.empty()) {
        std::u16string text;
        std::size_t at = file.text_end;
        if (file.section_end) {
            at = *file.section_end;
            text = (file.section_end_without_line_end ? file.line_end : u"") + added;
        } else {
            text = (file.text_without_line_end ? file.line_end : u"") + u"[" +
                   std::u16string(section_name) + u"]" + file.line_end + added;
        }
        const std::optional<std::string> encoded_text = encode(text);
        if (!encoded_text) {
            return std::nullopt;
        }
        edits.push_back({at, at, *encoded_text});
    }
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string result;
    std::size_t copied = 0;
    for (const Edit& edit : edits) {
        result.append(bytes.substr(copied, edit.begin - copied));
        result += edit.bytes;
        copied = edit.end;
    }
    result.append(bytes.substr(copied));

    // The new bytes must read back as the values given: a Shift-JIS value that also reads as
    // UTF-8 could change how the whole file is taken.
    const SettingsFile written = read_settings_file(result);
    for (const SettingsChange& change : changes) {
        if (settings_value(written, change.key) != std::u16string_view(change.value)) {
            return std::nullopt;
        }
    }
    return result;
}

} // namespace hotaru
