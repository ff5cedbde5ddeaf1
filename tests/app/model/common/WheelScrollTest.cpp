// The wheel's scroll: lines of the view's own step per notch, at most a
// page, a part of a notch at least a pixel, in the direction turned.
#include "WheelScroll.h"

#include <gtest/gtest.h>

namespace {

TEST(WheelScroll, NotchesMoveLinesOfTheViewsStepUpToAPage) {
    const struct {
        int rotation, delta, lines, lineStep, pageStep, pixels;
    } cases[] = {
        {120, 120, 3, 170, 680, 510},   // a notch up: three rows of a sheet
        {-120, 120, 3, 170, 680, -510}, // and down
        {-360, 120, 3, 170, 680, -680}, // three notches at once: a page
        {-120, 120, 3, 170, 340, -340}, // a window of two rows: a page
        {-120, 120, 0, 170, 680, -170}, // no lines from the desktop: one
        {-40, 120, 3, 170, 680, -170},  // a smooth wheel's third of a notch
        {-1, 120, 3, 16, 160, -1},      // less than a pixel still moves
        {-120, 0, 3, 170, 680, 0},      // no notch size: nothing
        {0, 120, 3, 170, 680, 0},       // no turn: nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(WheelScroll(c.rotation, c.delta, c.lines, c.lineStep, c.pageStep), c.pixels) << c.rotation;
}

} // namespace
