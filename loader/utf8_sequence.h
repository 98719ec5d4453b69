// One UTF-8 sequence at a time, the one step of every UTF-8 decoding here: the layout file's
// reader, which replaces what is ill-formed, and the settings file's strict check. Inline, because
// the reader's loop runs it for every character of a layout file.
#pragma once

#include <cstddef>
#include <span>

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

} // namespace hotaru
