#include "loader/layout_loader.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "block/system_reason_win32.h"
#include "block/wide_text.h"
#include "loader/layer_loader.h"
#include "loader/section_reader.h"
#include "paths/program_paths.h"

namespace hotaru {
namespace {

constexpr wchar_t error_caption[] = L"配列定義ファイル読み込みエラー";
constexpr wchar_t missing_file_message[] = L"配列定義ファイルがありません";
constexpr wchar_t unreadable_file_message[] = L"配列定義ファイルを読み込めません";
constexpr wchar_t no_sections_message[] = L"配列定義ファイルに配列がありません";
constexpr wchar_t no_sections_hint[] =
    L"[シフト無し] などの配列の節が見つかりませんでした。"
    L"文字コードは UTF-8、UTF-16、シフト JIS のどれかで保存してください。";
constexpr wchar_t name_too_long_message[] = L"配列定義ファイル名が長すぎます";

constexpr DWORD max_file_bytes = max_layout_file_bytes;

// Every sharing mode, so that the file opens while an editor holds it, and the test itself never
// keeps another program from opening it.
constexpr DWORD full_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenedFile {
    LoadResult result = LoadResult::loaded;
    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> bytes;
    FileEnd end = FileEnd::whole;
};

// A name that opens no file: nothing there, or a directory (an empty path names the
// executable's directory). Anything else that fails to open is a file that cannot be read.
bool names_no_file(const std::wstring& full_path) {
    const DWORD attributes = GetFileAttributesW(full_path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The file's bytes, up to max_file_bytes, into `opened`; `end` tells whether the file goes on
// behind them. A size or read the system refuses makes the file unreadable.
void read_file_bytes(HANDLE file, OpenedFile& opened) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        opened = {LoadResult::unreadable_file, GetLastError(), {}, FileEnd::whole};
        return;
    }
    if (size.QuadPart <= 0) {
        return;
    }
    const DWORD wanted =
        size.QuadPart < max_file_bytes ? static_cast<DWORD>(size.QuadPart) : max_file_bytes;
    opened.end = size.QuadPart > max_file_bytes ? FileEnd::cut : FileEnd::whole;
    opened.bytes.resize(wanted);
    DWORD read = 0;
    if (!ReadFile(file, opened.bytes.data(), wanted, &read, nullptr)) {
        opened = {LoadResult::unreadable_file, GetLastError(), {}, FileEnd::whole};
        return;
    }
    opened.bytes.resize(read);
}

// The existence test and the file's bytes (up to max_file_bytes) in one. A file that another
// program holds open is read whenever the holder shares it for reading.
OpenedFile open_layout_file(const std::wstring& full_path) {
    OpenedFile opened;
    HANDLE file = CreateFileW(full_path.c_str(), GENERIC_READ, full_sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        opened.result =
            names_no_file(full_path) ? LoadResult::missing_file : LoadResult::unreadable_file;
        opened.error = error;
        return opened;
    }
    read_file_bytes(file, opened);
    CloseHandle(file);
    return opened;
}

// Set while a message of this loader waits for the user.
bool message_showing = false;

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

bool load_message_showing() {
    return message_showing;
}

void report_load_outcome(const LoadOutcome& outcome, HWND owner) {
    if (outcome.result == LoadResult::loaded) {
        return;
    }
    std::wstring text;
    switch (outcome.result) {
    case LoadResult::loaded:
        return;
    case LoadResult::missing_file:
        text = std::wstring(missing_file_message) + L"\n" + outcome.file;
        break;
    case LoadResult::unreadable_file:
        text = std::wstring(unreadable_file_message) + L"\n" + outcome.file + L"\n\n" +
               system_reason(outcome.error);
        break;
    case LoadResult::no_sections:
        text =
            std::wstring(no_sections_message) + L"\n" + outcome.file + L"\n\n" + no_sections_hint;
        break;
    case LoadResult::name_too_long:
        text = name_too_long_message;
        break;
    }
    message_showing = true;
    MessageBoxW(owner, text.c_str(), error_caption, MB_OK);
    message_showing = false;
}

LoadOutcome load_layout_file(std::u16string_view path, LayoutBlock& block) {
    const std::wstring given = to_wide(path);
    std::wstring full_path = is_relative_path(given) ? program_relative_path(given) : given;
    const OpenedFile file = open_layout_file(full_path);
    if (file.result != LoadResult::loaded) {
        return {file.result, std::move(full_path), file.error};
    }
    const SectionFile sections = decode_section_file(file.bytes, file.end);
    // Checked before anything is cleared: a file with nothing to read leaves the tables in effect.
    if (!has_present_section(sections, 0)) {
        return {LoadResult::no_sections, std::move(full_path), ERROR_SUCCESS};
    }
    load_all_layers(sections, block, filled_layers_of(block));
    // Checked after the load, so a name that is too long still leaves the new tables.
    if (path.size() >= static_cast<std::size_t>(layout_units)) {
        block.layout[0] = 0;
        return {LoadResult::name_too_long, std::move(full_path), ERROR_SUCCESS};
    }
    path.copy(block.layout, path.size());
    block.layout[path.size()] = 0;
    return {LoadResult::loaded, std::move(full_path), ERROR_SUCCESS};
}

} // namespace hotaru
