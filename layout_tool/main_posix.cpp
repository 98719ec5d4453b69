// hotaru-layout on platforms whose command lines and file names are UTF-8.
#include <iostream>
#include <string>
#include <vector>

#include "layout_tool/layout_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return static_cast<int>(
        hotaru::run_layout_tool(arguments, std::cout, std::cerr, hotaru::KeyboardKind{}));
}
