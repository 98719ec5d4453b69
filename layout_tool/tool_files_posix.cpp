// The layout tool's file accesses where file names are UTF-8: the C library's files.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "layout_tool/layout_tool.h"
#include "loader/section_reader.h"

namespace hotaru {

LayoutRead read_layout_bytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {std::nullopt, ReadFault::system, std::strerror(errno)};
    }
    struct stat status {};
    // The type is taken from the open stream, since fopen can succeed on a folder; a failed fstat
    // is reported the same way.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return {std::nullopt, ReadFault::not_a_file, {}};
    }
    LayoutBytes layout{{}, FileEnd::whole};
    bool readable = true;
    unsigned char chunk[65536];
    while (layout.bytes.size() < max_layout_file_bytes) {
        // The last request shrinks to the room left, so the bytes never exceed the limit.
        const std::size_t wanted =
            std::min(sizeof chunk, max_layout_file_bytes - layout.bytes.size());
        const std::size_t got = std::fread(chunk, 1, wanted, file);
        layout.bytes.insert(layout.bytes.end(), chunk, chunk + got);
        // A short count means end of file or an error, and only ferror tells them apart.
        if (got < wanted) {
            readable = std::ferror(file) == 0;
            break;
        }
    }
    // A file of exactly the limit is whole; one byte more makes it cut.
    if (readable && layout.bytes.size() == max_layout_file_bytes && std::fgetc(file) != EOF) {
        layout.end = FileEnd::cut;
    }
    // Saved first because fclose may change errno.
    const int error = errno;
    std::fclose(file);
    if (!readable) {
        return {std::nullopt, ReadFault::system, std::strerror(error)};
    }
    return {std::move(layout), ReadFault::none, {}};
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it flushes buffered
    // bytes, so its failure counts too.
    return std::fclose(file) == 0 && written;
}

} // namespace hotaru
