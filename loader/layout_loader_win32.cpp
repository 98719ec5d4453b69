#include "loader/layout_loader.h"

#include <windows.h>

#include <string>
#include <vector>

#include "block/wide_text.h"
#include "loader/layer_loader.h"
#include "loader/section_reader.h"
#include "settings/program_paths.h"

namespace hotaru {
namespace {

constexpr wchar_t error_caption[] = L"配列定義ファイル読み込みエラー";
constexpr wchar_t missing_file_message[] = L"配列定義ファイルがありません";
constexpr wchar_t name_too_long_message[] = L"配列定義ファイル名が長すぎます";

constexpr DWORD max_file_bytes = max_layout_file_bytes;

// Every sharing mode, so that the file opens while an editor holds it, and the test itself never
// keeps another program from opening it.
constexpr DWORD full_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenedFile {
    LoadResult result = LoadResult::loaded;
    std::vector<unsigned char> bytes;
    FileEnd end = FileEnd::whole;
};

// The file's bytes, up to max_file_bytes. `end` tells whether the file goes on behind them.
std::vector<unsigned char> read_file_bytes(HANDLE file, FileEnd& end) {
    end = FileEnd::whole;
    std::vector<unsigned char> bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        const DWORD wanted =
            size.QuadPart < max_file_bytes ? static_cast<DWORD>(size.QuadPart) : max_file_bytes;
        end = size.QuadPart > max_file_bytes ? FileEnd::cut : FileEnd::whole;
        bytes.resize(wanted);
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), wanted, &read, nullptr)) {
            read = 0;
        }
        bytes.resize(read);
    }
    return bytes;
}

// The existence test and the file's bytes (up to max_file_bytes) in one. A file that another
// program holds open is present; one held without sharing it for reading reads as empty.
OpenedFile open_layout_file(const std::wstring& full_path) {
    HANDLE file = CreateFileW(full_path.c_str(), GENERIC_READ, full_sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const bool held_by_another = GetLastError() == ERROR_SHARING_VIOLATION;
        OpenedFile unread;
        unread.result = held_by_another ? LoadResult::loaded : LoadResult::missing_file;
        return unread;
    }
    OpenedFile opened;
    opened.bytes = read_file_bytes(file, opened.end);
    CloseHandle(file);
    return opened;
}

// What this process knows of the counts in the block it loads into. The program maps its one
// block once, before the first load; a block at another address is one this process has not
// loaded into yet, created or adopted, with counts possibly in every layer.
struct LoadedBlock {
    const LayoutBlock* block = nullptr;
    FilledLayers filled;
};
LoadedBlock loaded_block;

FilledLayers& filled_layers_of(const LayoutBlock& block) {
    if (loaded_block.block != &block) {
        loaded_block = {&block, {}};
    }
    return loaded_block.filled;
}

} // namespace

void report_load_result(LoadResult result, HWND owner) {
    switch (result) {
    case LoadResult::loaded:
        return;
    case LoadResult::missing_file:
        MessageBoxW(owner, missing_file_message, error_caption, MB_OK);
        return;
    case LoadResult::name_too_long:
        MessageBoxW(owner, name_too_long_message, error_caption, MB_OK);
        return;
    }
}

LoadResult load_layout_file(std::u16string_view path, LayoutBlock& block) {
    const std::wstring given = to_wide(path);
    const std::wstring full_path = is_relative_path(given) ? program_relative_path(given) : given;
    const OpenedFile file = open_layout_file(full_path);
    if (file.result != LoadResult::loaded) {
        block.layout[0] = 0;
        return file.result;
    }
    load_all_layers(decode_section_file(file.bytes, file.end), block, filled_layers_of(block));
    // Checked after the load, so a name that is too long still leaves the new tables.
    if (path.size() >= static_cast<std::size_t>(layout_units)) {
        block.layout[0] = 0;
        return LoadResult::name_too_long;
    }
    path.copy(block.layout, path.size());
    block.layout[path.size()] = 0;
    return LoadResult::loaded;
}

} // namespace hotaru
