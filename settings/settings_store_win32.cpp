#include "settings/settings_store.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "block/system_reason_win32.h"
#include "block/wide_text.h"
#include "loader/layout_loader.h"
#include "paths/file_bytes_win32.h"
#include "paths/program_paths.h"
#include "settings/settings_text.h"

namespace hotaru {
namespace {

// The settings store: the file beside the executable, its one section, the lock held for the
// whole of a load, and what the file is to keep of the layout.
struct Settings {
    std::wstring file_path = program_relative_path(L"hotaru.ini");
    std::wstring section = L"parameter";
    std::mutex lock;
    // The layout path a save writes: the block's `layout` is emptied or kept by loads that fail,
    // and another program can write into the block, so the file's path is kept here.
    std::u16string configured_layout;
    // The keys only the file holds, as the last load read them.
    FileOnlySettings file_only;
    // Set when the last load could not read the file: a save then asks before replacing it.
    SettingsRead last_read = SettingsRead::read;
};

Settings settings;

constexpr wchar_t settings_caption[] = L"ほたる64";
constexpr wchar_t save_failure_text[] = L"設定を保存できませんでした。";
constexpr wchar_t unreadable_text[] = L"設定ファイルを読み込めませんでした。";
constexpr wchar_t unreadable_note[] = L"既定の設定で動作します。";
constexpr wchar_t replace_question[] =
    L"設定ファイルは起動時または再読み込みのときに読み込めなかったため、"
    L"保存すると中の設定はすべて置き換えられます。保存しますか？";

// The eleven integer keys after `layout`, in file order, with their defaults and the values the
// settings dialog offers. A flag stores 1 for any non-zero value; an i32 field stores the value
// as read.
struct OptionKey {
    const wchar_t* key;
    std::uint8_t LayoutBlock::*flag;  // null for an i32 key
    std::int32_t LayoutBlock::*value; // null for a flag key
    int default_value;
    int lowest; // the dialog's range, for the i32 keys
    int highest;
};

constexpr int highest_thumb_shift_key = thumb_shift_key_count - 1;
constexpr int highest_range = 100;

constexpr OptionKey option_keys[] = {
    {L"key_repeat", &LayoutBlock::key_repeat, nullptr, 1, 0, 1},
    {L"alphabet_kana", &LayoutBlock::alphabet_kana, nullptr, 0, 0, 1},
    {L"left_thumb_shift", nullptr, &LayoutBlock::left_thumb_shift, 2, 0, highest_thumb_shift_key},
    {L"right_thumb_shift", nullptr, &LayoutBlock::right_thumb_shift, 3, 0, highest_thumb_shift_key},
    {L"left_continuation", &LayoutBlock::left_continuation, nullptr, 1, 0, 1},
    {L"right_continuation", &LayoutBlock::right_continuation, nullptr, 1, 0, 1},
    {L"left_on", &LayoutBlock::left_on, nullptr, 1, 0, 1},
    {L"right_on", &LayoutBlock::right_on, nullptr, 1, 0, 1},
    {L"left_repeat", &LayoutBlock::left_repeat, nullptr, 1, 0, 1},
    {L"right_repeat", &LayoutBlock::right_repeat, nullptr, 1, 0, 1},
    {L"thumb_shift_range", nullptr, &LayoutBlock::thumb_shift_range, 50, 0, highest_range},
    {L"zero_delay", &LayoutBlock::zero_delay, nullptr, 0, 0, 1},
};

void store_option(LayoutBlock& block, const OptionKey& option, int value) {
    if (option.flag != nullptr) {
        block.*option.flag = value != 0 ? 1 : 0;
    } else {
        block.*option.value = value;
    }
}

// The value a save writes: another program may have written anything into the block, so a flag
// is written as 0 or 1 and a number outside the dialog's range as the key's default.
int checked_option_value(const LayoutBlock& block, const OptionKey& option) {
    if (option.flag != nullptr) {
        return block.*option.flag != 0 ? 1 : 0;
    }
    const int value = block.*option.value;
    return value >= option.lowest && value <= option.highest ? value : option.default_value;
}

// A path with a control character (a line end among them) would break the file's lines.
bool has_control_character(std::u16string_view path) {
    return std::any_of(path.begin(), path.end(), [](char16_t c) { return c < u' ' || c == 0x7F; });
}

// The twelve keys as a save writes them, in order.
std::vector<SettingsEntry> saved_entries(const LayoutBlock& block) {
    std::vector<SettingsEntry> entries;
    entries.push_back({u"layout", settings.configured_layout});
    for (const OptionKey& option : option_keys) {
        entries.push_back(
            {as_utf16(option.key), to_utf16(decimal_text(checked_option_value(block, option)))});
    }
    return entries;
}

// How a settings file is encoded: by its byte-order mark; without one, UTF-8 when its bytes are
// UTF-8 with some beyond ASCII (as editors save it by default now), else the system's code page.
// The profile functions read a file without a mark in the system's code page.
enum class FileEncoding { utf16le, utf16be, utf8, utf8_without_bom, system_code_page };

struct SettingsFileText {
    FileEncoding encoding = FileEncoding::utf16le;
    std::wstring text;
};

// More than a settings file ever holds; a larger file is not read, and so not replaced.
constexpr std::size_t max_settings_bytes = 4 * 1024 * 1024;

std::wstring from_code_page(UINT code_page, const char* bytes, int size) {
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    const int units = MultiByteToWideChar(code_page, 0, bytes, size, text.data(), size);
    text.resize(static_cast<std::size_t>(units > 0 ? units : 0));
    return text;
}

// The settings file's text as it is now: empty (UTF-16LE) when there is no file; the system's
// error code when it is there but cannot be read.
DWORD read_settings_file(SettingsFileText& file) {
    const FileBytes read = read_file_bytes(settings.file_path, max_settings_bytes);
    if (read.state == FileState::absent) {
        return ERROR_SUCCESS;
    }
    if (read.state == FileState::unreadable) {
        return read.error;
    }
    if (read.cut) {
        return ERROR_FILE_TOO_LARGE;
    }
    const std::string& bytes = read.bytes;
    const auto starts_with = [&](std::string_view mark) { return bytes.starts_with(mark); };
    if (starts_with("\xFF\xFE") || starts_with("\xFE\xFF")) {
        const bool big_endian = bytes[0] == '\xFE';
        file.encoding = big_endian ? FileEncoding::utf16be : FileEncoding::utf16le;
        file.text.resize((bytes.size() - 2) / 2);
        for (std::size_t i = 0; i < file.text.size(); ++i) {
            const auto first = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const auto second = static_cast<unsigned char>(bytes[3 + 2 * i]);
            file.text[i] =
                static_cast<wchar_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
        }
    } else if (starts_with("\xEF\xBB\xBF")) {
        file.encoding = FileEncoding::utf8;
        file.text = from_code_page(CP_UTF8, bytes.data() + 3, static_cast<int>(bytes.size() - 3));
    } else if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }) &&
               MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                   static_cast<int>(bytes.size()), nullptr, 0) > 0) {
        file.encoding = FileEncoding::utf8_without_bom;
        file.text = from_code_page(CP_UTF8, bytes.data(), static_cast<int>(bytes.size()));
    } else {
        file.encoding = FileEncoding::system_code_page;
        file.text = from_code_page(CP_ACP, bytes.data(), static_cast<int>(bytes.size()));
    }
    return ERROR_SUCCESS;
}

