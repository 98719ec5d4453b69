// The settings file "hotaru.ini" beside the executable, section "parameter".
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "block/layout_block.h"
#include "loader/layout_loader.h"
#include "settings/excluded_programs.h"
#include "settings/settings_keys.h"

namespace hotaru {

// Whether a load could read the settings file. A missing file counts as read.
enum class SettingsRead { read, unreadable };

struct SettingsLoadOutcome {
    SettingsRead settings = SettingsRead::read;
    DWORD error = ERROR_SUCCESS; // why the settings file could not be read
    // The configured layout's load; none when the settings file could not be read, which leaves
    // the tables and `layout` as they were.
    std::optional<LoadOutcome> layout;
};

// Reads every key of the settings table into the block from the file's own decoding, loading the
// configured layout file on the way. A file that is there but cannot be read gives every option its
// default and loads no layout. Returns what came of it, for the caller to report once it has
// finished with the block.
SettingsLoadOutcome load_settings(LayoutBlock& block);

// Tells the user that the settings file could not be read (its path and the system's reason),
// or else about a failed layout load, in a message box modal to `owner`.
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
    std::u16string pause_hotkey;        // a key combination, e.g. Ctrl+Alt+P
    ExcludedPrograms excluded_programs; // executable file names, as the hook library takes them
};
const FileOnlySettings& file_only_settings();

// Tells the user, once for each setting, which entries of excluded_programs exclude no program
// and why, and that the list was cut; nothing for a list without a fault.
void report_excluded_programs(HWND owner);

// A message of the settings (the store's, the pause key's) in a box with one OK button, modal
// to `owner`, under the program's caption. Messages never stack: while one of them or one of
// the layout loader's waits, the next is not shown, and false is returned.
bool show_settings_message(const std::wstring& text, UINT icon, HWND owner);
// A value of the settings file as a message quotes it: at most 100 characters.
std::wstring quoted_in_message(std::u16string_view value);

// unchanged: the file already held every value, so nothing was written.
enum class SaveResult { saved, unchanged, failed };

// What a save came to: on failure, the system's error code of the step that failed. The old
// file then stays as it was; the block keeps its values either way.
struct SaveOutcome {
    SaveResult result = SaveResult::saved;
    DWORD error = ERROR_SUCCESS;
};

// Writes the given keys into the settings file as the block holds them, each checked (a flag
// as 0 or 1, a number outside the dialog's choices as its default), `layout` as the configured
// path: the line of each key whose value the file does not already hold gets the new value, in
// the file's own encoding and line ends; a key the file lacks is added to [parameter]. Every
// other byte stays, and a save that changes no value writes nothing. A file that is there but
// cannot be read, or whose encoding cannot hold a value (ERROR_NO_UNICODE_TRANSLATION), is not
// written: the save fails.
SaveOutcome save_settings(const LayoutBlock& block, const SettingSet& keys);

// Tells the user that the settings could not be saved, where and why, in a message box modal to
// `owner`; nothing for a save that succeeded. Shown also while another message waits, as the
// answer to the user's save; while it waits, no other settings message opens.
void report_save_outcome(const SaveOutcome& outcome, HWND owner);

} // namespace hotaru
