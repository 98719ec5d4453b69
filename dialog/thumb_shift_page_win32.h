// The thumb-shift page: the left and right thumb-shift keys, three options for each, and the
// range within which a thumb key and a character key count as struck together.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "resources/resource_ids.h"
#include "settings/settings_keys.h"

namespace hotaru {

// The procedure of page 137.
INT_PTR CALLBACK thumb_shift_page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

// The ids of the six option boxes and the rows of the settings keys they stand for, in block
// order.
inline constexpr std::array<WORD, 6> option_box_ids{IDC_LEFT_CONTINUATION, IDC_RIGHT_CONTINUATION,
                                                    IDC_LEFT_ON,           IDC_RIGHT_ON,
                                                    IDC_LEFT_REPEAT,       IDC_RIGHT_REPEAT};
inline constexpr std::array<std::size_t, 6> option_box_rows{
    setting_row(u"left_continuation"), setting_row(u"right_continuation"),
    setting_row(u"left_on"),           setting_row(u"right_on"),
    setting_row(u"left_repeat"),       setting_row(u"right_repeat")};

// What Apply stores for a thumb-shift key: the combo box's selection; without one, the value
// the block held when the dialog last showed it if it indexes the key list, else
// `default_index`.
std::int32_t chosen_thumb_shift(LRESULT selection, std::int32_t shown, std::int32_t default_index);

// Sets the range label to the stored number, even outside the slider's range, until the slider
// first moves.
void show_range_label(std::int32_t range);

} // namespace hotaru
