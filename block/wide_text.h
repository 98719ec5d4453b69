// The platform-free code keeps UTF-16 text as char16_t; the Win32 edge speaks wchar_t, which is
// a 16-bit unit on Windows. These views convert between the two without copying the meaning.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide text is UTF-16");

namespace hotaru {

inline const wchar_t* as_wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* as_wide(char16_t* text) {
    return reinterpret_cast<wchar_t*>(text);
}
inline const char16_t* as_utf16(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}
inline std::wstring to_wide(std::u16string_view text) {
    return std::wstring(as_wide(text.data()), text.size());
}
inline std::u16string to_utf16(std::wstring_view text) {
    return std::u16string(as_utf16(text.data()), text.size());
}

// A number as decimal text, for the settings file, the dialog's controls and messages (the C
// runtime's wide formatting would bring its whole printf along).
inline std::wstring decimal_text(long long value) {
    wchar_t digits[24];
    wchar_t* const end = digits + 24;
    wchar_t* first = end;
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        *--first = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *--first = L'-';
    }
    return std::wstring(first, end);
}

} // namespace hotaru
#endif
