/*
 * Places the markers' labels one at a time, giving each the first of four candidate places that
 * passes the tests. A marker's preferred side comes from where another line stands, while its fit
 * depends on the labels already placed, so earlier markers get first pick. Results keep the
 * markers' order, and a caller can pair the two by index.
 */
#include "tune/chart_labels.h"

namespace hotaru {
namespace {

enum class Side : unsigned char { left, right };

struct Span {
    int left;
    int right;
    int row;
};

} // namespace

std::vector<PlacedLabel> place_labels(std::span<const MarkerLabel> markers, int frame_left,
                                      int frame_right, int gap) {
    std::vector<Span> placed;
    std::vector<PlacedLabel> result;
    const int middle = (frame_left + frame_right) / 2;
    for (std::size_t n = 0; n < markers.size(); ++n) {
        const MarkerLabel& marker = markers[n];
        // The first other marker decides the preferred side; with none, the middle does.
        const MarkerLabel* other = markers.size() > 1 ? &markers[n == 0 ? 1 : 0] : nullptr;
        // Labels lean away from each other: with lines at 30 and 45, the first prefers the left
        // and the second the right. At equal positions both prefer the right, and the clash test
        // then moves the second elsewhere.
        const bool towards_left = other != nullptr ? other->x > marker.x : marker.x > middle;
        const Side preferred = towards_left ? Side::left : Side::right;
        const Side sides[2] = {preferred, preferred == Side::left ? Side::right : Side::left};
        // Order matters, since the search takes the first match: both sides of row 0 come before
        // row 1.
        std::vector<Span> candidates;
        for (int row = 0; row < label_rows; ++row) {
            for (const Side side : sides) {
                const int left =
                    side == Side::right ? marker.x + gap : marker.x - gap - marker.width;
                candidates.push_back({left, left + marker.width, row});
            }
        }
        const auto fits = [&](const Span& place) {
            if (place.left <= frame_left || place.right >= frame_right) {
                return false;
            }
            for (const Span& label : placed) {
                // Labels clash only within one row; exactly `gap` pixels between them is enough.
                if (label.row == place.row && place.left < label.right + gap &&
                    label.left < place.right + gap) {
                    return false;
                }
            }
            return true;
        };
        const auto crosses_a_line = [&](const Span& place) {
            for (std::size_t k = 0; k < markers.size(); ++k) {
                if (k != n && markers[k].x >= place.left - 1 && markers[k].x <= place.right + 1) {
                    return true;
                }
            }
            return false;
        };
        // A frame too narrow for the label: at its left edge, clipped rather than lost.
        Span chosen{frame_left + 1, frame_left + 1 + marker.width, 0};
        bool found = false;
        // The first pass refuses places over another marker's line, the second accepts them: a
        // crossed line is better than the fallback.
        for (const bool avoid_lines : {true, false}) {
            for (const Span& place : candidates) {
                if (!found && fits(place) && !(avoid_lines && crosses_a_line(place))) {
                    chosen = place;
                    found = true;
                }
            }
        }
        placed.push_back(chosen);
        result.push_back({chosen.left, chosen.row});
    }
    return result;
}

} // namespace hotaru
