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

// Bytes of a layout file that are read at most; the rest of a larger file is ignored, as if the
// file ended there. Real layouts are a few kilobytes; this bounds the memory a stray file takes.
constexpr DWORD max_file_bytes = 32 * 1024 * 1024;

void show_error(const wchar_t* message) {
    MessageBoxW(nullptr, message, error_caption, MB_OK);
}

// The existence test: the file opens for reading while nobody else has it open.
bool opens_unshared(const std::wstring& full_path) {
    HANDLE file = CreateFileW(full_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// The file's bytes, up to max_file_bytes; what cannot be read reads as an empty file. `end` tells
// whether the file goes on behind the bytes read.
std::vector<unsigned char> read_file_bytes(const std::wstring& full_path, FileEnd& end) {
    end = FileEnd::whole;
    std::vector<unsigned char> bytes;
    HANDLE file = CreateFileW(full_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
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
    CloseHandle(file);
    return bytes;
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

void load_layout_file(std::u16string_view path, LayoutBlock& block) {
    const std::wstring given = to_wide(path);
    const std::wstring full_path = is_relative_path(given) ? program_relative_path(given) : given;
    if (!opens_unshared(full_path)) {
        show_error(missing_file_message);
        block.layout[0] = 0;
        return;
    }
    FileEnd end = FileEnd::whole;
    const std::vector<unsigned char> bytes = read_file_bytes(full_path, end);
    load_all_layers(decode_section_file(bytes, end), block, filled_layers_of(block));
    // Checked after the load, so a name that is too long still leaves the new tables.
    if (path.size() >= static_cast<std::size_t>(layout_units)) {
        show_error(name_too_long_message);
        block.layout[0] = 0;
        return;
    }
    path.copy(block.layout, path.size());
    block.layout[path.size()] = 0;
}

} // namespace hotaru
