#include "paths/program_paths.h"

#include <windows.h>

#include <shlwapi.h>

namespace hotaru {
namespace {

// Every path buffer holds 260 units with the terminator, so no result exceeds 259 characters.
constexpr DWORD path_units = MAX_PATH;

// The full form of `path` and the offset of its last component; nullopt-like empty result when
// the platform cannot form it, it does not fit, or the path has no last component (it ends with
// a separator): callers treat an empty text as "no result".
struct FullPath {
    std::wstring text;
    std::size_t last_component = 0;
};

FullPath full_path(std::wstring_view path) {
    const std::wstring argument(path);
    wchar_t buffer[path_units];
    wchar_t* last = nullptr;
    const DWORD length = GetFullPathNameW(argument.c_str(), path_units, buffer, &last);
    if (length == 0 || length >= path_units || last == nullptr) {
        return {};
    }
    return {std::wstring(buffer, length), static_cast<std::size_t>(last - buffer)};
}

} // namespace

std::wstring executable_path() {
    wchar_t module[path_units];
    const DWORD length = GetModuleFileNameW(nullptr, module, path_units);
    if (length == 0 || length >= path_units) {
        return {}; // a cut-short path would name some other file
    }
    wchar_t long_form[path_units];
    const DWORD long_length = GetLongPathNameW(module, long_form, path_units);
    if (long_length == 0 || long_length >= path_units) {
        return std::wstring(module, length); // no long form: the path as started
    }
    return std::wstring(long_form, long_length);
}

std::wstring file_name_part(std::wstring_view path) {
    FullPath full = full_path(path);
    return full.text.substr(full.last_component);
}

std::wstring directory_part(std::wstring_view path) {
    FullPath full = full_path(path);
    full.text.resize(full.last_component);
    return full.text;
}

std::wstring executable_file_name() {
    return file_name_part(executable_path());
}

std::wstring program_relative_path(std::wstring_view name) {
    std::wstring directory = directory_part(executable_path());
    if (directory.empty()) {
        return {}; // without the executable's directory the name would land in the current one
    }
    return directory.append(name);
}

bool is_relative_path(std::wstring_view path) {
    const std::wstring argument(path);
    return PathIsRelativeW(argument.c_str()) != FALSE;
}

} // namespace hotaru
