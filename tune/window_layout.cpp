/*
 * Computes a control's box after the window has grown, from its initial box and the total growth
 * in each direction, so rounding does not build up over repeated resizes.
 */
#include "tune/window_layout.h"

namespace hotaru {
namespace {

// The upper chart takes this share of the height gained, in percent; the lower charts the rest.
constexpr int upper_share_percent = 55;

int upper_share(int taller) {
    return taller * upper_share_percent / 100;
}

} // namespace

Box laid_out(const Box& initial, Across across, Down down, int wider, int taller) {
    Box box = initial;
    // Both halves move their shared edge by this rounded-down value, which keeps the gap between
    // them: 101 wider gives the left box 50 and the right 51.
    const int half = wider / 2;
    switch (across) {
    case Across::stays:
        break;
    case Across::stretches:
        box.right += wider;
        break;
    case Across::follows_right:
        box.left += wider;
        box.right += wider;
        break;
    case Across::left_half:
        box.right += half;
        break;
    case Across::right_half:
        box.left += half;
        box.right += wider;
        break;
    }
    // The lower charts gain whatever this rounding leaves: 101 taller gives 55 and 46.
    const int upper = upper_share(taller);
    switch (down) {
    case Down::stays:
        break;
    case Down::upper_chart:
        box.bottom += upper;
        break;
    case Down::below_upper_chart:
        box.top += upper;
        box.bottom += upper;
        break;
    case Down::lower_charts:
        box.top += upper;
        box.bottom += taller;
        break;
    case Down::follows_bottom:
        box.top += taller;
        box.bottom += taller;
        break;
    }
    return box;
}

} // namespace hotaru
