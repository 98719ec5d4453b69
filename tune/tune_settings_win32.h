// The tool's way to the resident program's settings: hotaru.ini beside the executable, read and
// written by the settings store exactly as the resident program and its settings dialog do, and
// the resident program told to read it again through its menu command, as a user would.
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

enum class ApplyResult : std::uint8_t {
    applied_and_reloaded, // saved; the resident program reads it again
    applied,              // saved; no resident program runs, it reads it at its next start
    settings_unreadable,  // not saved: hotaru.ini cannot be read now, so nothing of it can be
                          // kept
    save_failed,          // the file could not be written (the user has been told)
};

// Writes the range and the continuous shift of both thumb keys into the settings file, every
// other setting as the file holds it now, and asks the resident program to reload it.
ApplyResult apply_shift_setting(int range, Continuation continuation, HWND owner);

} // namespace hotaru