// The file's bytes in its own encoding; UTF-16LE with a byte-order mark where the system's code
// page cannot hold the text (a layout path with characters beyond it): the bytes must read back
// as the same text.
std::string encoded(const SettingsFileText& file) {
    const int units = static_cast<int>(file.text.size());
    if (file.encoding != FileEncoding::utf16le && file.encoding != FileEncoding::utf16be) {
        const bool utf8 = file.encoding != FileEncoding::system_code_page;
        const UINT code_page = utf8 ? CP_UTF8 : CP_ACP;
        const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const int size = WideCharToMultiByte(code_page, flags, file.text.data(), units, nullptr, 0,
                                             nullptr, nullptr);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(code_page, flags, file.text.data(), units, bytes.data(), size, nullptr,
                            nullptr);
        if (from_code_page(code_page, bytes.data(), size) == file.text) {
            return file.encoding == FileEncoding::utf8 ? "\xEF\xBB\xBF" + bytes : bytes;
        }
    }
    const bool big_endian = file.encoding == FileEncoding::utf16be;
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const wchar_t unit : file.text) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

// Writes `bytes` into a new file at `path`; the error code of the step that failed,
// ERROR_SUCCESS when the whole file is written.
DWORD write_new_file(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    const auto size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(file, bytes.data(), size, &written, nullptr) || !FlushFileBuffers(file)) {
        error = GetLastError();
    } else if (written != size) {
        error = ERROR_DISK_FULL;
    }
    CloseHandle(file);
    return error;
}

// A text key of the file, at most `units` - 1 units as the profile functions cut it. A file in
// UTF-8 without a byte-order mark is read by the profile functions in the system's code page,
// which garbles every character beyond ASCII, so its text keys are taken from the file's own
// decoding.
std::u16string text_value(const SettingsFileText& file, const wchar_t* key, DWORD units) {
    std::u16string value;
    if (file.encoding == FileEncoding::utf8_without_bom) {
        value =
            settings_value(to_utf16(file.text), as_utf16(settings.section.c_str()), as_utf16(key))
                .value_or(u"");
    } else {
        std::wstring read(units, L'\0');
        read.resize(GetPrivateProfileStringW(settings.section.c_str(), key, L"", read.data(), units,
                                             settings.file_path.c_str()));
        value = to_utf16(read);
    }
    value.resize(std::min<std::size_t>(value.size(), units - 1));
    return value;
}

