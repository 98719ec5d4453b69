// The settings dialog frame: page creation and switching, Apply and closing.
#include "dialog/settings_dialog_win32.h"

#include <commctrl.h>

#include "block/shared_section_win32.h"
#include "block/wide_text.h"
#include "dialog/layout_page_win32.h"
#include "dialog/thumb_shift_page_win32.h"
#include "loader/layout_loader.h"
#include "resources/resource_ids.h"
#include "settings/settings_store.h"

namespace hotaru {

SettingsDialogState settings_dialog_state;

namespace {

constexpr int text_units = 260;

// The thumb-shift keys a fresh settings file starts with: 無変換 on the left, スペース on the
// right.
constexpr std::int32_t default_left_thumb_shift = 2;
constexpr std::int32_t default_right_thumb_shift = 3;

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
// the controls cannot change meanwhile, so the running one is OK's Apply.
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
    apply_settings();
    state.apply_phase = ApplyPhase::idle;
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

void apply_settings() {
    const SettingsDialogState& state = settings_dialog_state;
    // Asked before anything changes, so that what its nested loop delivers finds the block as it
    // was; an exit chosen meanwhile has destroyed the dialog with the program.
    const SaveConsent consent = ask_before_replacing(state.tab.owner);
    if (open_dialog == nullptr) {
        return;
    }
    LayoutBlock& block = *block_view;
    // The loader runs first and the save last, so the saved layout is what the loader left. No
    // message loop runs before the messages at the end: every value comes from the open dialog.
    const std::u16string edited_layout = to_utf16(item_text(state.layout_edit));
    const LoadOutcome loaded = load_layout_file(edited_layout, block);
    if (loaded.result == LoadResult::loaded) {
        keep_configured_layout(edited_layout);
    } else {
        // The layout in effect stays, and the page shows the path the file keeps.
        set_item_text(state.layout_edit, to_wide(configured_layout()));
    }
    block.key_repeat = item_check(state.key_repeat_box);
    block.alphabet_kana = item_check(state.alphabet_kana_box);
    block.left_thumb_shift =
        chosen_thumb_shift(send_item(state.left_key_combo, CB_GETCURSEL, 0, 0),
                           state.opened_left_thumb_shift, default_left_thumb_shift);
    block.right_thumb_shift =
        chosen_thumb_shift(send_item(state.right_key_combo, CB_GETCURSEL, 0, 0),
                           state.opened_right_thumb_shift, default_right_thumb_shift);
    const std::array<std::uint8_t*, 6> options = option_fields(block);
    for (std::size_t n = 0; n < options.size(); ++n) {
        *options[n] = item_check(state.option_boxes[n]);
    }
    block.thumb_shift_range =
        static_cast<std::int32_t>(send_item(state.range_slider, TBM_GETPOS, 0, 0));
    const SaveOutcome saved =
        consent == SaveConsent::granted ? save_settings(block) : SaveOutcome{SaveResult::skipped};
    report_load_outcome(loaded, state.tab.owner);
    // An exit chosen while the first message waited has destroyed the dialog with the program.
    if (open_dialog != nullptr) {
        report_save_outcome(saved, state.tab.owner);
    }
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
