#include "tune/tune_settings_win32.h"

#include <cstring>

#include "block/section_mapping_win32.h"
#include "resources/resource_ids.h"
#include "settings/settings_store.h"

namespace hotaru {
namespace {

// The longest the tool waits for the resident program to reload its settings: it may be showing
// a message about the layout meanwhile.
constexpr UINT reload_wait_ms = 5000;

// A copy of the block the resident program converts with; none while no resident program runs.
std::unique_ptr<LayoutBlock> resident_block() {
    MappedSection section = map_section(SectionAccess::open_read_only);
    if (section.block == nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique<LayoutBlock>();
    std::memcpy(copy.get(), section.block, sizeof(LayoutBlock));
    unmap_section(section);
    return copy;
}

} // namespace

LoadedSettings load_current_settings() {
    LoadedSettings loaded;
    loaded.block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*loaded.block);
    loaded.outcome = load_settings(*loaded.block);
    return loaded;
}

SettingsInEffect settings_in_effect() {
    SettingsInEffect settings;
    if (std::unique_ptr<LayoutBlock> block = resident_block()) {
        settings.source = SettingsSource::resident_program;
        settings.layout_loaded = !layout_text(*block).empty();
        settings.block = std::move(block);
        return settings;
    }
    LoadedSettings loaded = load_current_settings();
    settings.layout_loaded = loaded.layout_loaded();
    settings.block = std::move(loaded.block);
    settings.outcome = loaded.outcome;
    return settings;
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
    // Sent, not posted: the settings in effect are read again once the reload is done.
    SendMessageTimeoutW(resident, WM_COMMAND, IDM_RELOAD, 0, SMTO_ABORTIFHUNG, reload_wait_ms,
                        nullptr);
    return ApplyResult::applied_and_reloaded;
}

} // namespace hotaru
