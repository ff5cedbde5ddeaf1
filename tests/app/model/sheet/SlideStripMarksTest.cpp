// The information strip of a slide: which marks show for an image and its
// settings, where they sit at each zoom, and the tooltip each gives,
// numbers filled in.
#include "SheetLayout.h"
#include "SlideGeometry.h"
#include "SlideStripMarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three tests share this placement, so the fixed points probed in the zoom test belong to
// these four numbers and need checking again if they change.
SlideGeometry StripTestSlide() {
    SlideGeometry geometry;
    geometry.Place(178, 210, 160, 120);
    return geometry;
}

// Searches by picture, not by position, and gives the tip of the first match. The fallback text is
// not empty, so a missing mark can't be mistaken for a mark with an empty tip.
std::string StripTestTipOf(const std::vector<StripMark>& marks, StripMark::Picture picture) {
    for (const StripMark& mark : marks)
        if (mark.picture == picture) return mark.tip;
    return "(no mark)";
}

} // namespace

TEST(SlideStripMarksTest, EachMarkGivesItsTooltipWithItsNumbers) {
    struct Row {
        const char* what;
        SlideStripFacts facts;
        StripMark::Picture picture;
        std::string tip;
    };
    // Starts from default facts and applies one row's change, so a row names only what it needs.
    // The defaults must give no mark of their own, or the count of one below fails.
    auto facts = [](auto change) {
        SlideStripFacts f;
        change(f);
        return f;
    };
    const std::vector<Row> rows = {
        {"preset", facts([](SlideStripFacts& f) { f.balanceType = NimbalCore::ImageProcessParam::BalanceFluorescent; }),
         StripMark::kPresetBalance, "Preset Balance"},
        {"custom", facts([](SlideStripFacts& f) { f.balanceType = NimbalCore::ImageProcessParam::BalanceCustom; }),
         StripMark::kCustomBalance, "Custom Balance"},
        {"auto", facts([](SlideStripFacts& f) { f.balanceType = NimbalCore::ImageProcessParam::BalanceAuto; }),
         StripMark::kAutoBalance, "Auto Balance"},
        {"click", facts([](SlideStripFacts& f) { f.balanceType = NimbalCore::ImageProcessParam::BalanceClick; }),
         StripMark::kClickBalance, "Click Balance"},
        {"tungsten", facts([](SlideStripFacts& f) { f.lighting = NimbalCore::ImageProcessParam::LightingTungsten; }),
         StripMark::kTungsten, "Tungsten"},
        {"flash with white point", facts([](SlideStripFacts& f) {
             // The lighting chooses the picture and the first word; the white point is added to
             // the same tip after a comma and makes no second mark.
             f.lighting = NimbalCore::ImageProcessParam::LightingFlash;
             f.whitePointAllowed = true;
             f.whitePointKelvin = 5600;
         }),
         StripMark::kFlash, "Flash, White Point = 5600\u00b0 K"},
        {"look", facts([](SlideStripFacts& f) { f.lookName = "Portrait"; }), StripMark::kLook, "Portrait"},
        {"basic noise", facts([](SlideStripFacts& f) { f.noiseType = NimbalCore::ImageProcessParam::NoiseBasic; }),
         StripMark::kNoise, "Basic Noise Reduction"},
        {"moire threshold", facts([](SlideStripFacts& f) {
             // For this type the strength is worded as a threshold: 42 appears without a percent
             // sign, and no radius is given.
             f.noiseType = NimbalCore::ImageProcessParam::NoiseMoire;
             f.noiseStrength = 42;
         }),
         StripMark::kNoise, "Advanced with Moire Reduction: Threshold = 42"},
        {"advanced radius", facts([](SlideStripFacts& f) {
             // Here the same strength field reads as a percentage, 55%, and the radius level is
             // printed as it stands, 3.
             f.noiseType = NimbalCore::ImageProcessParam::NoiseAdvancedRadius;
             f.noiseRadiusLevel = 3;
             f.noiseStrength = 55;
         }),
         StripMark::kNoise, "Advanced Noise Reduction: Radius = 3, Strength = 55%"},
        {"expert", facts([](SlideStripFacts& f) {
             // The expert type takes its number from its own field; noiseStrength stays at its
             // default and must not appear in the tip.
             f.noiseType = NimbalCore::ImageProcessParam::NoiseExpert;
             f.expertStrength = 70;
         }),
         StripMark::kNoise, "Expert Noise Reduction: Strength = 70%"},
        {"basic radius", facts([](SlideStripFacts& f) {
             f.noiseType = NimbalCore::ImageProcessParam::NoiseBasicRadius;
             f.noiseRadiusLevel = 2;
             f.noiseStrength = 10;
         }),
         StripMark::kNoise, "Basic Noise Reduction: Radius = 2, Strength = 10%"},
        {"sharpening", facts([](SlideStripFacts& f) {
             // The radius is held in tenths, so 15 reads as 1.5, while amount and threshold are
             // printed as whole numbers.
             f.sharpenAmount = 9;
             f.sharpenRadiusTenths = 15;
             f.sharpenThreshold = 4;
         }),
         StripMark::kSharpening, "Sharpening: Amount = 9, Radius = 1.5, Threshold = 4"},
        {"exposure", facts([](SlideStripFacts& f) {
             f.canAdjustExposure = true;
             f.exposureTextWidth = 20;
         }),
         StripMark::kExposureText, "Exposure Compensation"},
        {"tagged", facts([](SlideStripFacts& f) { f.tagged = true; }), StripMark::kTagged, "Tagged"},
        {"locked", facts([](SlideStripFacts& f) { f.readOnly = true; }), StripMark::kLocked, "Locked"},
        {"sounds", facts([](SlideStripFacts& f) { f.hasSounds = true; }), StripMark::kSounds, "Has Sounds"},
        {"jpeg file", facts([](SlideStripFacts& f) {
             // The type picks the picture, and the tip is the file information passed through
             // unchanged.
             f.fileType = 2;
             f.fileInfo = "JPEG, 3000 x 2000";
         }),
         StripMark::kJpegFile, "JPEG, 3000 x 2000"},
    };
    const SlideGeometry geometry = StripTestSlide();
    for (const Row& row : rows) {
        // Full zoom is needed here: the settings marks, such as balance and lighting, are dropped
        // at 50 %.
        const auto marks = SlideStripMarks(row.facts, SheetLayout::kZoom100, geometry);
        // Stops the test on a wrong count, because the next checks read marks[0], which an empty
        // list does not have. It also shows that one changed fact brings no second mark.
        ASSERT_EQ(marks.size(), 1u) << row.what;
        EXPECT_EQ(marks[0].picture, row.picture) << row.what;
        EXPECT_EQ(marks[0].tip, row.tip) << row.what;
    }
}

