// The layout tool's file accesses on Windows: the UTF-8 paths turned into UTF-16 for the
// system's file functions, so that any file name works on any code page.
#include <windows.h>

#include <algorithm>

#include "block/system_reason_win32.h"
#include "block/wide_text.h"
#include "layout_tool/layout_tool.h"
#include "layout_tool/tool_text.h"
#include "layout_tool/tool_text_win32.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

// The system's words for an error, in UTF-8.
std::string reason_text(DWORD error) {
    const std::wstring reason = system_reason(error);
    return to_utf8(std::u16string_view(as_utf16(reason.data()), reason.size()));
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

LayoutRead read_layout_bytes(const std::string& path) {
    const std::wstring name = wide_from_utf8(path);
    // A folder opens no file for reading; it is told apart before the system calls it a denial.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {std::nullopt, ReadFault::not_a_file, {}};
    }
    const File file(CreateFileW(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        return {std::nullopt, ReadFault::system, reason_text(GetLastError())};
    }
    if (GetFileType(file.handle) != FILE_TYPE_DISK) {
        return {std::nullopt, ReadFault::not_a_file, {}};
    }
    LayoutBytes layout{{}, FileEnd::whole};
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t room = max_layout_file_bytes - layout.bytes.size();
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, room));
        DWORD got = 0;
        if (!ReadFile(file.handle, chunk, room == 0 ? 1 : wanted, &got, nullptr)) {
            return {std::nullopt, ReadFault::system, reason_text(GetLastError())};
        }
        if (room == 0) {
            layout.end = got != 0 ? FileEnd::cut : FileEnd::whole;
            return {std::move(layout), ReadFault::none, {}};
        }
        if (got == 0) {
            return {std::move(layout), ReadFault::none, {}};
        }
        layout.bytes.insert(layout.bytes.end(), chunk, chunk + got);
    }
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    const File file(CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    return WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

} // namespace hotaru
