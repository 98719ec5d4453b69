// The path operations everything beside the executable rests on. Win32; stateless, each call
// asks the platform again.
#pragma once

#include <string>
#include <string_view>

namespace hotaru {

std::wstring executable_path();
std::wstring file_name_part(std::wstring_view path);
std::wstring directory_part(std::wstring_view path);
std::wstring executable_file_name();
std::wstring program_relative_path(std::wstring_view name);
bool is_relative_path(std::wstring_view path); // PathIsRelativeW

} // namespace hotaru
