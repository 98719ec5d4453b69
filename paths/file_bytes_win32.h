// Reading a whole file of the program's (the settings file, a layout file) the way both need it:
// with every sharing mode, so that an editor holding the file does not keep it from being read,
// and telling a file that is not there from one that is there but cannot be read.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace hotaru {

enum class FileState {
    read,       // `bytes` holds the file, or its first `most` bytes
    absent,     // nothing of that name
    unreadable, // something of that name that cannot be read (held without sharing, no access,
                // a directory); `error` says why
};

struct FileBytes {
    FileState state = FileState::read;
    DWORD error = ERROR_SUCCESS;
    std::string bytes;
    bool cut = false; // the file goes on behind the bytes read
};

// The file at `path`, at most `most` bytes of it.
FileBytes read_file_bytes(const std::wstring& path, std::size_t most);

} // namespace hotaru
