// Names compared as the platform's profile functions compare section names and keys: without
// regard to the case of ASCII letters, every other unit as it is.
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

} // namespace hotaru
