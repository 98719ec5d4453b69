// Text as the platform's profile functions take it: section names, keys and listed names
// compared without regard to the case of ASCII letters (every other unit as it is), and trimmed
// of the spaces and tabs around them. Allocates nothing and throws nothing: the hook library
// uses it too.
#pragma once

#include <algorithm>
#include <string_view>

namespace hotaru {

inline char16_t ascii_folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

inline bool same_ignoring_ascii_case(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return ascii_folded(x) == ascii_folded(y); });
}

inline std::u16string_view trim_spaces_and_tabs(std::u16string_view text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace hotaru
