// The preview window's zoom and picture geometry: the zoom steps, fitting,
// centring, turning with a rotation, and the mapping between picture and
// image pixels.
#include "PreviewGeometry.h"
#include "PreviewPrintLayout.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PreviewGeometry, ZoomStepsUpToFourHundredAndDownToAQuarter) {
    struct Step {
        double from;
        double in;
        double out;
    };
    const std::vector<Step> steps{
        {1.0, 2.0, 0.67},   {2.0, 3.0, 1.0},    {3.0, 4.0, 2.0},  {4.0, 4.0, 3.0},
        {0.25, 0.33, 0.25}, {0.427, 0.5, 0.33}, {0.2, 0.25, 0.2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        EXPECT_NEAR(PreviewGeometry::ZoomIn(s.from), s.in, 1e-6);
        EXPECT_NEAR(PreviewGeometry::ZoomOut(s.from), s.out, 1e-6);
    }
    // Zoom In from 100 % four times: 200, 300, 400 and 400 again.
    double zoom = 1.0;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(PreviewGeometry::Percent(zoom = PreviewGeometry::ZoomIn(zoom)));
    EXPECT_EQ(seen, (std::vector<int>{200, 300, 400, 400}));
}

TEST(PreviewGeometry, FitsALargeLandscapeAndCentresIt) {
    PreviewGeometry g;
    g.FitToWindow(6000, 4000, 1000, 800);
    EXPECT_NEAR(g.Zoom(), 1000.0 / 6000.0, 1e-9);
    EXPECT_EQ(g.ZoomPercent(), 17);
    EXPECT_EQ(g.PictureWidth(), 1000);
    EXPECT_EQ(g.PictureHeight(), 667);
    g.CenterPicture(1500, 1000, 1000, 800);
    EXPECT_EQ(g.Origin(), (IntPoint{0, 66}));
    EXPECT_EQ(g.Picture(), (IntRect{0, 66, 1000, 733}));
    // The image pixel under a picture point, rounded.
    EXPECT_EQ(g.ClientToImage({500, 66 + 333}), (IntPoint{3000, 1998}));
    // A larger picture is not centred but scrolled to its middle.
    g.SetZoom(1.0, 6000, 4000);
    g.CenterPicture(1500, 1000, 1000, 800);
    EXPECT_EQ(g.Origin(), (IntPoint{0, 0}));
    EXPECT_EQ(g.CentreScroll(1000, 800), (IntPoint{2500, 1600}));
}

TEST(PreviewGeometry, ARotationTurnsThePictureAtTheNextCentring) {
    PreviewGeometry g;
    g.SetZoom(0.5, 600, 400);
    g.CenterPicture(600, 400, 1000, 1000);
    EXPECT_EQ(g.Picture(), (IntRect{350, 400, 650, 600}));
    // The bitmap is now portrait: the picture follows it.
    g.CenterPicture(400, 600, 1000, 1000);
    EXPECT_EQ(g.Picture(), (IntRect{400, 350, 600, 650}));
}

TEST(PreviewGeometry, CropFrameOnScreenAndTheWholePictureForNoCrop) {
    PreviewGeometry g;
    g.SetZoom(0.5, 600, 400);
    g.CenterPicture(600, 400, 500, 300);
    EXPECT_EQ(g.Origin(), (IntPoint{100, 50}));
    EXPECT_EQ(g.CropOnScreen(NimbalCore::NbRect(100, 50, 299, 199)), (IntRect{150, 75, 250, 150}));
    EXPECT_EQ(g.CropOnScreen(NimbalCore::NbRect()), g.Picture());
    EXPECT_TRUE(g.InPicture({100, 50}));
    EXPECT_FALSE(g.InPicture({400, 50}));
    EXPECT_FALSE(g.InPicture({100, 250}));
}

TEST(PreviewGeometry, TheHandKeepsTheGrabbedPointUnderTheCursor) {
    // Grabbed at picture point (700, 500) with the view scrolled to (200, 100):
    // the cursor at client (500, 400). It moves 30 right and 20 down.
    const IntPoint scroll{200, 100};
    const IntPoint grabbed{700, 500};
    const IntPoint client{530, 420};
    const IntPoint point{client.x + scroll.x, client.y + scroll.y};
    const IntPoint next = PreviewGeometry::HandScroll(scroll, grabbed, point);
    EXPECT_EQ(next, (IntPoint{170, 80}));
    EXPECT_EQ((IntPoint{client.x + next.x, client.y + next.y}), grabbed);
}

TEST(PreviewGeometry, ScaleViewTakesTenToTwoHundredPercent) {
    struct Case {
        const char* text;
        bool valid;
        int percent;
    };
    const Case cases[] = {{"150", true, 150}, {"10", true, 10},  {"200", true, 200}, {" 75 ", true, 75},
                          {"5", false, 0},    {"250", false, 0}, {"9", false, 0},    {"201", false, 0},
                          {"", false, 0},     {"1x0", false, 0}, {"-50", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int percent = 0;
        EXPECT_EQ(PreviewGeometry::ParseScalePercent(c.text, percent), c.valid);
        EXPECT_EQ(percent, c.percent);
    }
}

TEST(PreviewPrintLayout, TheWholeImageOrTheCropFillsThePageCentred) {
    const NimbalCore::NbRect image(0, 0, 5999, 3999);
    // No crop: the width fills the page, the height is centred.
    PreviewPrintLayout::Placement whole = PreviewPrintLayout::Place(image, NimbalCore::NbRect(), 3000, 4000);
    EXPECT_EQ(whole.picture, (IntRect{0, 1000, 3000, 3000}));
    EXPECT_EQ(whole.clip, whole.picture);
    EXPECT_EQ(PreviewPrintLayout::Place(image, image, 3000, 4000).clip, whole.clip);
    // A crop of the right half's middle: it fills the page's height here,
    // centred across, the picture reaching past the page.
    const NimbalCore::NbRect crop(3000, 1000, 4499, 2999);
    PreviewPrintLayout::Placement cut = PreviewPrintLayout::Place(image, crop, 3000, 4000);
    EXPECT_EQ(cut.clip, (IntRect{0, 0, 3000, 4000}));
    EXPECT_EQ(cut.picture, (IntRect{-6000, -2000, 6000, 6000}));
}
