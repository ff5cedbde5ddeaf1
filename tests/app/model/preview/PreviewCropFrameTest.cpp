// The crop tool's frame: what the mouse would grab, the cursor that says so
// in each crop mode, the drag kept inside the picture, when a release keeps
// the crop, and the image crop a frame stands for.
#include "PreviewCropFrame.h"

#include <gtest/gtest.h>

using Crop = PreviewCropFrame;

TEST(PreviewCropFrame, HitTestTable) {
    const IntRect picture{0, 0, 400, 300};
    const IntRect frame{100, 100, 200, 200};
    struct Case {
        IntPoint p;
        Crop::State state;
    };
    const Case cases[] = {
        {{150, 150}, Crop::kMove},        {{101, 150}, Crop::kLeftEdge},   {{198, 150}, Crop::kRightEdge},
        {{150, 102}, Crop::kTopEdge},     {{150, 197}, Crop::kBottomEdge}, {{101, 101}, Crop::kTopLeft},
        {{199, 199}, Crop::kBottomRight}, {{199, 101}, Crop::kTopRight},   {{101, 199}, Crop::kBottomLeft},
        {{50, 50}, Crop::kNewRect},       {{300, 150}, Crop::kNewRect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(Crop::HitTest(frame, picture, c.p), c.state);
    }
    // A frame that is the whole picture is no frame.
    EXPECT_EQ(Crop::HitTest(picture, picture, {5, 5}), Crop::kNoFrame);
}

TEST(PreviewCropFrame, CursorsByModeWithCtrlTurningAFixedRatioFree) {
    // Fixed ratio (mode 1), keep the aspect (9), free (0).
    EXPECT_EQ(Crop::CursorFor(Crop::kLeftEdge, 1), 224);
    EXPECT_EQ(Crop::CursorFor(Crop::kTopEdge, 1), 222);
    EXPECT_EQ(Crop::CursorFor(Crop::kTopLeft, 1), 223);
    EXPECT_EQ(Crop::CursorFor(Crop::kBottomLeft, 1), 221);
    EXPECT_EQ(Crop::CursorFor(Crop::kNewRect, 1), 225);
    EXPECT_EQ(Crop::CursorFor(Crop::kRightEdge, 9), 227);
    EXPECT_EQ(Crop::CursorFor(Crop::kBottomRight, 9), 228);
    EXPECT_EQ(Crop::CursorFor(Crop::kBottomEdge, 9), 229);
    EXPECT_EQ(Crop::CursorFor(Crop::kTopRight, 9), 230);
    EXPECT_EQ(Crop::CursorFor(Crop::kNewRect, 9), 231);
    EXPECT_EQ(Crop::CursorFor(Crop::kLeftEdge, 0), Crop::kSizeWE);
    EXPECT_EQ(Crop::CursorFor(Crop::kNewRect, 0), Crop::kCross);
    EXPECT_EQ(Crop::CursorFor(Crop::kMove, 3), 191);
    EXPECT_EQ(Crop::CursorFor(Crop::kNoFrame, 3), Crop::kNoChange);
}

TEST(PreviewCropFrame, PressRecordsTheFixedCornerOrTheGrab) {
    const IntRect frame{100, 100, 200, 180};
    struct Case {
        Crop::State state;
        Crop::State after;
        IntPoint anchor;
    };
    const Case cases[] = {
        {Crop::kTopLeft, Crop::kTopLeft, {200, 180}},   {Crop::kBottomRight, Crop::kBottomRight, {100, 100}},
        {Crop::kTopRight, Crop::kTopRight, {100, 180}}, {Crop::kBottomLeft, Crop::kBottomLeft, {200, 100}},
        {Crop::kNewRect, Crop::kNewRect, {30, 40}},     {Crop::kNoFrame, Crop::kNewRect, {30, 40}},
        {Crop::kLeftEdge, Crop::kLeftEdge, {-1, -1}},
    };
    for (const Case& c : cases) {
        IntPoint anchor{-1, -1}, grab;
        EXPECT_EQ(Crop::Press(c.state, frame, {30, 40}, anchor, grab), c.after);
        EXPECT_EQ(anchor, c.anchor);
    }
    IntPoint anchor, grab;
    EXPECT_EQ(Crop::Press(Crop::kMove, frame, {130, 150}, anchor, grab), Crop::kMove);
    EXPECT_EQ(grab, (IntPoint{30, 50}));
}

TEST(PreviewCropFrame, ADragBeyondThePictureStaysInside) {
    const IntRect picture{50, 20, 450, 320};
    IntRect frame{20, 300, 120, 350};
    IntPoint grab{10, 10};
    Crop::KeepInside(frame, grab, picture);
    EXPECT_EQ(frame, (IntRect{50, 270, 150, 320}));
    EXPECT_EQ(grab, (IntPoint{-20, 40}));
    IntRect inside{60, 30, 100, 100};
    IntPoint same{1, 2};
    Crop::KeepInside(inside, same, picture);
    EXPECT_EQ(inside, (IntRect{60, 30, 100, 100}));
    EXPECT_EQ(same, (IntPoint{1, 2}));
}

TEST(PreviewCropFrame, AClickOrASmallDragRemovesTheCrop) {
    // A click: the anchor is the press point.
    EXPECT_FALSE(Crop::ReleaseKeepsCrop({100, 100}, {100, 100}, {100, 100, 100, 100}));
    // A 6-pixel drag.
    EXPECT_FALSE(Crop::ReleaseKeepsCrop({100, 100}, {106, 106}, {100, 100, 106, 106}));
    EXPECT_FALSE(Crop::ReleaseKeepsCrop({100, 100}, {107, 107}, {100, 100, 107, 107}));
    EXPECT_TRUE(Crop::ReleaseKeepsCrop({100, 100}, {108, 108}, {100, 100, 108, 108}));
    // Wide but flat.
    EXPECT_FALSE(Crop::ReleaseKeepsCrop({100, 100}, {200, 104}, {100, 100, 200, 104}));
}

TEST(PreviewCropFrame, TheImageCropStartsEvenSpansEvenAndKeepsEightPixels) {
    const NimbalCore::NbRect bounds(0, 0, 5999, 3999);
    struct Case {
        IntRect frame;
        double zoom;
        IntPoint origin;
        NimbalCore::NbRect crop;
    };
    const Case cases[] = {
        // All zero: the whole image.
        {{0, 0, 0, 0}, 0.25, {0, 0}, bounds},
        // Odd start and odd size become even.
        {{10, 10, 110, 60}, 1.0, {10, 10}, NimbalCore::NbRect(0, 0, 99, 49)},
        {{11, 13, 111, 64}, 1.0, {10, 10}, NimbalCore::NbRect(0, 2, 101, 53)},
        // Half size: each screen pixel is two image pixels.
        {{100, 50, 200, 150}, 0.5, {0, 0}, NimbalCore::NbRect(200, 100, 399, 299)},
        // A tiny frame grows to 8 pixels.
        {{41, 41, 42, 43}, 1.0, {0, 0}, NimbalCore::NbRect(40, 40, 49, 49)},
        // Past the right and bottom edges: moved back inside.
        {{5990, 3990, 6100, 4100}, 1.0, {0, 0}, NimbalCore::NbRect(5888, 3888, 5999, 3999)},
        // Past the left: moved right onto the edge, cut at the other.
        {{-30, 0, 70, 100}, 1.0, {0, 0}, NimbalCore::NbRect(0, 0, 99, 99)},
    };
    for (const Case& c : cases) {
        const NimbalCore::NbRect crop = Crop::ToImageCrop(c.frame, c.zoom, c.origin, bounds);
        SCOPED_TRACE(testing::Message() << c.frame.left << "," << c.frame.top);
        EXPECT_EQ(crop, c.crop) << crop.left << "," << crop.top << "," << crop.right << "," << crop.bottom;
        EXPECT_EQ(crop.left % 2, 0);
        EXPECT_EQ(crop.top % 2, 0);
        EXPECT_EQ(crop.Width() % 2, 0);
        EXPECT_EQ(crop.Height() % 2, 0);
        EXPECT_GE(crop.Width(), 8);
        EXPECT_GE(crop.Height(), 8);
    }
}