// The five values are set together, so an empty list clears them all in one check.
TEST(SlideStripMarksTest, ValuesWithoutAMarkShowNone) {
    SlideStripFacts f;
    f.balanceType = NimbalCore::ImageProcessParam::BalanceNone;
    f.lighting = NimbalCore::ImageProcessParam::LightingAuto;
    f.noiseType = NimbalCore::ImageProcessParam::NoiseOff;
    f.sharpenAmount = 5; // a radius of 0 means no sharpening
    // Types 0 and 2 give a file mark in the other tests; 4 gives none.
    f.fileType = 4;
    EXPECT_TRUE(SlideStripMarks(f, SheetLayout::kZoom100, StripTestSlide()).empty());
}

TEST(SlideStripMarksTest, TooltipFollowsTheMarkUnderThePointAtEachZoom) {
    SlideStripFacts f;
    // The balance and the lighting are separate facts with a mark each: daylight balance reads as
    // a preset, daylight lighting by its own name.
    f.balanceType = NimbalCore::ImageProcessParam::BalanceDaylight;
    f.lighting = NimbalCore::ImageProcessParam::LightingDaylight;
    f.tagged = true;
    f.hasSounds = true;
    f.fileType = 0;
    f.fileInfo = "Raw";
    const SlideGeometry geometry = StripTestSlide();

    const auto full = SlideStripMarks(f, SheetLayout::kZoom100, geometry);
    EXPECT_EQ(StripTipAt(full, {3, 3}), "Preset Balance");
    // The mark starts at x = 3 and is 16 wide, so 3 + 15 = 18 is its last column and 19 already
    // lies in the gap.
    EXPECT_EQ(StripTipAt(full, {18, 17}), "Preset Balance");
    EXPECT_EQ(StripTipAt(full, {19, 10}), ""); // between two marks
    EXPECT_EQ(StripTipAt(full, {21, 10}), "Daylight");
    EXPECT_EQ(StripTipAt(full, {119 + 15, 3 + 14}), "Tagged");
    // One column past the right edge: 119 + 15 = 134 still hits the mark, 135 does not.
    EXPECT_EQ(StripTipAt(full, {119 + 16, 3}), "");
    EXPECT_EQ(StripTipAt(full, {160, 8}), "Has Sounds");
    EXPECT_EQ(StripTipAt(full, {10, 30}), ""); // under the strip
    // The file type's mark has its own place outside the row, so its corner is asked of the
    // geometry, and one pixel further in each direction lands inside it.
    const IntPoint corner = geometry.FileTypeMarkPosition(SheetLayout::kZoom100);
    EXPECT_EQ(StripTipAt(full, {corner.x + 1, corner.y + 1}), "Raw");

    // At 50 % the settings marks are gone and the rest move left.
    const auto half = SlideStripMarks(f, SheetLayout::kZoom50, geometry);
    EXPECT_EQ(StripTipAt(half, {3, 3}), "");
    // Tagged was probed from x = 119 at full zoom and is now found at 29; the sounds mark likewise
    // goes from 160 to 65.
    EXPECT_EQ(StripTipAt(half, {29, 3}), "Tagged");
    EXPECT_EQ(StripTipAt(half, {65, 3}), "Has Sounds");
    // Looks through the whole list, since an empty tip at one point would not show that the mark
    // is gone rather than moved.
    EXPECT_EQ(StripTestTipOf(half, StripMark::kDaylight), "(no mark)");
}
