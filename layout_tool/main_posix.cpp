// hotaru-layout on platforms whose command lines and file names are UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "layout_tool/layout_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string out;
    std::string err;
    const hotaru::ToolExit exit =
        hotaru::run_layout_tool(arguments, out, err, hotaru::KeyboardKind{});
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return static_cast<int>(exit);
}
