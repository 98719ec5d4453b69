// The system's own words for an error code, for the messages that tell the user why a file could
// not be read or written.
#pragma once

#include <windows.h>

#include <string>

namespace hotaru {

// The system's message for `error` without its line end; "エラー N" when the system has none.
std::wstring system_reason(DWORD error);

} // namespace hotaru
