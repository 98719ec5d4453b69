// The layout tool's file accesses on Windows: the UTF-8 paths turned into UTF-16 for the
// system's file functions, so that any file name works on any code page.
#include <windows.h>

#include <algorithm>

#include "layout_tool/layout_tool.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

std::wstring wide_path(const std::string& path) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
    return wide;
}

// A handle that closes itself.
struct File {
    HANDLE handle;
    explicit File(HANDLE opened) : handle(opened) {}
    ~File() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

} // namespace

std::optional<LayoutBytes> read_layout_bytes(const std::string& path) {
    const File file(CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE || GetFileType(file.handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    LayoutBytes layout{{}, FileEnd::whole};
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t room = max_layout_file_bytes - layout.bytes.size();
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, room));
        DWORD got = 0;
        if (!ReadFile(file.handle, chunk, room == 0 ? 1 : wanted, &got, nullptr)) {
            return std::nullopt;
        }
        if (room == 0) {
            layout.end = got != 0 ? FileEnd::cut : FileEnd::whole;
            return layout;
        }
        if (got == 0) {
            return layout;
        }
        layout.bytes.insert(layout.bytes.end(), chunk, chunk + got);
    }
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    const File file(CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    return WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

} // namespace hotaru
