// The tool's way to the resident program's settings: the ones in effect, read from the resident
// program's block while it runs, else from hotaru.ini beside the executable as the resident
// program reads it at its start; and a new setting written into hotaru.ini by the settings store
// exactly as the resident program and its settings dialog do, the resident program told to read
// it again through its menu command, as a user would.
#pragma once

#include <windows.h>

#include <memory>

#include "block/layout_block.h"
#include "loader/layout_loader.h"
#include "settings/settings_store.h"
#include "tune/typing_analysis.h"

namespace hotaru {

// A block holding the settings file's values and the layout it names, loaded by the loader.
struct LoadedSettings {
    std::unique_ptr<LayoutBlock> block;
    SettingsLoadOutcome outcome;

    bool layout_loaded() const {
        return outcome.layout && outcome.layout->result == LoadResult::loaded;
    }
};

LoadedSettings load_current_settings();

// Where the settings in effect were read.
enum class SettingsSource : std::uint8_t {
    resident_program, // the running resident program's block: what it converts with now
    settings_file,    // hotaru.ini: no resident program runs, it takes these at its next start
};

struct SettingsInEffect {
    SettingsSource source = SettingsSource::settings_file;
    // The tables and settings: a copy of the resident program's block, or the file's loaded.
    std::unique_ptr<LayoutBlock> block;
    SettingsLoadOutcome outcome; // how the file loaded, with settings_file
    bool layout_loaded = false;
};

// Read now: the resident program's block (read-only) while there is one, else hotaru.ini.
SettingsInEffect settings_in_effect();

enum class ApplyResult : std::uint8_t {
    applied_and_reloaded, // saved; the resident program has read it again
    applied,              // saved; no resident program runs, it reads it at its next start
    settings_unreadable,  // not saved: hotaru.ini cannot be read now, so nothing of it can be
                          // kept
    save_failed,          // the file could not be written (the user has been told)
};

// Writes the range and the continuous shift of both thumb keys into the settings file, every
// other setting as the file holds it now, and has the resident program reload it; returns once
// it has (or after a few seconds, if it is busy with a message meanwhile).
ApplyResult apply_shift_setting(int range, Continuation continuation, HWND owner);

} // namespace hotaru
