// The layout tool's commands, platform-free: `check` reports what loading a layout file drops,
// `show` draws what it types. The program's main only hands over its arguments as UTF-8.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "layout_tool/layout_check.h"

namespace hotaru {

enum class ToolExit { clean = 0, dropped = 1, unreadable = 2 };

// A layout file as the resident program reads it: at most its size limit.
struct LayoutBytes {
    std::vector<unsigned char> bytes;
    FileEnd end; // whether the file goes on behind the bytes
};

// Nothing when the file cannot be read. path is UTF-8.
std::optional<LayoutBytes> read_layout_bytes(const std::string& path);

// arguments: the command line after the program name, UTF-8. Writes the report or the usage to
// `out` and errors to `err`.
ToolExit run_layout_tool(std::span<const std::string> arguments, std::ostream& out,
                         std::ostream& err, KeyboardKind keyboard);

} // namespace hotaru
