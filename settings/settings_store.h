// The settings file "hotaru.ini" beside the executable, section "parameter".
#pragma once

#include <windows.h>

#include "block/layout_block.h"
#include "loader/layout_loader.h"

namespace hotaru {

// Reads the twelve keys into the block, loading the configured layout file on the way; returns
// what the layout load came to, for the caller to report once it has finished with the block.
LoadResult load_settings(LayoutBlock& block);

enum class SaveResult { saved, failed };

// What a save came to: on failure, the system's error code of the step that failed. The old
// file then stays as it was; the block keeps its values either way.
struct SaveOutcome {
    SaveResult result = SaveResult::saved;
    DWORD error = ERROR_SUCCESS;
};

// Writes the block's twelve settings back into a freshly written settings file.
SaveOutcome save_settings(const LayoutBlock& block);

// Tells the user that the settings could not be saved, where and why, in a message box modal to
// `owner`; nothing for a save that succeeded.
void report_save_outcome(const SaveOutcome& outcome, HWND owner);

} // namespace hotaru
