// The settings dialog frame: page creation and switching, Apply and closing.
#include "dialog/settings_dialog_win32.h"

#include <commctrl.h>

#include "block/shared_section_win32.h"
#include "block/wide_text.h"
#include "dialog/layout_page_win32.h"
#include "dialog/thumb_shift_page_win32.h"
#include "loader/layout_loader.h"
#include "resources/resource_ids.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace hotaru {

SettingsDialogState settings_dialog_state;

namespace {

constexpr int text_units = 260;

// How a key's control shows and gives its value.
enum class ControlKind { edit, check_box, combo_box, slider };

struct KeyControl {
    DialogItem* item = nullptr; // none for a key no control edits
    ControlKind kind = ControlKind::check_box;
};

// The control that edits the key of row `row` of the settings table.
KeyControl control_of(std::size_t row) {
    SettingsDialogState& state = settings_dialog_state;
    if (row == setting_row(u"layout")) {
        return {&state.layout_edit, ControlKind::edit};
    }
    if (row == setting_row(u"key_repeat")) {
        return {&state.key_repeat_box, ControlKind::check_box};
    }
    if (row == setting_row(u"alphabet_kana")) {
        return {&state.alphabet_kana_box, ControlKind::check_box};
    }
    if (row == setting_row(u"left_thumb_shift")) {
        return {&state.left_key_combo, ControlKind::combo_box};
    }
    if (row == setting_row(u"right_thumb_shift")) {
        return {&state.right_key_combo, ControlKind::combo_box};
    }
    if (row == setting_row(u"thumb_shift_range")) {
        return {&state.range_slider, ControlKind::slider};
    }
    if (row == setting_row(u"zero_delay")) {
        return {&state.zero_delay_box, ControlKind::check_box};
    }
    for (std::size_t n = 0; n < option_box_rows.size(); ++n) {
        if (row == option_box_rows[n]) {
            return {&state.option_boxes[n], ControlKind::check_box};
        }
    }
    return {};
}

// A flag, number or slider control's reading: the check, the selection (CB_ERR for none), the
// position.
std::int32_t reading(const KeyControl& control) {
    switch (control.kind) {
    case ControlKind::check_box:
        return item_check(*control.item);
    case ControlKind::combo_box:
        return static_cast<std::int32_t>(send_item(*control.item, CB_GETCURSEL, 0, 0));
    case ControlKind::slider:
        return static_cast<std::int32_t>(send_item(*control.item, TBM_GETPOS, 0, 0));
    case ControlKind::edit:
        break;
    }
    return 0;
}

// Remembers what the control of `row` shows of the value in effect: untouched from now on.
void remember_shown(std::size_t row, const KeyControl& control) {
    SettingsDialogState& state = settings_dialog_state;
    state.shown_values[row] = setting_value(*block_view, setting_keys[row]);
    state.shown_readings[row] = reading(control);
    state.touched.reset(row);
}

// Shows the value in effect in the control of `row` and remembers what it shows.
void show_setting(std::size_t row) {
    SettingsDialogState& state = settings_dialog_state;
    const KeyControl control = control_of(row);
    if (control.item == nullptr) {
        return;
    }
    const LayoutBlock& block = *block_view;
    const SettingKey& key = setting_keys[row];
    state.showing = true;
    switch (control.kind) {
    case ControlKind::edit:
        // The path the settings file keeps, also one that could not be loaded, so it can be
        // mended.
        state.shown_layout = to_wide(configured_layout());
        set_item_text(*control.item, state.shown_layout);
        break;
    case ControlKind::check_box:
        set_item_check(*control.item, setting_value(block, key));
        break;
    case ControlKind::combo_box:
        // An index outside the list leaves the box without a selection.
        send_item(*control.item, CB_SETCURSEL, static_cast<WPARAM>(setting_value(block, key)), 0);
        break;
    case ControlKind::slider:
        send_item(*control.item, TBM_SETPOS, TRUE, setting_value(block, key));
        show_range_label(setting_value(block, key));
        break;
    }
    state.showing = false;
    remember_shown(row, control);
}

// Marks the controls whose reading is no longer what the dialog showed: changed by the user
// (or by another program's messages, as the tests send them) without a notification.
void note_changed_readings() {
    SettingsDialogState& state = settings_dialog_state;
    for (std::size_t row = 0; row < setting_count; ++row) {
        const KeyControl control = control_of(row);
        if (control.item == nullptr) {
            continue;
        }
        const bool changed = control.kind == ControlKind::edit
                                 ? item_text(*control.item) != state.shown_layout
                                 : reading(control) != state.shown_readings[row];
        if (changed) {
            state.touched.set(row);
        }
    }
}

void show_all_settings() {
    for (std::size_t row = 0; row < setting_count; ++row) {
        show_setting(row);
    }
}

// The open settings dialog; null while none is open.
HWND open_dialog = nullptr;

// Kept loaded once loaded: the dialog's controls are its windows.
HMODULE common_controls = nullptr;

void initialise_settings_dialog(HWND dialog) {
    SettingsDialogState& state = settings_dialog_state;
    open_dialog = dialog;
    state.tab.owner = dialog;
    state.tab.id = IDC_SETTINGS_TAB;
    state.tab.pages.clear();
    add_page(state.tab, IDD_THUMB_SHIFT_PAGE, L"親指シフト", thumb_shift_page_procedure);
    add_page(state.tab, IDD_LAYOUT_PAGE, L"配列", layout_page_procedure);
    // Both pages show the values of the block as they are at the moment of opening.
    show_all_settings();
    select_page(state.tab, 0);
    open_request.hwndOwner = dialog;
    open_request.lpstrFilter = L"配列定義ファイル(*.hot)\0*.hot\0";
    open_request.lpstrTitle = L"配列定義ファイルの読み込み";
    SetForegroundWindow(dialog);
}

INT_PTR on_notify(const NMHDR& header) {
    const TabControl& tab = settings_dialog_state.tab;
    const HWND tab_window = GetDlgItem(tab.owner, tab.id);
    if (header.code != static_cast<UINT>(TCN_SELCHANGE) || header.hwndFrom != tab_window) {
        return FALSE;
    }
    select_page(settings_dialog_state.tab,
                static_cast<int>(SendMessageW(tab_window, TCM_GETCURSEL, 0, 0)));
    return TRUE;
}

// Apply, then the close asked for with it (IDOK) or while it ran; `close` 0 keeps the dialog
// open. An OK that arrives while Apply runs closes the dialog afterwards without a second Apply:
// the controls cannot change meanwhile, so the running one is OK's Apply. An OK whose save
// failed leaves the dialog open: closed, it would lose what the user set at the next reload,
// and a dialog opened again would show it untouched and save nothing.
void apply_then_close(WORD close) {
    SettingsDialogState& state = settings_dialog_state;
    if (state.apply_phase == ApplyPhase::running) {
        if (close != 0) {
            state.close_after_apply = close;
        }
        return;
    }
    state.apply_phase = ApplyPhase::running;
    state.close_after_apply = close;
    const SaveResult saved = apply_settings();
    state.apply_phase = ApplyPhase::idle;
    if (state.close_after_apply == IDOK && saved == SaveResult::failed) {
        state.close_after_apply = 0;
    }
    // An exit while Apply's message waited has taken the dialog down with the program.
    if (state.close_after_apply != 0 && open_dialog != nullptr) {
        close_settings(state.close_after_apply);
    }
}

INT_PTR on_command(WORD command) {
    switch (command) {
    case IDOK:
        apply_then_close(IDOK);
        return TRUE;
    case IDCANCEL:
        if (settings_dialog_state.apply_phase == ApplyPhase::running) {
            settings_dialog_state.close_after_apply = IDCANCEL;
        } else {
            close_settings(IDCANCEL);
        }
        return TRUE;
    case IDC_APPLY:
        apply_then_close(0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

std::wstring item_text(const DialogItem& item) {
    wchar_t buffer[text_units] = {};
    const UINT length = GetDlgItemTextW(item.owner, item.id, buffer, text_units);
    return std::wstring(buffer, length);
}

void set_item_text(const DialogItem& item, const std::wstring& text) {
    SetDlgItemTextW(item.owner, item.id, text.c_str());
}

std::uint8_t item_check(const DialogItem& item) {
    return send_item(item, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void set_item_check(const DialogItem& item, int value) {
    send_item(item, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

LRESULT send_item(const DialogItem& item, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendDlgItemMessageW(item.owner, item.id, message, wparam, lparam);
}

void add_page(TabControl& tab, WORD template_id, const wchar_t* label, DLGPROC page_procedure) {
    const HWND tab_window = GetDlgItem(tab.owner, tab.id);
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(label); // read only by the tab control
    SendMessageW(tab_window, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    const HWND page = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id),
                                         tab.owner, page_procedure, 0);
    RECT area = {};
    GetClientRect(tab_window, &area);
    SendMessageW(tab_window, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    MapWindowPoints(tab_window, tab.owner, reinterpret_cast<POINT*>(&area), 2);
    MoveWindow(page, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
    tab.pages.push_back(page);
}

void select_page(TabControl& tab, int index) {
    SendDlgItemMessageW(tab.owner, tab.id, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    const int count = static_cast<int>(tab.pages.size());
    for (int position = 0; position < count; ++position) {
        ShowWindow(tab.pages[position], position == count - 1 - index ? SW_SHOW : SW_HIDE);
    }
}

void prepare_common_controls() {
    if (common_controls != nullptr) {
        return;
    }
    common_controls = LoadLibraryW(L"comctl32.dll");
    using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto initialise = reinterpret_cast<InitCommonControlsExFunction>(
        reinterpret_cast<void*>(GetProcAddress(common_controls, "InitCommonControlsEx")));
    if (initialise != nullptr) {
        const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_TAB_CLASSES | ICC_BAR_CLASSES};
        initialise(&classes);
    }
}

INT_PTR CALLBACK settings_dialog_procedure(HWND dialog, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        initialise_settings_dialog(dialog);
        return TRUE;
    case WM_NOTIFY:
        return on_notify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_COMMAND:
        return on_command(LOWORD(wparam));
    case WM_DESTROY:
        // However the dialog goes (also with its owner), a new request may open one again.
        open_dialog = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

SaveResult apply_settings() {
    SettingsDialogState& state = settings_dialog_state;
    LayoutBlock& block = *block_view;
    note_changed_readings();
    // The loader runs first and the save last, so the saved layout is what the loader left. No
    // message loop runs before the messages at the end: every value comes from the open dialog.
    constexpr std::size_t layout_row = setting_row(u"layout");
    const std::u16string edited_layout = to_utf16(item_text(state.layout_edit));
    const LoadOutcome loaded = load_layout_file(edited_layout, block);
    SettingSet saved_keys;
    if (loaded.result == LoadResult::loaded) {
        if (state.touched.test(layout_row)) {
            keep_configured_layout(edited_layout);
            saved_keys.set(layout_row);
        }
    } else {
        // The layout in effect stays, and the page shows the path the file keeps.
        show_setting(layout_row);
    }
    // Only the controls the user touched: the others show values in effect that may have
    // changed since the dialog showed them.
    for (std::size_t row = 0; row < setting_count; ++row) {
        const KeyControl control = control_of(row);
        if (row == layout_row || control.item == nullptr || !state.touched.test(row)) {
            continue;
        }
        const SettingKey& key = setting_keys[row];
        const std::int32_t value =
            control.kind == ControlKind::combo_box
                ? chosen_thumb_shift(reading(control), state.shown_values[row], key.default_value)
                : reading(control);
        store_setting(block, key, value);
        saved_keys.set(row);
    }
    const SaveOutcome saved = save_settings(block, saved_keys);
    // What Apply stored is now in effect: the controls show it, untouched again. After a failed
    // save they stay touched, so that a reload does not show the file's values over them and the
    // next Apply or OK saves them again.
    if (saved.result != SaveResult::failed) {
        for (std::size_t row = 0; row < setting_count; ++row) {
            if (saved_keys.test(row)) {
                remember_shown(row, control_of(row));
            }
        }
        if (saved_keys.test(layout_row)) {
            state.shown_layout = to_wide(configured_layout());
        }
    }
    report_load_outcome(loaded, state.tab.owner);
    // An exit chosen while the first message waited has destroyed the dialog with the program.
    if (open_dialog != nullptr) {
        report_save_outcome(saved, state.tab.owner);
    }
    return saved.result;
}

void note_control_changed(WORD id, WORD code) {
    SettingsDialogState& state = settings_dialog_state;
    if (open_dialog == nullptr || state.showing) {
        return;
    }
    for (std::size_t row = 0; row < setting_count; ++row) {
        const KeyControl control = control_of(row);
        if (control.item == nullptr || control.item->id != id) {
            continue;
        }
        const bool change = (control.kind == ControlKind::edit && code == EN_CHANGE) ||
                            (control.kind == ControlKind::check_box && code == BN_CLICKED) ||
                            (control.kind == ControlKind::combo_box &&
                             (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) ||
                            control.kind == ControlKind::slider;
        if (change) {
            state.touched.set(row);
        }
    }
}

void show_settings_in_effect() {
    SettingsDialogState& state = settings_dialog_state;
    if (open_dialog == nullptr) {
        return;
    }
    note_changed_readings();
    for (std::size_t row = 0; row < setting_count; ++row) {
        if (!state.touched.test(row)) {
            show_setting(row);
        }
    }
}

bool settings_dialog_open() {
    return open_dialog != nullptr;
}

void close_settings(WORD command) {
    for (const HWND page : settings_dialog_state.tab.pages) {
        DestroyWindow(page);
    }
    EndDialog(settings_dialog_state.tab.owner, command);
}

bool bring_settings_dialog_to_front() {
    if (open_dialog == nullptr) {
        return false;
    }
    // While the file dialog is open the settings dialog is disabled; the file dialog comes up.
    SetForegroundWindow(GetLastActivePopup(open_dialog));
    return true;
}

} // namespace hotaru
