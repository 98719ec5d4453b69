// The layout tool's UTF-8 text as the wide characters of the system's functions (console output
// and file names).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace hotaru {

inline std::wstring wide_from_utf8(std::string_view text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

} // namespace hotaru
