// The thumb-shift page: the left and right thumb-shift keys, three options for each, and the
// range within which a thumb key and a character key count as struck together.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

#include "block/layout_block.h"
#include "resources/resource_ids.h"

namespace hotaru {

// The procedure of page 137.
INT_PTR CALLBACK thumb_shift_page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

// The ids of the six option boxes, in the order of the block fields they stand for.
inline constexpr std::array<WORD, 6> option_box_ids{IDC_LEFT_CONTINUATION, IDC_RIGHT_CONTINUATION,
                                                    IDC_LEFT_ON,           IDC_RIGHT_ON,
                                                    IDC_LEFT_REPEAT,       IDC_RIGHT_REPEAT};

// The six option fields of the block in their order: left/right continuation, left/right on,
// left/right repeat.
std::array<std::uint8_t*, 6> option_fields(LayoutBlock& block);

// What Apply stores for a thumb-shift key: the combo box's selection; without one, the value
// the block held when the dialog opened if it indexes the key list, else `default_index`.
std::int32_t chosen_thumb_shift(LRESULT selection, std::int32_t opened, std::int32_t default_index);

} // namespace hotaru
