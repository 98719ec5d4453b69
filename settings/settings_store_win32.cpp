#include "settings/settings_store.h"

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "block/wide_text.h"
#include "loader/layout_loader.h"
#include "settings/program_paths.h"

namespace hotaru {
namespace {

// The settings store: the file beside the executable, its one section, and the lock held for
// the whole of a load.
struct Settings {
    std::wstring file_path = program_relative_path(L"hotaru.ini");
    std::wstring section = L"parameter";
    std::mutex lock;
};

Settings settings;

// Set while this thread runs a load: a reload asked for from a message box's nested message loop
// is ignored instead of waiting on the lock its own thread holds.
thread_local bool loading_on_this_thread = false;

// The eleven integer keys after `layout`, in file order, with their defaults. A flag stores 1
// for any non-zero value; an i32 field stores the value as read.
struct OptionKey {
    const wchar_t* key;
    std::uint8_t LayoutBlock::*flag;  // null for an i32 key
    std::int32_t LayoutBlock::*value; // null for a flag key
    int default_value;
};

constexpr OptionKey option_keys[] = {
    {L"key_repeat", &LayoutBlock::key_repeat, nullptr, 1},
    {L"alphabet_kana", &LayoutBlock::alphabet_kana, nullptr, 0},
    {L"left_thumb_shift", nullptr, &LayoutBlock::left_thumb_shift, 2},
    {L"right_thumb_shift", nullptr, &LayoutBlock::right_thumb_shift, 3},
    {L"left_continuation", &LayoutBlock::left_continuation, nullptr, 1},
    {L"right_continuation", &LayoutBlock::right_continuation, nullptr, 1},
    {L"left_on", &LayoutBlock::left_on, nullptr, 1},
    {L"right_on", &LayoutBlock::right_on, nullptr, 1},
    {L"left_repeat", &LayoutBlock::left_repeat, nullptr, 1},
    {L"right_repeat", &LayoutBlock::right_repeat, nullptr, 1},
    {L"thumb_shift_range", nullptr, &LayoutBlock::thumb_shift_range, 50},
};

int option_value(const LayoutBlock& block, const OptionKey& option) {
    return option.flag != nullptr ? block.*option.flag : block.*option.value;
}

// The layout field's text up to its terminator, never beyond the field.
std::wstring layout_text(const LayoutBlock& block) {
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(layout_units) && block.layout[length] != 0) {
        ++length;
    }
    return to_wide(std::u16string_view(block.layout, length));
}

// The whole file as it is written: the section, then every key in order.
std::wstring settings_file_text(const LayoutBlock& block) {
    std::wstring text = L"[" + settings.section + L"]\r\n";
    text += L"layout=" + layout_text(block) + L"\r\n";
    for (const OptionKey& option : option_keys) {
        wchar_t number[16];
        wsprintfW(number, L"%d", option_value(block, option));
        text += std::wstring(option.key) + L"=" + number + L"\r\n";
    }
    return text;
}

// Writes `text` as UTF-16LE with a byte-order mark into a new file at `path`.
bool write_utf16_file(const std::wstring& path, const std::wstring& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring content = L"\uFEFF" + text;
    const DWORD bytes = static_cast<DWORD>(content.size() * sizeof(wchar_t));
    DWORD written = 0;
    const bool complete = WriteFile(file, content.data(), bytes, &written, nullptr) &&
                          written == bytes && FlushFileBuffers(file);
    CloseHandle(file);
    return complete;
}

} // namespace

void load_settings(LayoutBlock& block) {
    if (loading_on_this_thread) {
        return;
    }
    std::unique_lock guard(settings.lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        return;
    }
    loading_on_this_thread = true;

    const wchar_t* section = settings.section.c_str();
    const wchar_t* file = settings.file_path.c_str();
    wchar_t layout[layout_units];
    const DWORD length = GetPrivateProfileStringW(section, L"layout", L"", layout,
                                                  static_cast<DWORD>(layout_units), file);
    load_layout_file(std::u16string_view(as_utf16(layout), length), block);

    for (const OptionKey& option : option_keys) {
        const int value = static_cast<int>(
            GetPrivateProfileIntW(section, option.key, option.default_value, file));
        if (option.flag != nullptr) {
            block.*option.flag = value != 0 ? 1 : 0;
        } else {
            block.*option.value = value;
        }
    }
    loading_on_this_thread = false;
}

void save_settings(const LayoutBlock& block) {
    // The new file replaces the old one in one step, so a failed or interrupted save leaves the
    // old settings whole; a temporary file that could not take its place is removed.
    if (settings.file_path.empty()) {
        return;
    }
    const std::wstring temporary = settings.file_path + L".tmp";
    if (!write_utf16_file(temporary, settings_file_text(block)) ||
        !MoveFileExW(temporary.c_str(), settings.file_path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
    }
}

} // namespace hotaru
