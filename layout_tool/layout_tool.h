// The layout tool's commands, platform-free: `check` reports what loading a layout file drops,
// `show` draws what it types. The program's main only hands over its arguments as UTF-8.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout_tool/layout_check.h"

namespace hotaru {

enum class ToolExit { clean = 0, dropped = 1, unreadable = 2 };

// A layout file as the resident program reads it: at most its size limit.
struct LayoutBytes {
    std::vector<unsigned char> bytes;
    FileEnd end; // whether the file goes on behind the bytes
};

// Why a layout file could not be read.
enum class ReadFault { none, not_a_file, system };

// A layout file read, or why not: a name that is no regular file (a folder, a device), or the
// system's reason in its own words (UTF-8).
struct LayoutRead {
    std::optional<LayoutBytes> layout;
    ReadFault fault = ReadFault::none;
    std::string system_reason;
};

// The tool's two file accesses, by UTF-8 paths, each platform with its own file functions
// (tool_files_*.cpp).
LayoutRead read_layout_bytes(const std::string& path);
// The file replaced by `bytes`, or created; false when it cannot be written whole.
bool write_whole_file(const std::string& path, std::string_view bytes);

// arguments: the command line after the program name, UTF-8. Appends the report or the usage
// to `out` and errors to `err`, for the program's main to write out.
ToolExit run_layout_tool(std::span<const std::string> arguments, std::string& out, std::string& err,
                         KeyboardKind keyboard);

} // namespace hotaru
