// Where the labels of a chart's vertical markers go: inside the plot's frame, in one of two rows
// along its top, beside their lines, never on top of each other. Platform-free: the chart gives
// the lines' positions and the labels' widths in pixels.
#pragma once

#include <span>
#include <vector>

namespace hotaru {

inline constexpr int label_rows = 2;

// A marker: the x of its line and the width of its label.
struct MarkerLabel {
    int x = 0;
    int width = 0;
};

// A label's place: its left edge and its row (0 or 1).
struct PlacedLabel {
    int left = 0;
    int row = 0;
};

// The frame runs from `frame_left` to `frame_right` (its lines); `gap` is the room between a
// line and its label, and between two labels. Each label stands beside its line on the side away
// from the other marker's line (with one marker: towards the middle), else on the other side; in
// the first row, else in the second; inside the frame, clear of the labels placed before it, and
// where it can, clear of the other markers' lines. One place for each marker, in their order.
std::vector<PlacedLabel> place_labels(std::span<const MarkerLabel> markers, int frame_left,
                                      int frame_right, int gap);

} // namespace hotaru
