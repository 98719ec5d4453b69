#include "tune/tune_settings_win32.h"

#include "resources/resource_ids.h"
#include "settings/settings_store.h"

namespace hotaru {

LoadedSettings load_current_settings() {
    LoadedSettings loaded;
    loaded.block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*loaded.block);
    loaded.outcome = load_settings(*loaded.block);
    return loaded;
}

ApplyResult apply_shift_setting(int range, Continuation continuation, HWND owner) {
    // The file is read again now, so that what the settings dialog saved meanwhile stays. A
    // layout that does not load keeps its path: the save writes the configured one.
    const LoadedSettings current = load_current_settings();
    if (current.outcome.settings == SettingsRead::unreadable) {
        return ApplyResult::settings_unreadable;
    }
    LayoutBlock& block = *current.block;
    block.thumb_shift_range = range;
    block.left_continuation = block.right_continuation = continuation == Continuation::on ? 1 : 0;
    const SaveOutcome saved = save_settings(block);
    if (saved.result != SaveResult::saved) {
        report_save_outcome(saved, owner);
        return ApplyResult::save_failed;
    }
    const HWND resident = FindWindowW(L"Hotaru64", L"Hotaru64");
    if (resident == nullptr) {
        return ApplyResult::applied;
    }
    PostMessageW(resident, WM_COMMAND, IDM_RELOAD, 0);
    return ApplyResult::applied_and_reloaded;
}

} // namespace hotaru
