// The thumb-shift page: the two key combo boxes, the six option boxes and the range slider.
#include "dialog/thumb_shift_page_win32.h"

#include <commctrl.h>

#include <string>

#include "block/shared_section_win32.h"
#include "block/wide_text.h"
#include "dialog/settings_dialog_win32.h"

namespace hotaru {

namespace {

// Lists the key names by index (so the sort style cannot reorder them) and selects `index`;
// an index outside the list leaves the box without a selection.
void fill_key_combo(const DialogItem& combo, std::int32_t index) {
    for (int n = 0; n < thumb_shift_key_count; ++n) {
        send_item(combo, CB_INSERTSTRING, static_cast<WPARAM>(n),
                  reinterpret_cast<LPARAM>(as_wide(thumb_shift_keys[n].name)));
    }
    send_item(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void initialise_thumb_shift_page(HWND page) {
    SettingsDialogState& state = settings_dialog_state;
    LayoutBlock& block = *block_view;
    state.left_key_combo = {page, IDC_LEFT_KEY};
    fill_key_combo(state.left_key_combo, block.left_thumb_shift);
    state.right_key_combo = {page, IDC_RIGHT_KEY};
    fill_key_combo(state.right_key_combo, block.right_thumb_shift);
    state.opened_left_thumb_shift = block.left_thumb_shift;
    state.opened_right_thumb_shift = block.right_thumb_shift;
    const std::array<std::uint8_t*, 6> options = option_fields(block);
    for (std::size_t n = 0; n < options.size(); ++n) {
        state.option_boxes[n] = {page, option_box_ids[n]};
        set_item_check(state.option_boxes[n], *options[n]);
    }
    state.range_slider = {page, IDC_RANGE_SLIDER};
    send_item(state.range_slider, TBM_SETTICFREQ, 10, 0);
    send_item(state.range_slider, TBM_SETPAGESIZE, 0, 1);
    send_item(state.range_slider, TBM_SETPOS, TRUE, block.thumb_shift_range);
    state.range_label = {page, IDC_RANGE_LABEL};
    // The stored number, even outside the slider's range, until the slider first moves.
    set_item_text(state.range_label, decimal_text(block.thumb_shift_range));
}

void update_range_label() {
    const SettingsDialogState& state = settings_dialog_state;
    const LRESULT position = send_item(state.range_slider, TBM_GETPOS, 0, 0);
    set_item_text(state.range_label, decimal_text(static_cast<int>(position)));
}

} // namespace

INT_PTR CALLBACK thumb_shift_page_procedure(HWND page, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        initialise_thumb_shift_page(page);
        return TRUE;
    case WM_HSCROLL:
        update_range_label();
        return TRUE;
    default:
        return FALSE;
    }
}

std::array<std::uint8_t*, 6> option_fields(LayoutBlock& block) {
    return {&block.left_continuation, &block.right_continuation, &block.left_on,
            &block.right_on,          &block.left_repeat,        &block.right_repeat};
}

std::int32_t chosen_thumb_shift(LRESULT selection, std::int32_t opened,
                                std::int32_t default_index) {
    if (selection != CB_ERR) {
        return static_cast<std::int32_t>(selection);
    }
    return opened >= 0 && opened < thumb_shift_key_count ? opened : default_index;
}

} // namespace hotaru
