// The thumb-shift page: the two key combo boxes, the six option boxes, the range slider and the
// zero-delay box.
#include "dialog/thumb_shift_page_win32.h"

#include <commctrl.h>

#include <string>

#include "block/layout_block.h"
#include "block/wide_text.h"
#include "dialog/settings_dialog_win32.h"

namespace hotaru {

namespace {

// Lists the key names by index, so the sort style cannot reorder them.
void fill_key_combo(const DialogItem& combo) {
    for (int n = 0; n < thumb_shift_key_count; ++n) {
        send_item(combo, CB_INSERTSTRING, static_cast<WPARAM>(n),
                  reinterpret_cast<LPARAM>(as_wide(thumb_shift_keys[n].name)));
    }
}

// The controls and what does not change while the page is open; the frame shows the values.
void initialise_thumb_shift_page(HWND page) {
    SettingsDialogState& state = settings_dialog_state;
    state.left_key_combo = {page, IDC_LEFT_KEY};
    fill_key_combo(state.left_key_combo);
    state.right_key_combo = {page, IDC_RIGHT_KEY};
    fill_key_combo(state.right_key_combo);
    for (std::size_t n = 0; n < option_box_ids.size(); ++n) {
        state.option_boxes[n] = {page, option_box_ids[n]};
    }
    state.range_slider = {page, IDC_RANGE_SLIDER};
    send_item(state.range_slider, TBM_SETTICFREQ, 10, 0);
    send_item(state.range_slider, TBM_SETPAGESIZE, 0, 1);
    state.range_label = {page, IDC_RANGE_LABEL};
    state.zero_delay_box = {page, IDC_ZERO_DELAY};
}

void update_range_label() {
    const SettingsDialogState& state = settings_dialog_state;
    const LRESULT position = send_item(state.range_slider, TBM_GETPOS, 0, 0);
    set_item_text(state.range_label, decimal_text(static_cast<int>(position)));
}

} // namespace

INT_PTR CALLBACK thumb_shift_page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        initialise_thumb_shift_page(page);
        return TRUE;
    case WM_HSCROLL:
        update_range_label();
        note_control_changed(IDC_RANGE_SLIDER, 0);
        return TRUE;
    case WM_COMMAND:
        // The boxes tick and untick themselves; the frame notes which ones the user changed.
        note_control_changed(LOWORD(wparam), HIWORD(wparam));
        return FALSE;
    default:
        return FALSE;
    }
}

void show_range_label(std::int32_t range) {
    set_item_text(settings_dialog_state.range_label, decimal_text(range));
}

std::int32_t chosen_thumb_shift(LRESULT selection, std::int32_t shown, std::int32_t default_index) {
    if (selection != CB_ERR) {
        return static_cast<std::int32_t>(selection);
    }
    return shown >= 0 && shown < thumb_shift_key_count ? shown : default_index;
}

} // namespace hotaru
