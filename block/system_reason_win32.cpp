/*
 * Copies the system-allocated message, frees it, trims line ends, and falls back to the number if
 * nothing remains.
 */
#include "block/system_reason_win32.h"

#include "block/wide_text.h"

namespace hotaru {

std::wstring system_reason(DWORD error) {
    wchar_t* text = nullptr;
    // IGNORE_INSERTS leaves placeholders such as %1 unexpanded, since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length > 0 ? std::wstring(text, length) : std::wstring();
    // After a failed call text is still null, which LocalFree accepts.
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n')) {
        reason.pop_back();
    }
    return reason.empty() ? L"エラー " + decimal_text(error) : reason;
}

} // namespace hotaru
