// The settings file "hotaru.ini" beside the executable, section "parameter".
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "block/layout_block.h"
#include "loader/layout_loader.h"

namespace hotaru {

// Whether a load could read the settings file. A missing file counts as read: it holds nothing
// a save could lose.
enum class SettingsRead { read, unreadable };

struct SettingsLoadOutcome {
    SettingsRead settings = SettingsRead::read;
    DWORD error = ERROR_SUCCESS; // why the settings file could not be read
    // The configured layout's load; none when the settings file could not be read, which leaves
    // the tables and `layout` as they were.
    std::optional<LoadOutcome> layout;
};

// Reads the twelve keys into the block, loading the configured layout file on the way. A file
// that is there but cannot be read gives every option its default and loads no layout. Returns
// what came of it, for the caller to report once it has finished with the block.
SettingsLoadOutcome load_settings(LayoutBlock& block);

// Tells the user that the settings file could not be read (its path and the system's reason),
// or else about a failed layout load, in a message box modal to `owner`; nothing while a message
// of an earlier load waits.
void report_settings_load(const SettingsLoadOutcome& outcome, HWND owner);

// The layout path the settings file keeps: the one read from the file by the last load (also
// when it could not be loaded, so the user can mend it) or the one the settings dialog loaded
// since. A path with a control character is never kept.
std::u16string configured_layout();
// The settings dialog loaded `path`: from now on the file keeps it.
void keep_configured_layout(std::u16string_view path);

// The keys of [parameter] that no dialog control edits, as the last load read them (empty when
// missing, or when the file could not be read).
struct FileOnlySettings {
    std::u16string pause_hotkey;      // a key combination, e.g. Ctrl+Alt+P
    std::u16string excluded_programs; // executable file names separated by ';'
};
FileOnlySettings file_only_settings();

// Whether a save may replace the settings file. When the last load could not read the file,
// replacing it could lose what it holds, so the user is asked first, in a message box modal to
// `owner`; otherwise granted without a question.
enum class SaveConsent { granted, refused };
SaveConsent ask_before_replacing(HWND owner);

// skipped: the user chose to keep the file as it is (ask_before_replacing).
enum class SaveResult { saved, failed, skipped };

// What a save came to: on failure, the system's error code of the step that failed. The old
// file then stays as it was; the block keeps its values either way.
struct SaveOutcome {
    SaveResult result = SaveResult::saved;
    DWORD error = ERROR_SUCCESS;
};

// Writes the configured layout path and the block's eleven options, each checked (a flag as 0 or
// 1, a thumb key or range outside the dialog's choices as its default), into the settings file:
// every other key, section, comment and line stays as it was, in the file's own encoding (UTF-16
// where the system's code page cannot hold the text). A file that is there but cannot be read is
// not replaced: the save fails.
SaveOutcome save_settings(const LayoutBlock& block);

// Tells the user that the settings could not be saved, where and why, in a message box modal to
// `owner`; nothing for a save that succeeded.
void report_save_outcome(const SaveOutcome& outcome, HWND owner);

} // namespace hotaru
