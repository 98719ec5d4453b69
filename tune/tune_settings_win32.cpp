#include "tune/tune_settings_win32.h"

#include "resources/resource_ids.h"
#include "settings/settings_store.h"

namespace hotaru {

LoadedSettings load_current_settings() {
    LoadedSettings loaded;
    loaded.block = std::make_unique<LayoutBlock>();
    const int type = GetKeyboardType(0);
    const int subtype = type == japanese_keyboard_type ? GetKeyboardType(1) : 0;
    initialise_key_tables(*loaded.block, row_table, type, subtype);
    loaded.outcome = load_settings(*loaded.block);
    return loaded;
}

ApplyResult apply_shift_setting(int range, Continuation continuation, HWND owner) {
    // The file is read again now, and only the three keys the tool sets are written: whatever
    // else the file holds stays as it is.
    const LoadedSettings current = load_current_settings();
    if (current.outcome.settings == SettingsRead::unreadable) {
        return ApplyResult::settings_unreadable;
    }
    LayoutBlock& block = *current.block;
    block.thumb_shift_range = range;
    block.left_continuation = block.right_continuation = continuation == Continuation::on ? 1 : 0;
    SettingSet written;
    written.set(setting_row(u"thumb_shift_range"));
    written.set(setting_row(u"left_continuation"));
    written.set(setting_row(u"right_continuation"));
    const SaveOutcome saved = save_settings(block, written);
    if (saved.result == SaveResult::failed) {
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
