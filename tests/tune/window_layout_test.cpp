#include "tune/window_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hotaru {
namespace {

// The tune's window at 96 DPI, as its template lays it out: the range chart, the caption of an
// overlap chart, an overlap chart, the suggestion under them and a button at the bottom right.
constexpr Box range_chart{12, 244, 668, 361};
constexpr Box overlap_caption{12, 367, 340, 380};
constexpr Box left_overlap_chart{12, 382, 334, 483};
constexpr Box right_overlap_chart{345, 382, 668, 483};
constexpr Box suggestion{12, 489, 471, 518};
constexpr Box close_button{605, 492, 668, 515};

struct Window {
    Box range;
    Box caption;
    Box left;
    Box right;
    Box below;
    Box button;
};

Window laid(int wider, int taller) {
    return {laid_out(range_chart, Across::stretches, Down::upper_chart, wider, taller),
            laid_out(overlap_caption, Across::left_half, Down::below_upper_chart, wider, taller),
            laid_out(left_overlap_chart, Across::left_half, Down::lower_charts, wider, taller),
            laid_out(right_overlap_chart, Across::right_half, Down::lower_charts, wider, taller),
            laid_out(suggestion, Across::stretches, Down::follows_bottom, wider, taller),
            laid_out(close_button, Across::follows_right, Down::follows_bottom, wider, taller)};
}

// From smaller (a screen too small for the window) to far taller and wider: the controls keep
// their order and gaps, the charts share the height, the two overlap charts the width, and what
// stands below them keeps to the bottom right.
TEST(WindowLayout, ControlsKeepTheirOrderAtEverySize) {
    const auto width = [](const Box& box) { return box.right - box.left; };
    for (int taller = -100; taller <= 600; ++taller) {
        for (const int wider : {0, 1, 7, 300, 1201}) {
            SCOPED_TRACE(testing::Message() << "wider " << wider << ", taller " << taller);
            const Window w = laid(wider, taller);
            // Each chart takes about its share of what the window gains or loses.
            ASSERT_NEAR((w.range.bottom - w.range.top) - (range_chart.bottom - range_chart.top),
                        taller * 0.55, 1.0);
            ASSERT_NEAR((w.left.bottom - w.left.top) -
                            (left_overlap_chart.bottom - left_overlap_chart.top),
                        taller * 0.45, 1.0);
            ASSERT_EQ(w.caption.top - w.range.bottom, overlap_caption.top - range_chart.bottom);
            ASSERT_EQ(w.left.top - w.caption.bottom,
                      left_overlap_chart.top - overlap_caption.bottom);
            ASSERT_EQ(w.below.top - w.left.bottom, suggestion.top - left_overlap_chart.bottom);
            ASSERT_EQ(w.left.bottom, w.right.bottom);
            ASSERT_EQ(w.right.left - w.left.right,
                      right_overlap_chart.left - left_overlap_chart.right);
            ASSERT_LE(std::abs((width(w.right) - width(w.left)) -
                               (width(right_overlap_chart) - width(left_overlap_chart))),
                      1);
            ASSERT_EQ(w.range.right, range_chart.right + wider);
            ASSERT_EQ(w.right.right, right_overlap_chart.right + wider);
            ASSERT_EQ(w.button.right, close_button.right + wider);
            ASSERT_EQ(w.button.bottom, close_button.bottom + taller);
        }
    }
}

} // namespace
} // namespace hotaru
