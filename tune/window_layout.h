// How the controls of the tune's window follow its size, which is never smaller than at first:
// the fields and texts stretch across, the three charts share the height gained (the range
// chart above, the two overlap charts below it), and what stands under the charts keeps to the
// bottom right. Platform-free: rectangles in pixels of the window's client area.
#pragma once

#include <cstdint>

namespace hotaru {

enum class Across : std::uint8_t {
    stays,
    stretches,     // the right edge follows the window's
    follows_right, // moves with the window's right edge
    left_half,     // the left chart of a pair: its right edge takes half the width gained
    right_half,    // the right one: moves by that half and its right edge follows the window's
};

enum class Down : std::uint8_t {
    stays,
    upper_chart,       // its bottom takes the upper chart's share of the height gained
    below_upper_chart, // moves down by that share
    lower_charts,      // moves down by that share, its bottom follows the window's
    follows_bottom,    // moves with the window's bottom edge
};

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where a control laid out at `initial` in a client area of the window's first size goes when
// the area is `wider` and `taller`.
Box laid_out(const Box& initial, Across across, Down down, int wider, int taller);

} // namespace hotaru
