// The settings dialog: a modal dialog whose tab control switches between the layout page and the
// thumb-shift page, and whose Apply copies the page controls into the shared block.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace hotaru {

// One control, reached through its owner (dialog or page) and its id instead of a kept handle.
struct DialogItem {
    HWND owner = nullptr;
    WORD id = 0;
};

// The control's text, at most 259 characters.
std::wstring item_text(const DialogItem& item);
void set_item_text(const DialogItem& item, const std::wstring& text);
// 1 when the check box reports BST_CHECKED, 0 for every other state.
std::uint8_t item_check(const DialogItem& item);
void set_item_check(const DialogItem& item, int value);
LRESULT send_item(const DialogItem& item, UINT message, WPARAM wparam, LPARAM lparam);

// The tab control with its pages. Tabs go in at index 0 and pages are appended, so tab i shows
// the page at position n - 1 - i of `pages`.
struct TabControl {
    HWND owner = nullptr;
    WORD id = 0;
    std::vector<HWND> pages;
};

// Adds a tab in front of the others and creates its page over the tab's display area.
void add_page(TabControl& tab, WORD template_id, const wchar_t* label, DLGPROC page_procedure);
// Selects tab `index` and shows its page only.
void select_page(TabControl& tab, int index);

// Whether Apply is running. Its messages are modal to the dialog, so the dialog takes no input
// meanwhile; a command that reaches it anyway (sent by another program) starts no second Apply.
enum class ApplyPhase { idle, running };

// The one open settings dialog; set afresh at each opening, stale after closing.
struct SettingsDialogState {
    TabControl tab;
    DialogItem layout_edit;
    DialogItem key_repeat_box;
    DialogItem alphabet_kana_box;
    DialogItem left_key_combo;
    DialogItem right_key_combo;
    DialogItem option_boxes[6];
    DialogItem range_slider;
    DialogItem range_label;
    DialogItem zero_delay_box;
    // What the dialog last showed for each key of the settings table, by row: the block's value
    // and the control's reading right after it was set (the check, the combo box's selection,
    // the slider's position, the edit's text). A control whose reading differs, or that
    // notified a change (note_control_changed), has been touched by the user: Apply writes only
    // those, and a change of the settings in effect shows in the others.
    std::array<std::int32_t, setting_count> shown_values{};
    std::array<std::int32_t, setting_count> shown_readings{};
    std::wstring shown_layout;
    SettingSet touched;
    // Set while the dialog itself writes into the controls: their notifications are not the user's.
    bool showing = false;
    ApplyPhase apply_phase = ApplyPhase::idle;
    // The close (IDOK or IDCANCEL) to carry out once the running Apply has finished; 0 for none.
    WORD close_after_apply = 0;
};

extern SettingsDialogState settings_dialog_state;

// Loads the common controls library, the first time only, and registers the tab control and the
// trackbar of dialog 133: to be called before the dialog is created. Loaded here, not at start,
// it costs nothing to a session that never opens the dialog; the program's manifest makes it
// version 6.
void prepare_common_controls();

// The procedure of dialog 133, for DialogBoxParamW.
INT_PTR CALLBACK settings_dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Loads the edited layout, copies the controls the user touched into the block and saves their
// keys into the settings file; then reports a failed load and a failed save in message boxes
// modal to the dialog. A layout that fails to load leaves the one in effect, and the page shows
// its path again. After a failed save the controls stay touched: the next Apply saves them.
// Returns what came of the save.
SaveResult apply_settings();
// Destroys the pages and ends the dialog with `command` (1 OK, 2 キャンセル).
void close_settings(WORD command);

// A page's control notified `code`: a change the user made, for the edit, the boxes, the combo
// boxes (a choice or typing) and the slider (any code), marks that control touched.
void note_control_changed(WORD id, WORD code);

// The settings in effect changed while the dialog may be open (a reload, which also carries
// another program's save, or the pause key): every control the user has not touched shows the
// new value.
void show_settings_in_effect();

// Whether a settings dialog is open.
bool settings_dialog_open();

// When a settings dialog is open, brings it (or the file dialog it has open) to the front and
// returns true; a second dialog is then not to be opened.
bool bring_settings_dialog_to_front();

} // namespace hotaru
