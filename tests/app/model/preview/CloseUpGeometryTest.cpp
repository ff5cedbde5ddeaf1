// The close-up window's zoom entries, the part of the image it shows, the
// centre a drag moves to and the bar's least size.
#include "CloseUpGeometry.h"

#include <gtest/gtest.h>

TEST(CloseUpGeometry, EightZoomEntriesStartingAtOneHundred) {
    EXPECT_EQ(CloseUpGeometry::ZoomEntries(), (std::vector<int>{400, 300, 200, 100, 67, 50, 33, 25}));
    EXPECT_EQ(CloseUpGeometry::DefaultEntry(), 3);
}

TEST(CloseUpGeometry, ViewedRectOfAnAreaAtAZoom) {
    EXPECT_EQ(CloseUpGeometry::ViewedRect(300, 200, 200), NimbalCore::NbRect(0, 0, 149, 99));
    EXPECT_EQ(CloseUpGeometry::ViewedRect(300, 200, 100), NimbalCore::NbRect(0, 0, 299, 199));
    EXPECT_EQ(CloseUpGeometry::ViewedRect(300, 200, 25), NimbalCore::NbRect(0, 0, 1196, 796));
}

TEST(CloseUpGeometry, ADragMovesTheCentreTheOtherWayScaledByTheZoom) {
    const NimbalCore::NbPoint centre{400, 300};
    const NimbalCore::NbPoint right = CloseUpGeometry::PannedCentre({100, 100}, {150, 100}, 200, centre);
    EXPECT_EQ(right.x, 375);
    EXPECT_EQ(right.y, 300);
    const NimbalCore::NbPoint up = CloseUpGeometry::PannedCentre({100, 100}, {100, 70}, 50, centre);
    EXPECT_EQ(up.x, 400);
    EXPECT_EQ(up.y, 360);
}

TEST(CloseUpGeometry, TheWholePictureFollowsADragButNeverShowsPastTheImage) {
    // A 2000 x 1000 image at 200 %: 4000 x 2000 on screen; the viewed part
    // starts at (500, 300), so the area's corner shows (1000, 600).
    const NimbalCore::NbPoint origin{500, 300};
    struct Case {
        IntPoint press, mouse;
        IntRect rect;
    } cases[] = {
        {{50, 50}, {50, 50}, {-1000, -600, 3000, 1400}},  // pressed: where the close-up shows
        {{50, 50}, {100, 50}, {-950, -600, 3050, 1400}},  // 50 right: the image follows
        {{50, 50}, {50, 10}, {-1000, -640, 3000, 1360}},  // 40 up
        {{0, 0}, {5000, 5000}, {0, 0, 4000, 2000}},       // far right and down: stops at the start
        {{5000, 5000}, {0, 0}, {-3700, -1800, 300, 200}}, // far left and up: the area ends on the edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloseUpGeometry::DragRect(2000, 1000, 200, origin, c.press, c.mouse, 300, 200), c.rect)
            << c.mouse.x << "," << c.mouse.y;
    // An image smaller than the area stays at the corner whatever the drag.
    EXPECT_EQ(CloseUpGeometry::DragRect(100, 80, 100, {0, 0}, {10, 10}, {60, 0}, 300, 200), (IntRect{0, 0, 100, 80}));
    // At 25 % the origin and the image shrink by four.
    EXPECT_EQ(CloseUpGeometry::DragRect(2000, 1000, 25, origin, {0, 0}, {0, 0}, 300, 200),
              (IntRect{-125, -50, 375, 200}));
}

TEST(CloseUpGeometry, BarSize) {
    struct Case {
        int baseW, baseH, reqW, reqH, prefW, prefH, w, h;
    };
    const Case cases[] = {
        {300, 300, 0, 0, 512, 512, 300, 300},     // the base size
        {300, 300, 400, 350, 512, 512, 400, 350}, // the requested size
        {600, 600, 0, 0, 256, 200, 256, 200},     // no larger than preferred
        {100, 50, 0, 0, 512, 512, 170, 128},      // never below the least size
        {300, 300, 0, 0, 100, 100, 170, 128},     // even when preferred is smaller
    };
    for (const Case& c : cases) {
        int w = c.baseW, h = c.baseH;
        CloseUpGeometry::BarSize(w, h, c.reqW, c.reqH, c.prefW, c.prefH);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}