// Units read of a key that only the file holds; a longer value is cut.
constexpr DWORD file_only_value_units = 4096;

} // namespace

SettingsLoadOutcome load_settings(LayoutBlock& block) {
    // The load shows no message and runs no message loop, so it never nests on this thread.
    const std::scoped_lock guard(settings.lock);
    const wchar_t* section = settings.section.c_str();
    const wchar_t* file = settings.file_path.c_str();
    SettingsLoadOutcome outcome;
    // The file as it is now: ERROR_SUCCESS also when there is none. The profile functions say
    // nothing of a file that is there but cannot be read: they give the defaults.
    SettingsFileText text;
    outcome.error = read_settings_file(text);
    if (outcome.error != ERROR_SUCCESS) {
        outcome.settings = SettingsRead::unreadable;
        settings.last_read = SettingsRead::unreadable;
        for (const OptionKey& option : option_keys) {
            store_option(block, option, option.default_value);
        }
        settings.file_only = {};
        return outcome;
    }
    settings.last_read = SettingsRead::read;
    const std::u16string path = text_value(text, L"layout", layout_units);
    keep_configured_layout(path);
    outcome.layout = load_layout_file(path, block);

    for (const OptionKey& option : option_keys) {
        store_option(block, option,
                     static_cast<int>(
                         GetPrivateProfileIntW(section, option.key, option.default_value, file)));
    }
    settings.file_only = {text_value(text, L"pause_hotkey", file_only_value_units),
                          text_value(text, L"excluded_programs", file_only_value_units)};
    return outcome;
}

void report_settings_load(const SettingsLoadOutcome& outcome, HWND owner) {
    // Reloads that arrive while a message of a load waits (its nested loop delivers them) still
    // load, but stack no second box: the user would have to dismiss every one of them.
    static bool message_showing = false;
    if (message_showing || load_message_showing()) {
        return;
    }
    if (outcome.settings == SettingsRead::read) {
        if (outcome.layout) {
            report_load_outcome(*outcome.layout, owner);
        }
        return;
    }
    const std::wstring text = std::wstring(unreadable_text) + L"\n" + settings.file_path + L"\n\n" +
                              system_reason(outcome.error) + L"\n\n" + unreadable_note;
    message_showing = true;
    MessageBoxW(owner, text.c_str(), settings_caption, MB_OK | MB_ICONWARNING);
    message_showing = false;
}

FileOnlySettings file_only_settings() {
    return settings.file_only;
}

std::u16string configured_layout() {
    return settings.configured_layout;
}

void keep_configured_layout(std::u16string_view path) {
    if (!has_control_character(path)) {
        settings.configured_layout = path;
    }
}

SaveConsent ask_before_replacing(HWND owner) {
    if (settings.last_read == SettingsRead::read) {
        return SaveConsent::granted;
    }
    const std::wstring text = std::wstring(replace_question) + L"\n" + settings.file_path;
    const int answer = MessageBoxW(owner, text.c_str(), settings_caption,
                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    return answer == IDYES ? SaveConsent::granted : SaveConsent::refused;
}

SaveOutcome save_settings(const LayoutBlock& block) {
    // The new file replaces the old one in one step, so a failed or interrupted save leaves the
    // old settings whole; a temporary file that could not take its place is removed.
    if (settings.file_path.empty()) {
        // The executable's path is too long to name a file beside it.
        return {SaveResult::failed, ERROR_FILENAME_EXCED_RANGE};
    }
    // Everything of the file but the twelve keys' values stays as it is: read it first. A file
    // that is there but cannot be read is not replaced.
    SettingsFileText file;
    if (const DWORD error = read_settings_file(file); error != ERROR_SUCCESS) {
        return {SaveResult::failed, error};
    }
    const std::vector<SettingsEntry> entries = saved_entries(block);
    file.text = to_wide(
        write_settings_entries(to_utf16(file.text), as_utf16(settings.section.c_str()), entries));
    const std::wstring temporary = settings.file_path + L".tmp";
    DWORD error = write_new_file(temporary, encoded(file));
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(temporary.c_str(), settings.file_path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        return {SaveResult::failed, error};
    }
    // The file now holds what the program has: nothing of it is left to lose.
    settings.last_read = SettingsRead::read;
    return {SaveResult::saved, ERROR_SUCCESS};
}

void report_save_outcome(const SaveOutcome& outcome, HWND owner) {
    if (outcome.result != SaveResult::failed) {
        return;
    }
    const std::wstring text = std::wstring(save_failure_text) + L"\n" + settings.file_path +
                              L"\n\n" + system_reason(outcome.error);
    MessageBoxW(owner, text.c_str(), settings_caption, MB_OK | MB_ICONERROR);
}

} // namespace hotaru
