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
#include "settings/program_list.h"
#include "settings/settings_file.h"

namespace hotaru {
namespace {

// The settings store: the file beside the executable, the lock held for the whole of a load,
// and what the file is to keep of the layout.
struct Settings {
    std::wstring file_path = program_relative_path(L"hotaru.ini");
    std::mutex lock;
    // The layout path a save writes: the block's `layout` is emptied or kept by loads that fail,
    // and another program can write into the block, so the file's path is kept here.
    std::u16string configured_layout;
    // The keys only the file holds, as the last load read them.
    FileOnlySettings file_only;
    // The excluded_programs setting whose faults were last told: told once, not at every reload.
    std::u16string reported_exclusions;
};

Settings settings;

// A message of the settings waits for the user (show_settings_message).
bool settings_message_showing = false;

constexpr wchar_t settings_caption[] = L"ほたる64";
constexpr wchar_t save_failure_text[] = L"設定を保存できませんでした。";
constexpr wchar_t encoding_hint[] =
    L"設定ファイルの文字コードでは書けない文字があります。設定ファイルを UTF-8 で保存し直してから"
    L"もう一度保存してください。";
constexpr wchar_t unreadable_text[] = L"設定ファイルを読み込めませんでした。";
constexpr wchar_t unreadable_note[] = L"既定の設定で動作します。";
constexpr wchar_t exclusions_text[] = L"excluded_programs の設定に使えない名前があります:";
constexpr wchar_t exclusions_cut_text[] = L"excluded_programs が長すぎます。先頭から ";
constexpr wchar_t exclusions_cut_rest[] =
    L" 文字に収まる名前までを除外し、それより後の名前は除外しません。";

constexpr std::u16string_view pause_hotkey_key = u"pause_hotkey";
constexpr std::u16string_view excluded_programs_key = u"excluded_programs";

// A settings file is read up to this size, well within a moment; the settings at the top of a
// larger file are still read, but it is not rewritten.
constexpr std::size_t max_settings_bytes = 32 * 1024 * 1024;

// Characters of a value a message quotes.
constexpr std::size_t quoted_units = 100;

// A path with a control character (a line end among them) would break the file's lines.
bool has_control_character(std::u16string_view path) {
    return std::any_of(path.begin(), path.end(), [](char16_t c) { return c < u' ' || c == 0x7F; });
}

// The settings file's bytes as they are now: empty when there is none; the system's error code
// when it is there but cannot be read.
struct SettingsBytes {
    DWORD error = ERROR_SUCCESS;
    std::string bytes;
    SettingsFileEnd end = SettingsFileEnd::whole;
};

SettingsBytes read_settings_bytes() {
    FileBytes read = read_file_bytes(settings.file_path, max_settings_bytes);
    if (read.state == FileState::unreadable) {
        return {read.error, {}, SettingsFileEnd::whole};
    }
    return {ERROR_SUCCESS, std::move(read.bytes),
            read.cut ? SettingsFileEnd::cut : SettingsFileEnd::whole};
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

// The layout path as read, cut to the block's field.
std::u16string layout_value(const SettingsFile& file) {
    std::u16string path(settings_value(file, u"layout").value_or(u""));
    path.resize(std::min<std::size_t>(path.size(), layout_units - 1));
    return path;
}

// A flag or number key's value as a load stores it.
std::int32_t read_value(const SettingsFile& file, const SettingKey& key) {
    const std::optional<std::u16string_view> text = settings_value(file, key.name);
    const std::optional<std::int32_t> number = text ? setting_number(*text) : std::nullopt;
    return number.value_or(key.default_value);
}

// The value a save writes for `key` when it differs from the one the file holds; none when it
// does not.
std::optional<std::u16string> changed_value(const SettingsFile& file, const LayoutBlock& block,
                                            const SettingKey& key) {
    if (key.kind == SettingKind::path) {
        const std::u16string& path = settings.configured_layout;
        return layout_value(file) == path ? std::nullopt : std::optional(path);
    }
    // The file holds the block's value when it reads as that value: key_repeat=5 holds 1, and a
    // range of 250 that the block still has stays as written.
    const auto as_stored = [&](std::int32_t value) {
        return key.kind == SettingKind::flag ? (value != 0 ? 1 : 0) : value;
    };
    const std::int32_t held = as_stored(read_value(file, key));
    const std::int32_t value = checked_setting_value(block, key);
    if (held == as_stored(setting_value(block, key)) || held == value) {
        return std::nullopt;
    }
    return to_utf16(decimal_text(value));
}

// A message's nested loop delivers reloads, each of which may have something to tell: the user
// would have to dismiss every one of them, so nothing more is shown while one waits.
bool message_waiting() {
    return settings_message_showing || load_message_showing();
}

} // namespace

SettingsLoadOutcome load_settings(LayoutBlock& block) {
    // The load shows no message and runs no message loop, so it never nests on this thread.
    const std::scoped_lock guard(settings.lock);
    SettingsLoadOutcome outcome;
    const SettingsBytes read = read_settings_bytes();
    if (read.error != ERROR_SUCCESS) {
        outcome.settings = SettingsRead::unreadable;
        outcome.error = read.error;
        store_setting_defaults(block);
        settings.file_only = {};
        return outcome;
    }
    const SettingsFile file = read_settings_file(read.bytes, read.end);
    const std::u16string path = layout_value(file);
    keep_configured_layout(path);
    outcome.layout = load_layout_file(path, block);
    for (const SettingKey& key : setting_keys) {
        if (key.kind != SettingKind::path) {
            store_setting(block, key, read_value(file, key));
        }
    }
    settings.file_only = {
        std::u16string(settings_value(file, pause_hotkey_key).value_or(u"")),
        read_excluded_programs(settings_value(file, excluded_programs_key).value_or(u""))};
    return outcome;
}

bool show_settings_message(const std::wstring& text, UINT icon, HWND owner) {
    if (message_waiting()) {
        return false;
    }
    settings_message_showing = true;
    MessageBoxW(owner, text.c_str(), settings_caption, MB_OK | icon);
    settings_message_showing = false;
    return true;
}

std::wstring quoted_in_message(std::u16string_view value) {
    if (value.size() <= quoted_units) {
        return to_wide(value);
    }
    return to_wide(value.substr(0, quoted_units - 1)) + L"…";
}

void report_settings_load(const SettingsLoadOutcome& outcome, HWND owner) {
    if (outcome.settings == SettingsRead::read) {
        if (outcome.layout && !message_waiting()) {
            report_load_outcome(*outcome.layout, owner);
        }
        return;
    }
    show_settings_message(std::wstring(unreadable_text) + L"\n" + settings.file_path + L"\n\n" +
                              system_reason(outcome.error) + L"\n\n" + unreadable_note,
                          MB_ICONWARNING, owner);
}

const FileOnlySettings& file_only_settings() {
    return settings.file_only;
}

void report_excluded_programs(HWND owner) {
    const ExcludedPrograms& programs = settings.file_only.excluded_programs;
    if (programs.problems.empty() && !programs.cut) {
        settings.reported_exclusions.clear();
        return;
    }
    std::u16string setting;
    for (const ExcludedEntryProblem& problem : programs.problems) {
        setting += problem.entry + u";";
    }
    setting += programs.cut ? u"cut" : u"";
    if (setting == settings.reported_exclusions) {
        return;
    }
    std::wstring text;
    if (!programs.problems.empty()) {
        text = exclusions_text;
        // A few of them are enough to show what is wrong.
        constexpr std::size_t shown = 5;
        for (std::size_t n = 0; n < std::min(programs.problems.size(), shown); ++n) {
            const ExcludedEntryProblem& problem = programs.problems[n];
            const wchar_t* why = L"";
            switch (problem.fault) {
            case ExcludedEntryFault::wildcard:
                why = L"* や ? は使えません。プログラムのファイル名をそのまま書いてください。";
                break;
            case ExcludedEntryFault::invalid_character:
                why = L"ファイル名に使えない文字があります。";
                break;
            case ExcludedEntryFault::no_file_name:
                why = L"フォルダーの名前です。プログラムのファイル名を書いてください。";
                break;
            }
            text += L"\n" + quoted_in_message(problem.entry) + L"\n    " + why;
        }
        if (programs.problems.size() > shown) {
            text += L"\nほか " +
                    decimal_text(static_cast<long long>(programs.problems.size() - shown)) + L" 件";
        }
    }
    if (programs.cut) {
        text += (text.empty() ? L"" : L"\n\n") + std::wstring(exclusions_cut_text) +
                decimal_text(static_cast<long long>(max_program_list_units)) + exclusions_cut_rest;
    }
    if (show_settings_message(text, MB_ICONWARNING, owner)) {
        settings.reported_exclusions = setting;
    }
}

std::u16string configured_layout() {
    return settings.configured_layout;
}

void keep_configured_layout(std::u16string_view path) {
    if (!has_control_character(path)) {
        settings.configured_layout = path;
    }
}

SaveOutcome save_settings(const LayoutBlock& block, const SettingSet& keys) {
    // The new file replaces the old one in one step, so a failed or interrupted save leaves the
    // old settings whole; a temporary file that could not take its place is removed.
    if (settings.file_path.empty()) {
        // The executable's path is too long to name a file beside it.
        return {SaveResult::failed, ERROR_FILENAME_EXCED_RANGE};
    }
    // Every byte of the file but the changed values stays as it is: read it first. A file that is
    // there but cannot be read, or not whole, is not replaced.
    const SettingsBytes read = read_settings_bytes();
    if (read.error != ERROR_SUCCESS) {
        return {SaveResult::failed, read.error};
    }
    if (read.end == SettingsFileEnd::cut) {
        return {SaveResult::failed, ERROR_FILE_TOO_LARGE};
    }
    const SettingsFile file = read_settings_file(read.bytes);
    std::vector<SettingsChange> changes;
    for (std::size_t n = 0; n < setting_count; ++n) {
        if (!keys.test(n)) {
            continue;
        }
        if (std::optional<std::u16string> value = changed_value(file, block, setting_keys[n])) {
            changes.push_back({setting_keys[n].name, std::move(*value)});
        }
    }
    if (changes.empty()) {
        return {SaveResult::unchanged, ERROR_SUCCESS};
    }
    const std::optional<std::string> bytes = with_changed_values(read.bytes, file, changes);
    if (!bytes) {
        return {SaveResult::failed, ERROR_NO_UNICODE_TRANSLATION};
    }
    const std::wstring temporary = settings.file_path + L".tmp";
    DWORD error = write_new_file(temporary, *bytes);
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
    if (outcome.result != SaveResult::failed) {
        return;
    }
    std::wstring text = std::wstring(save_failure_text) + L"\n" + settings.file_path + L"\n\n" +
                        system_reason(outcome.error);
    if (outcome.error == ERROR_NO_UNICODE_TRANSLATION) {
        text += L"\n\n" + std::wstring(encoding_hint);
    }
    // The answer to the user's save is always shown; while it waits, a reload's message is not
    // stacked on it but told at a later reload.
    const bool other_message_showing = settings_message_showing;
    settings_message_showing = true;
    MessageBoxW(owner, text.c_str(), settings_caption, MB_OK | MB_ICONERROR);
    settings_message_showing = other_message_showing;
}

} // namespace hotaru
