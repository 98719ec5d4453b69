#include "tune/chart_labels.h"

#include <gtest/gtest.h>

#include <vector>

namespace hotaru {
namespace {

constexpr int gap = 3;

struct Placed {
    int left;
    int right;
    int row;
};

std::vector<Placed> placed(const std::vector<MarkerLabel>& markers, int frame_left,
                           int frame_right) {
    std::vector<Placed> spans;
    const std::vector<PlacedLabel> places = place_labels(markers, frame_left, frame_right, gap);
    EXPECT_EQ(places.size(), markers.size());
    for (std::size_t n = 0; n < places.size(); ++n) {
        spans.push_back({places[n].left, places[n].left + markers[n].width, places[n].row});
    }
    return spans;
}

// Every pair of a suggestion and a current range on charts as narrow and as wide as the tool
// draws them, with labels of the widths the tool's font gives at 96 and 144 DPI: each label
// lies inside the frame, the two never meet, and the first row is used while it has room.
TEST(ChartLabels, InsideTheFrameAndNeverOnTopOfEachOther) {
    struct Chart {
        int left;
        int right;
        int suggestion_width;
        int current_width;
    };
    const Chart charts[] = {{22, 660, 80, 52}, {20, 310, 80, 52}, {33, 465, 120, 78}};
    for (const Chart& chart : charts) {
        const auto x = [&](int value) {
            return chart.left + (chart.right - chart.left) * value / 100;
        };
        for (int suggestion = 0; suggestion <= 100; ++suggestion) {
            for (int current = 0; current <= 100; ++current) {
                SCOPED_TRACE(testing::Message()
                             << "frame " << chart.left << ".." << chart.right << ", suggestion "
                             << suggestion << ", current " << current);
                const std::vector<MarkerLabel> markers = {{x(suggestion), chart.suggestion_width},
                                                          {x(current), chart.current_width}};
                const std::vector<Placed> spans = placed(markers, chart.left, chart.right);
                for (const Placed& span : spans) {
                    ASSERT_GT(span.left, chart.left);
                    ASSERT_LT(span.right, chart.right);
                    ASSERT_TRUE(span.row == 0 || span.row == 1);
                }
                ASSERT_FALSE(spans[0].row == spans[1].row && spans[0].left < spans[1].right &&
                             spans[1].left < spans[0].right);
                ASSERT_EQ(spans[0].row, 0) << "the first label takes the first row";
            }
        }
    }
}

TEST(ChartLabels, BesideTheLineAwayFromTheOtherMarker) {
    // Suggestion 30, current 70 on a frame 0..400: the left one's label to its left, the right
    // one's to its right, both in the first row, neither crossing the other's line.
    const std::vector<Placed> apart = placed({{120, 60}, {280, 40}}, 0, 400);
    EXPECT_EQ(apart[0].right, 120 - gap);
    EXPECT_EQ(apart[1].left, 280 + gap);
    EXPECT_EQ(apart[0].row, 0);
    EXPECT_EQ(apart[1].row, 0);

    // Near the left edge there is no room on the left: the label goes right of its line, and the
    // other marker's label, which would meet it there, right of its own.
    const std::vector<Placed> at_edge = placed({{10, 60}, {40, 40}}, 0, 400);
    EXPECT_EQ(at_edge[0].left, 10 + gap);
    EXPECT_EQ(at_edge[0].row, 0);
    EXPECT_EQ(at_edge[1].left, 40 + gap);
    EXPECT_EQ(at_edge[1].row, 1) << "the second label takes the second row";

    // One marker: its label towards the middle.
    EXPECT_EQ(placed({{380, 50}}, 0, 400)[0].right, 380 - gap);
    EXPECT_EQ(placed({{20, 50}}, 0, 400)[0].left, 20 + gap);
}

} // namespace
} // namespace hotaru
