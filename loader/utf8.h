// UTF-8 both ways. Decoding goes one sequence at a time, the one step of every UTF-8 decoding
// here: the layout file's reader, which replaces what is ill-formed, and the settings file's
// strict check; inline, because the reader's loop runs it for every character of a layout file.
// Encoding serves the settings file's saves and the layout tool's output.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace hotaru {

// How the bytes from a lead byte on end.
enum class Utf8Outcome {
    character,     // a well-formed sequence
    ill_formed,    // no lead byte, or a byte that cannot follow: the part up to it is broken
    runs_past_end, // a well-formed start whose remaining bytes lie past the end of the bytes
};

struct Utf8Sequence {
    Utf8Outcome outcome;
    char32_t code_point; // the character's, for Utf8Outcome::character
    // Past the sequence; for an ill-formed one, past its lead byte and the trail bytes that fit.
    std::size_t end;
};

// The sequence at `at`, whose byte is 0x80 or above (the caller keeps ASCII on its own fast path).
inline Utf8Sequence decode_utf8_sequence(std::span<const unsigned char> bytes, std::size_t at) {
    const unsigned char lead = bytes[at++];
    // Trail count and the allowed range of the first trail byte, which excludes overlong forms,
    // surrogates and code points above U+10FFFF.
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
    } else {
        return {Utf8Outcome::ill_formed, 0, at};
    }
    for (int n = 0; n < trails; ++n) {
        if (at == bytes.size()) {
            return {Utf8Outcome::runs_past_end, 0, at};
        }
        if (bytes[at] < low || bytes[at] > high) {
            return {Utf8Outcome::ill_formed, 0, at};
        }
        c = c << 6 | (bytes[at++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Outcome::character, c, at};
}

// Writes `c` as one or two UTF-16 units at `out` and returns the place after them.
inline char16_t* put_code_point(char16_t* out, char32_t c) {
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    return out;
}

// What becomes of a UTF-16 unit that is half of no surrogate pair.
enum class LoneSurrogate {
    kept,     // the three bytes of its value, so that what was read is written back as it was
    replaced, // U+FFFD, for output that must be well-formed
};

inline std::string encode_utf8(std::u16string_view text, LoneSurrogate lone) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF && lone == LoneSurrogate::replaced) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            bytes += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                      static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            bytes +=
                {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    return bytes;
}

} // namespace hotaru
