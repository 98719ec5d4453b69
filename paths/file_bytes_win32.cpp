/*
 * Opens the file, sizes a buffer from its length capped at the caller's limit and fills it with
 * one read, turning a failed call into a state and error code.
 */
#include "paths/file_bytes_win32.h"

namespace hotaru {

FileBytes read_file_bytes(const std::wstring& path, std::size_t most) {
    FileBytes file;
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved first, because the attribute query below can overwrite the thread's last error.
        file.error = GetLastError();
        file.state = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES
                         ? FileState::absent
                         : FileState::unreadable;
        return file;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) {
        file = {FileState::unreadable, GetLastError(), {}, false};
    } else if (size.QuadPart > 0) {
        // An empty file never gets here: it stays FileState::read with no bytes.
        const auto whole = static_cast<unsigned long long>(size.QuadPart);
        const auto wanted = static_cast<DWORD>(whole < most ? whole : most);
        // A 10-byte file with `most` 4 gives `wanted` 4 and `cut` true.
        file.cut = whole > most;
        file.bytes.resize(wanted);
        DWORD read = 0;
        if (!ReadFile(handle, file.bytes.data(), wanted, &read, nullptr)) {
            file = {FileState::unreadable, GetLastError(), {}, false};
        } else {
            // Drops the zero-filled tail if the file shrank after it was measured.
            file.bytes.resize(read);
        }
    }
    CloseHandle(handle);
    return file;
}

} // namespace hotaru
