#include "loader/layout_loader.h"

#include <windows.h>

#include <span>
#include <string>
#include <utility>

#include "block/system_reason_win32.h"
#include "block/wide_text.h"
#include "loader/layer_loader.h"
#include "loader/section_reader.h"
#include "paths/file_bytes_win32.h"
#include "paths/program_paths.h"

namespace hotaru {
namespace {

constexpr wchar_t error_caption[] = L"配列定義ファイル読み込みエラー";
constexpr wchar_t missing_file_message[] = L"配列定義ファイルがありません";
constexpr wchar_t unreadable_file_message[] = L"配列定義ファイルを読み込めません";
constexpr wchar_t empty_file_message[] = L"配列定義ファイルが空です";
constexpr wchar_t no_sections_message[] = L"配列定義ファイルに配列がありません";
// The words of the user's guide: sections, and the encodings the reader tells apart.
constexpr wchar_t no_sections_hint[] =
    L"[シフト無し] などのセクションが見つかりませんでした。"
    L"文字コードは UTF-8、UTF-16（BOM 付き）、シフト JIS のどれかで保存してください。";
constexpr wchar_t name_too_long_message[] = L"配列定義ファイル名が長すぎます";

// Whether the file can be loaded, and how not. A directory opens no file, like a name with
// nothing there (an empty path names the executable's directory).
LoadResult opened_result(const std::wstring& full_path, const FileBytes& file) {
    if (file.state == FileState::read) {
        return LoadResult::loaded;
    }
    const DWORD attributes = GetFileAttributesW(full_path.c_str());
    const bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return file.state == FileState::absent || directory ? LoadResult::missing_file
                                                        : LoadResult::unreadable_file;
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

// The row table of the keyboard the system reports, made at the first load and never changed.
const RowTable& keyboard_row_table() {
    static const RowTable rows = [] {
        const int type = GetKeyboardType(0);
        return row_table_for(type, type == japanese_keyboard_type ? GetKeyboardType(1) : 0);
    }();
    return rows;
}

} // namespace

void note_fresh_block(const LayoutBlock& block) {
    loaded_block = {&block, fresh_section_layers};
}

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
    case LoadResult::empty_file:
        text = std::wstring(empty_file_message) + L"\n" + outcome.file;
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
    // The existence test and the file's bytes in one; a file that another program holds open is
    // read whenever the holder shares it for reading.
    const FileBytes file = read_file_bytes(full_path, max_layout_file_bytes);
    if (const LoadResult opened = opened_result(full_path, file); opened != LoadResult::loaded) {
        return {opened, std::move(full_path), file.error};
    }
    // Checked before anything is cleared: a file with nothing to read leaves the tables in effect.
    if (file.bytes.empty()) {
        return {LoadResult::empty_file, std::move(full_path), ERROR_SUCCESS};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.data());
    const SectionFile sections = decode_section_file(std::span(bytes, file.bytes.size()),
                                                     file.cut ? FileEnd::cut : FileEnd::whole);
    if (!has_present_section(sections, 0)) {
        return {LoadResult::no_sections, std::move(full_path), ERROR_SUCCESS};
    }
    load_all_layers(sections, block, filled_layers_of(block), keyboard_row_table());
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
