// The layout tool's file accesses where file names are UTF-8: the C library's files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "layout_tool/layout_tool.h"
#include "loader/section_reader.h"

namespace hotaru {

std::optional<LayoutBytes> read_layout_bytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    struct stat status {};
    LayoutBytes layout{{}, FileEnd::whole};
    bool readable = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    unsigned char chunk[65536];
    while (readable && layout.bytes.size() < max_layout_file_bytes) {
        const std::size_t wanted =
            std::min(sizeof chunk, max_layout_file_bytes - layout.bytes.size());
        const std::size_t got = std::fread(chunk, 1, wanted, file);
        layout.bytes.insert(layout.bytes.end(), chunk, chunk + got);
        if (got < wanted) {
            readable = std::ferror(file) == 0;
            break;
        }
    }
    if (readable && layout.bytes.size() == max_layout_file_bytes && std::fgetc(file) != EOF) {
        layout.end = FileEnd::cut;
    }
    std::fclose(file);
    if (!readable) {
        return std::nullopt;
    }
    return layout;
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace hotaru
