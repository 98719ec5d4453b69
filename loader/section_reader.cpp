#include "loader/section_reader.h"

#include <algorithm>

#include "loader/cp932.h"

namespace hotaru {

namespace {

constexpr char16_t replacement_char = 0xFFFD;

// The blanks trimmed from lines and names: ASCII white space and ^Z, the DOS end-of-file mark
// that old editors leave behind.
bool is_blank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x1A;
}

std::u16string_view trim(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Section names match regardless of the case of ASCII letters, as the platform reader does.
std::u16string folded(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return key;
}

std::u16string decode_utf16(std::span<const unsigned char> bytes, bool big_endian) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        text[i] = static_cast<char16_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

void append_code_point(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Decodes UTF-8; each maximal ill-formed part becomes U+FFFD. Returns false if there was one.
bool decode_utf8(std::span<const unsigned char> bytes, std::u16string& text) {
    bool valid = true;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = bytes[i++];
        if (lead < 0x80) {
            text.push_back(lead);
            continue;
        }
        // Trail count and the allowed range of the first trail byte, which excludes overlong
        // forms, surrogates and code points above U+10FFFF.
        int trails = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trails = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trails = 2;
            c = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trails = 3;
            c = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        bool complete = trails > 0;
        for (int n = 0; n < trails; ++n) {
            if (i >= bytes.size() || bytes[i] < low || bytes[i] > high) {
                complete = false;
                break;
            }
            c = c << 6 | (bytes[i++] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (complete) {
            append_code_point(text, c);
        } else {
            text.push_back(replacement_char);
            valid = false;
        }
    }
    return valid;
}

std::u16string decode_text(std::span<const unsigned char> bytes, TextEncoding& encoding) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        encoding = TextEncoding::utf16_le;
        return decode_utf16(bytes.subspan(2), false);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        encoding = TextEncoding::utf16_be;
        return decode_utf16(bytes.subspan(2), true);
    }
    std::u16string text;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        encoding = TextEncoding::utf8_with_bom;
        decode_utf8(bytes.subspan(3), text);
        return text;
    }
    if (decode_utf8(bytes, text)) {
        encoding = TextEncoding::utf8;
        return text;
    }
    encoding = TextEncoding::shift_jis;
    return decode_cp932(bytes);
}

// The key of a line: the text before '=', or the whole line; up to a NUL, as the platform's string
// copies read it.
std::u16string_view line_key(std::u16string_view line) {
    const std::u16string_view key = trim(line.substr(0, line.find(u'=')));
    return key.substr(0, key.find(u'\0'));
}

// The form in which a line is handed out: a key=value line loses the blanks around '='. Text
// after a NUL is cut off, as the platform's string copies do; an empty result means the line is
// dropped.
std::u16string_view line_text(std::u16string_view line, std::u16string& scratch) {
    const std::size_t equals = line.find(u'=');
    if (equals != std::u16string_view::npos) {
        scratch.assign(trim(line.substr(0, equals)));
        scratch.push_back(u'=');
        scratch.append(trim(line.substr(equals + 1)));
        line = scratch;
    }
    return line.substr(0, line.find(u'\0'));
}

} // namespace

SectionFile decode_section_file(std::span<const unsigned char> bytes) {
    SectionFile file;
    const std::u16string text = decode_text(bytes, file.encoding);
    file.sections.push_back({});
    file.index.emplace(u"", 0);
    // The section that takes the following lines; none while inside a repeated section.
    SectionFile::Section* current = &file.sections.back();
    // Whether the section's last line, comments included, had an empty key: of a run of such
    // lines the platform reader keeps only the first.
    bool after_empty_key = false;
    std::u16string scratch;
    const std::u16string_view all = text;
    std::size_t start = 0;
    // The file line of the text at `start`: a CR LF pair ends one line.
    int line_number = 1;
    int next_line_number = 1;
    while (start < all.size()) {
        std::size_t end = all.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            end = all.size();
        }
        line_number = next_line_number;
        if (end < all.size() &&
            (all[end] == u'\n' || end + 1 == all.size() || all[end + 1] != u'\n')) {
            ++next_line_number;
        }
        const std::u16string_view line = trim(all.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line.front() == u'[') {
            const std::size_t close = line.rfind(u']');
            if (close != std::u16string_view::npos) {
                const std::u16string_view name = trim(line.substr(1, close - 1));
                current = nullptr;
                after_empty_key = false;
                const auto [named, first] = file.index.emplace(folded(name), file.sections.size());
                file.headers.push_back({std::u16string(name), line_number, named->second, !first});
                if (first) {
                    file.sections.push_back({std::u16string(name), {}, {}});
                    current = &file.sections.back();
                }
                continue;
            }
        }
        if (current == nullptr) {
            continue;
        }
        if (line.front() == u';') {
            after_empty_key = false;
            continue;
        }
        const bool empty_key = line_key(line).empty();
        if (empty_key && after_empty_key) {
            continue;
        }
        after_empty_key = empty_key;
        const std::u16string_view handed_out = line_text(line, scratch);
        if (!handed_out.empty()) {
            current->lines.append(handed_out);
            current->lines.push_back(u'\0');
            current->line_numbers.push_back(line_number);
        }
    }
    return file;
}

void read_section(const SectionFile& file, std::u16string_view name, char16_t* buffer,
                  std::size_t size) {
    const auto found = file.index.find(folded(name));
    const std::u16string* lines =
        found == file.index.end() ? nullptr : &file.sections[found->second].lines;
    std::size_t written = 0;
    if (lines != nullptr && lines->size() < size) {
        std::copy(lines->begin(), lines->end(), buffer);
        written = lines->size();
    } else if (lines != nullptr) {
        // Too long: line by line, the last one cut short, while each still leaves room for its
        // own NUL and the final one.
        std::size_t from = 0;
        while (size - written > 2 && from < lines->size()) {
            const std::size_t length = lines->find(u'\0', from) - from;
            const std::size_t taken = std::min(length, size - written - 2);
            std::copy_n(lines->begin() + static_cast<std::ptrdiff_t>(from), taken,
                        buffer + written);
            written += taken;
            buffer[written++] = 0;
            from += length + 1;
        }
    }
    buffer[written] = 0;
    if (written == 0) {
        // An empty text still ends in two NULs: whoever looks at the first two units never sees
        // the previous section's text.
        buffer[1] = 0;
    }
}

} // namespace hotaru
