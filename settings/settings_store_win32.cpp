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

constexpr wchar_t save_failure_caption[] = L"ほたる64";
constexpr wchar_t save_failure_text[] = L"設定を保存できませんでした。";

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

// The whole file as it is written: the section, then every key in order.
std::wstring settings_file_text(const LayoutBlock& block) {
    std::wstring text = L"[" + settings.section + L"]\r\n";
    text += L"layout=" + to_wide(layout_text(block)) + L"\r\n";
    for (const OptionKey& option : option_keys) {
        text +=
            std::wstring(option.key) + L"=" + decimal_text(option_value(block, option)) + L"\r\n";
    }
    return text;
}

// Writes `text` as UTF-16LE with a byte-order mark into a new file at `path`; the error code
// of the step that failed, ERROR_SUCCESS when the whole file is written.
DWORD write_utf16_file(const std::wstring& path, const std::wstring& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    const std::wstring content = L"\uFEFF" + text;
    const DWORD bytes = static_cast<DWORD>(content.size() * sizeof(wchar_t));
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(file, content.data(), bytes, &written, nullptr) || !FlushFileBuffers(file)) {
        error = GetLastError();
    } else if (written != bytes) {
        error = ERROR_DISK_FULL;
    }
    CloseHandle(file);
    return error;
}

// The system's own words for an error, without the line end it comes with; the number when the
// system has none.
std::wstring system_reason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n')) {
        reason.pop_back();
    }
    return reason.empty() ? L"エラー " + decimal_text(error) : reason;
}

} // namespace

LoadResult load_settings(LayoutBlock& block) {
    // The load shows no message and runs no message loop, so it never nests on this thread.
    const std::scoped_lock guard(settings.lock);
    const wchar_t* section = settings.section.c_str();
    const wchar_t* file = settings.file_path.c_str();
    wchar_t layout[layout_units];
    const DWORD length = GetPrivateProfileStringW(section, L"layout", L"", layout,
                                                  static_cast<DWORD>(layout_units), file);
    const LoadResult result =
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
    return result;
}

SaveOutcome save_settings(const LayoutBlock& block) {
    // The new file replaces the old one in one step, so a failed or interrupted save leaves the
    // old settings whole; a temporary file that could not take its place is removed.
    if (settings.file_path.empty()) {
        // The executable's path is too long to name a file beside it.
        return {SaveResult::failed, ERROR_FILENAME_EXCED_RANGE};
    }
    const std::wstring temporary = settings.file_path + L".tmp";
    DWORD error = write_utf16_file(temporary, settings_file_text(block));
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(temporary.c_str(), settings.file_path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        return {SaveResult::failed, error};
    }
    return {SaveResult::saved, ERROR_SUCCESS};
}

void report_save_outcome(const SaveOutcome& outcome, HWND owner) {
    if (outcome.result == SaveResult::saved) {
        return;
    }
    const std::wstring text = std::wstring(save_failure_text) + L"\n" + settings.file_path +
                              L"\n\n" + system_reason(outcome.error);
    MessageBoxW(owner, text.c_str(), save_failure_caption, MB_OK | MB_ICONERROR);
}

} // namespace hotaru
