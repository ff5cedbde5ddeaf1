// The checks of a parameter set, click balance, rectangles under rotation,
// kelvin ranges and the noise-level tables of raw images of the newest models.
#include "ProTestSupport.h"

#include "ImageRef.h"
#include "NbErrorCodes.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>
#include <utility>
#include <string>

namespace {

using namespace NimbalCore;
using P = ImageProcessParam;

// Writes small synthetic raw files, each with chosen attributes or samples, opens them as images
// and checks what the image answers for parameter sets, rectangles, click points, kelvin ranges,
// noise levels, sounds, profiles and exposure tables. Most tests follow one path: build a spec,
// change it, write it to a temporary folder, open it, then ask. The drivers must have been started
// through the pool before an image is opened. The fixture holds one image at a time, so opening
// another lets go of the one before.
class ProImageChecks : public ::testing::Test {
protected:
    // The counter gives each image a file name of its own, so an image opened later in the same
    // test does not find the file or pooled state of an earlier one. The returned pointer is
    // borrowed and must not be used after the next call, which replaces the reference holding the
    // image.
    ProImage* Open(ZproSpec spec, int kind = ProImage::Wren4) {
        protest::Pool();
        image_ =
            new ProImage(FilePathSpec(protest::WriteFile(folder_, "f" + std::to_string(n_++) + ".zyr", spec)), kind);
        ref_ = ImageRef(image_);
        EXPECT_EQ(image_->Open(), 0);
        return image_;
    }
    lumora::test::TempFolder folder_;
    ProImage* image_ = nullptr;
    ImageRef ref_;
    int n_ = 0;
};

TEST_F(ProImageChecks, RectanglesUnderRotation) {
    // The picture is 100 wide and 60 high, so its last column is 99 and its last row 59; the
    // expected rectangles below follow from these two.
    ProImage* image = Open(protest::Spec(2048, 100, 60));
    struct Case {
        NbRect src;
        float angle;
        int code;
        NbRect expected;
    };
    // Edges are inclusive. At 90 degrees the new left edge is 59 - 14 = 45 and the right one 59 -
    // 5 = 54, while the old columns 10 to 29 become rows. At 180 the columns become 99 - 29 = 70
    // to 99 - 10 = 89. At 270 the rows 5 to 14 become columns and the top edge is 99 - 29 = 70.
    const Case cases[] = {
        {NbRect(10, 5, 29, 14), 0, 0, NbRect(10, 5, 29, 14)},
        {NbRect(10, 5, 29, 14), 90, 0, NbRect(45, 10, 54, 29)},
        {NbRect(10, 5, 29, 14), 180, 0, NbRect(70, 45, 89, 54)},
        {NbRect(10, 5, 29, 14), 270, 0, NbRect(5, 70, 14, 89)},
        {NbRect(10, 5, 29, 14), 45, P::RotationNotQuarter, NbRect(0, 0, 0, 0)},
        {NbRect(10, 5, 29, 14), 90.5f, P::RotationNotWhole, NbRect(0, 0, 0, 0)},
        {NbRect(93, 5, 99, 14), 0, P::CropOutside, NbRect(0, 0, 0, 0)}, // left edge W - 7
        {NbRect(92, 5, 99, 14), 0, 0, NbRect(92, 5, 99, 14)},           // left edge W - 8
        {NbRect(10, 5, 100, 14), 0, P::CropOutside, NbRect(0, 0, 0, 0)},
        {NbRect(-4, 5, 29, 14), 0, P::CropOutside, NbRect(0, 0, 0, 0)},  // negative edge
        {NbRect(30, 5, 10, 14), 0, P::CropOutside, NbRect(0, 0, 0, 0)},  // right before left
        {NbRect(10, 20, 29, 14), 0, P::CropOutside, NbRect(0, 0, 0, 0)}, // bottom above top
    };
    for (const Case& c : cases) {
        // Starts as ones so that a refused call has to clear the result; zeros found here were
        // written by the call and not left over.
        NbRect out(1, 1, 1, 1);
        EXPECT_EQ(image->MapRectBetweenRotations(c.src, c.angle, &out, 0), c.code)
            << c.src.left << "," << c.src.top << " at " << c.angle;
        EXPECT_EQ(out, c.expected) << c.src.left << "," << c.src.top << " at " << c.angle;
    }
}

// Rotation words of a file (the current one and the one at capture) that
// are no quarter turn, some past what a float converts back to an integer:
// the current rotation is taken as none, the capture's as absent, so both
// parameter sets pass the kind's own check. Angles of any size given to the
// rectangles' rotation maths are answered without an overflowing
// conversion (which the sanitizer build reports).
TEST_F(ProImageChecks, RotationWordsOutOfRangeLeaveSetsThatPassTheCheck) {
    // INT32_MAX becomes 2147483648 as a float, one more than an int32_t can hold, so converting it
    // back would overflow. 360 and 450 are whole turns away from 0 and 90, and the file's rotation
    // must still come out as 0 for both.
    const int32_t words[] = {45, 1, -90, 360, 450, INT32_MAX, INT32_MIN, int32_t(0xFFFFFFF0u), 0x3FFFFFF0};
    for (int32_t word : words) {
        // One attribute is changed at a time, so a bad word in one set cannot hide behind a bad
        // word in the other.
        for (int32_t id : {VrelAttrRotation, VrelAttrAtCaptureRotation}) {
            SCOPED_TRACE(testing::Message() << "attribute " << id << " = " << word);
            ZproSpec spec = protest::Spec(2048, 100, 60);
            spec.Set(id, ZproValue::Ints(15, {word}));
            ProImage* image = Open(spec);
            const ImageProcessParam current = *image->GetProcessParams();
            EXPECT_EQ(current.rotation, 0.0f);
            EXPECT_EQ(image->ValidateProcessParams(current), P::Valid);
            const ImageProcessParam atCapture = image->GetAtCaptureParams();
            EXPECT_EQ(atCapture.rotation, 0.0f);
            EXPECT_EQ(image->ValidateProcessParams(atCapture), P::Valid);
            EXPECT_EQ(image->GetImageRect(), NbRect(0, 0, 99, 59));
            // Equal rectangles mean that the thumbnail is not turned either; image and thumbnail
            // have to agree on the rotation used.
            EXPECT_EQ(image->GetThumbnailRect(), image->GetNativeThumbnailRect());
        }
    }
    ProImage* image = Open(protest::Spec(2048, 100, 60));
    // The first value is 2 to the power of 31, just past INT32_MAX, and the second is the next
    // float below INT32_MIN. The other three are far out of range, infinite or not a number.
    const float angles[] = {2147483648.0f, -2147483904.0f, 1e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float angle : angles) {
        SCOPED_TRACE(angle);
        NbRect out(1, 1, 1, 1);
        const int code = image->MapRectBetweenRotations(NbRect(10, 5, 29, 14), angle, &out, angle);
        // Either refusal will do, because the test is about being refused without a bad conversion
        // and not about which of the two checks comes first.
        EXPECT_TRUE(code == P::RotationNotQuarter || code == P::RotationNotWhole) << code;
        EXPECT_EQ(out, NbRect(0, 0, 0, 0));
        // The odd angle now goes in as the last argument, with a good one in its former place:
        // this call has to succeed and leave the rectangle as it was.
        EXPECT_EQ(image->MapRectBetweenRotations(NbRect(10, 5, 29, 14), 0.0f, &out, angle), P::Valid);
        EXPECT_EQ(out, NbRect(10, 5, 29, 14));
        // A set given by a caller as it is: the rectangles stay unturned.
        ImageProcessParam p = *image->GetProcessParams();
        p.rotation = angle;
        // Setting a parameter set does not validate it, so the rectangles have to cope with an odd
        // angle by themselves.
        image->SetProcessParams(p);
        EXPECT_EQ(image->GetImageRect(), NbRect(0, 0, 99, 59));
        EXPECT_EQ(image->GetThumbnailRect(), image->GetNativeThumbnailRect());
    }
}

// Every other word of the stored sets (exposure and its range, the tone
// limits, gap and levels, lens optimisation and its range, colour
// fine-tuning and its limits, lightings, balance and noise words, the
// crops), set in turn to values out of any range: the file is refused, or
// it opens with sets (current, at capture, automatic) that pass the check.
TEST_F(ProImageChecks, StoredWordsOutOfRangeLeaveSetsThatPassTheCheck) {
    struct Word {
        int32_t id;
        int32_t type;
        int32_t count;
        bool isFloat;
    };
    // Each row gives an attribute, the driver's value type, how many values it holds, and whether
    // they are floats. Type and count have to fit the attribute, so that it is the value that is
    // out of range and not the shape of the entry.
    const Word words[] = {
        {VrelAttrExposureCompensation, 10, 1, true},
        {VrelAttrAutoExposureCompensation, 10, 1, true},
        {VrelAttrExposureCompensationMin, 10, 1, true},
        {VrelAttrExposureCompensationMax, 10, 1, true},
        {VrelAttrLightingCode, 2, 1, false},
        {VrelAttrAtCaptureLightingCode, 2, 1, false},
        {VrelAttrAutoLightingCode, 2, 1, false},
        {VrelAttrAtCaptureBalanceType, 2, 1, false},
        {VrelAttrBalanceType, 2, 1, false},
        {VrelAttrNoiseMode, 2, 1, false},
        {VrelAttrAtCaptureNoiseMode, 2, 1, false},
        {VrelAttrNoiseStrength, 2, 1, false},
        {VrelAttrAtCaptureNoiseStrength, 2, 1, false},
        {VrelAttrNoiseLevel, 2, 1, false},
        {VrelAttrSharpening, 8, 3, false},
        {VrelAttrAtCaptureSharpening, 8, 3, false},
        {VrelAttrToneLimits, 19, 3, true},
        {VrelAttrToneGap, 10, 1, true},
        {VrelAttrToneLevels, 19, 3, true},
        {VrelAttrToneReference, 19, 3, true},
        {VrelAttrToneEnabled, 1, 1, false},
        {VrelAttrToneOption, 2, 1, false},
        {VrelAttrLensOptimization, 2, 1, false},
        {VrelAttrLensOptimizationMin, 2, 1, false},
        {VrelAttrLensOptimizationMax, 2, 1, false},
        {VrelAttrFineTuneBalance, 9, 3, false},
        {VrelAttrFineTuneLimits, 9, 3, false},
        {VrelAttrWhitePoint, 17, 3, false},
        {VrelAttrAtCaptureBalance, 17, 3, false},
        {VrelAttrAsShotBalance, 17, 3, false},
        {VrelAttrAutoBalance, 17, 3, false},
    };
    // 65536 is one more than a 16-bit word holds and would turn into 0 if it were cut down to one.
    const int32_t ints[] = {-1, INT32_MAX, INT32_MIN, 0x3FFFFFF0, 65536};
    const float floats[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 100.0f};
    const int32_t least = std::numeric_limits<int32_t>::min();
    // The least int32_t as an edge is there because subtracting even 1 from it overflows. The
    // picture has 60 rows and 100 columns, so 61 and 101 lie just beyond it.
    const DriverRect crops[] = {{5, 7, least, least}, {-4, -4, 20, 20}, {0, 0, 61, 101}, {50, 90, 59, 99}};
    // Each entry pairs a label for the trace with one edit of a fresh spec. The 31 words with five
    // values each and the two crops with four rectangles each make 163 files.
    std::vector<std::pair<std::string, std::function<void(ZproSpec&)>>> changes;
    for (const Word& w : words)
        for (size_t k = 0; k < 5; ++k)
            changes.push_back(
                {std::to_string(w.id) + " #" + std::to_string(k), [w, k, &ints, &floats](ZproSpec& s) {
                     // The row and the value's position are copied into the function because they
                     // change with the loops; the two value arrays are captured by reference, so
                     // the list must not outlive this test. An attribute with several values gets
                     // the same one in each place.
                     if (w.isFloat)
                         s.Set(w.id, ZproValue::Floats(w.type, std::vector<float>(size_t(w.count), floats[k])));
                     else
                         s.Set(w.id, ZproValue::Ints(w.type, std::vector<int32_t>(size_t(w.count), ints[k])));
                 }});
    for (int32_t id : {VrelAttrCrop, VrelAttrAtCaptureCrop})
        for (const DriverRect& r : crops)
            changes.push_back({std::to_string(id) + " crop", [id, r](ZproSpec& s) {
                                   s.Set(id, ZproValue::Rect(r.firstRow, r.firstColumn, r.endRow, r.endColumn));
                               }});
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        ZproSpec spec = protest::Spec(2048, 100, 60);
        change(spec);
        protest::Pool();
        // The image is built here and not by the fixture's Open, which demands success, whereas a
        // refusal is a valid outcome in this test.
        auto* image = new ProImage(FilePathSpec(protest::WriteFile(folder_, "w" + std::to_string(n_++) + ".zyr", spec)),
                                   ProImage::Wren4);
        ImageRef ref(image);
        const int opened = image->Open();
        // A refusal counts as correct with this one code; another code fails the test, and the
        // parameter sets of a refused file are not looked at.
        if (opened != 0) {
            EXPECT_EQ(opened, NbErrImageFileOpenFailed);
            continue;
        }
        EXPECT_EQ(image->ValidateProcessParams(*image->GetProcessParams()), P::Valid);
        // A file may open without a set from its capture, so the set is asked for only when the
        // image says it has one.
        if (image->HasAtCaptureParams()) {
            EXPECT_EQ(image->ValidateProcessParams(image->GetAtCaptureParams()), P::Valid);
        }
        EXPECT_EQ(image->ValidateProcessParams(image->GetAutoParams()), P::Valid);
    }
}

TEST_F(ProImageChecks, ValidationCases) {
    struct Case {
        const char* what;
        std::function<void(ZproSpec&)> file;
        std::function<void(P&)> change;
        int code;
    };
    auto none = [](ZproSpec&) {};
    // Each row has an edit of the file, made before opening, and an edit of a copy of its set,
    // made after. The limits come from the sample spec: 11 must stay above its fine-tuning and
    // lens ranges and 2.5 above its exposure range, or these rows stop testing a refusal.
    const Case cases[] = {
        {"the file's own set", none, [](P&) {}, 0},
        {"click balance of another camera", none,
         [](P& p) {
             // A click balance is tied to the camera it was taken with, and the source text is
             // what the check compares.
             p.balanceType = ImageProcessParam::BalanceClick;
             p.balanceSource = "someone else";
         },
         P::BalanceFromOtherCamera},
        {"lighting index outside the seven triples", none, [](P& p) { p.lightingIndex = 9; },
         P::ColorBalanceOutOfLimits},
        {"fine tuning outside the limits", none, [](P& p) { p.fineTuneBalance[p.lightingIndex][0] = 11; },
         P::ColorBalanceOutOfLimits},
        {"exposure beyond the range", none, [](P& p) { p.exposureCompensation = 2.5f; }, P::ExposureOutOfRange},
        {"exposure not a number", none, [](P& p) { p.exposureCompensation = std::numeric_limits<float>::quiet_NaN(); },
         P::ExposureOutOfRange},
        {"crop refused by the rotation", none, [](P& p) { p.rotation = 45; }, P::RotationNotQuarter},
        {"crop with a negative edge", none, [](P& p) { p.crop = NbRect(-1, 0, 10, 10); }, P::CropOutside},
        {"noise mode the driver lacks", none, [](P& p) { p.noiseReductionMode = ImageProcessParam::NoiseExpert; },
         P::NoiseModeUnsupported},
        {"preset whose triple is (1, 1, 1)",
         [](ZproSpec& s) {
             s.Drop(321);
             s.Set(301, ZproValue::Ints(17, {1, 1, 1}));
         },
         [](P& p) {
             // Balance type, lighting and triple index are changed together so that they agree
             // with each other; the unusable triple in the file is then the one thing left to
             // refuse.
             p.balanceType = ImageProcessParam::BalanceTungsten;
             p.lighting = ImageProcessParam::LightingTungsten;
             p.lightingIndex = ImageProcessParam::TripleIndexOf(p.lighting);
         },
         P::BalanceTypeRejected},
        {"preset whose triple is (0, 0, 0)",
         [](ZproSpec& s) {
             s.Drop(321);
             s.Set(303, ZproValue::Ints(17, {0, 0, 0}));
         },
         [](P& p) {
             p.balanceType = ImageProcessParam::BalanceFluorescent;
             p.lighting = ImageProcessParam::LightingFluorescent;
             p.lightingIndex = ImageProcessParam::TripleIndexOf(p.lighting);
         },
         P::BalanceTypeRejected},
        {"no lens optimisation: -1 passes", [](ZproSpec& s) { s.Drop(1970); }, [](P& p) { p.lensOptimization = -1; },
         0},
        {"no lens optimisation: 0 is refused", [](ZproSpec& s) { s.Drop(1970); }, [](P& p) { p.lensOptimization = 0; },
         P::CannotOptimizeLens},
        {"lens optimisation above its range", none, [](P& p) { p.lensOptimization = 11; },
         P::LensOptimizationOutOfRange},
    };
    for (const Case& c : cases) {
        ZproSpec spec = protest::Spec(2048, 100, 60);
        c.file(spec);
        ProImage* image = Open(spec);
        // The edit is made on a copy, so the image keeps the good set it was opened with.
        P p = *image->GetProcessParams();
        c.change(p);
        EXPECT_EQ(image->ValidateProcessParams(p), c.code) << c.what;
    }
}

TEST_F(ProImageChecks, ClickBalanceAnswers) {
    ZproSpec spec = protest::Spec(2048, 64, 64);
    // Left half saturated, right half dark, a grey strip between.
    spec.samples.resize(size_t(64) * 64 * 3);
    // Columns 0 to 19 hold 4095, the largest 12-bit value, columns 20 to 43 hold 1000, 2000 and
    // 500, and columns 44 to 63 hold 3. A click is judged by the samples around it, so the points
    // used below lie well inside their stripes.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                spec.samples[(size_t(y) * 64 + x) * 3 + c] = x < 20    ? 4095
                                                             : x >= 44 ? 3
                                                                       : uint16_t(c == 0   ? 1000
                                                                                  : c == 1 ? 2000
                                                                                           : 500);
    ProImage* image = Open(spec);
    uint16_t a = 0, b = 0, c = 0;
    // Turns the outcome of a click into a number, 0 when nothing is thrown, and leaves the three
    // balance values in the variables outside.
    auto code = [&](int x, int y) {
        try {
            image->CalculateClickBalance(x, y, &a, &b, &c);
            return 0;
        } catch (const YlmErrp& e) {
            return e.GetCode();
        }
    };
    // Set beforehand so that the check after the four failures can show that a call left by an
    // exception does not leave the image marked as not closable.
    image->SetClosable(true);
    // Columns run from 0 to 63, so 64 is the first one outside.
    EXPECT_EQ(code(64, 10), NbErrClickPointOutside);
    EXPECT_EQ(code(-1, 10), NbErrClickPointOutside);
    EXPECT_EQ(code(4, 10), NbErrClickPointSaturated);
    EXPECT_EQ(code(60, 10), NbErrClickPointTooDark);
    EXPECT_TRUE(image->IsClosable());
    ASSERT_EQ(code(32, 32), 0);
    // Each value balances its channel to the same product: 2000 x 1000, 1000 x 2000 and 4000 x 500
    // are all 2000000. The strongest channel, the second, gets the smallest value, 1000.
    EXPECT_EQ(a, 2000);
    EXPECT_EQ(b, 1000);
    EXPECT_EQ(c, 4000);
    // This replaces the fixture's image, so neither the earlier pointer nor the helper above,
    // which uses it, may be called from here on.
    ProImage* mono = Open(protest::Spec(2048, 64, 64, true));
    try {
        uint16_t x, y, z;
        mono->CalculateClickBalance(10, 10, &x, &y, &z);
        // Reached only if nothing was thrown; without this line a monochrome image that accepted
        // the click would pass unnoticed.
        ADD_FAILURE() << "monochrome balanced";
    } catch (const YlmErrp& e) {
        EXPECT_EQ(e.GetCode(), NbErrClickBalanceNeedsColor);
    }
}

TEST_F(ProImageChecks, ClickKelvinRangeIsFilledWithoutWrapping) {
    struct Case {
        int nominal;
        uint16_t low, standard, high;
    };
    // The range is the nominal value plus and minus 2000, with the lower end held at 0. For 1200
    // the plain difference is -800, which would wrap to 64736 in an unsigned 16-bit value, so the
    // expected low is 0 and the high 3200.
    for (const Case& c : {Case{5000, 3000, 5000, 7000}, Case{1200, 0, 1200, 3200}, Case{0, 0, 0, 2000}}) {
        ZproSpec spec = protest::Spec(2048);
        spec.Set(328, ZproValue::Ints(17, {0, 0, 0}));
        spec.Set(321, ZproValue::Ints(17, {0, c.nominal, 0}));
        spec.Set(322, ZproValue::Ints(17, {0, 0, 65535}));
        ProImage* image = Open(spec);
        // No expected value is 1, so an output the call leaves unwritten is noticed.
        uint16_t low = 1, standard = 1, high = 1;
        image->GetBalanceKelvinRange(ImageProcessParam::BalanceClick, &low, &standard, &high);
        EXPECT_EQ(low, c.low) << c.nominal;
        EXPECT_EQ(standard, c.standard) << c.nominal;
        EXPECT_EQ(high, c.high) << c.nominal;
        // A lower end that had wrapped would be larger than the upper end.
        EXPECT_LE(low, high);
    }
}

TEST(ProImageNoise, LevelTables) {
    lumora::test::TempFolder folder;
    // The file does not exist and the image is not opened: both conversions work from fixed tables
    // and need neither a file nor a driver.
    ProImage image(FilePathSpec(folder.file("none.zyr")), ProImage::Wren4);
    using N = ImageProcessParam;
    struct Case {
        N::NoiseReductionMode mode;
        int percent, level;
    };
    // The rows sit on the steps of the tables: 17 percent gives level 1 and 18 gives 2, 61 gives 6
    // and 62 gives 7, and the basic table goes from 2 at 24 percent straight to 4 at 25.
    // Percentages outside 0 to 100 are not clamped to the nearest end: -3 gives 2 where 0 gives 1.
    // The mode without a radius answers 1.
    const Case toLevel[] = {
        {N::NoiseAdvancedRadius, 0, 1},  {N::NoiseAdvancedRadius, 17, 1}, {N::NoiseAdvancedRadius, 18, 2},
        {N::NoiseAdvancedRadius, -3, 2}, {N::NoiseAdvancedRadius, 84, 4}, {N::NoiseAdvancedRadius, 101, 1},
        {N::NoiseMoireRadius, 61, 6},    {N::NoiseMoireRadius, 62, 7},    {N::NoiseMoireRadius, -1, 2},
        {N::NoiseMoireRadius, 100, 10},  {N::NoiseMoireRadius, 101, 1},   {N::NoiseBasicRadius, 24, 2},
        {N::NoiseBasicRadius, 25, 4},    {N::NoiseBasicRadius, -5, 4},    {N::NoiseBasicRadius, 101, 6},
        {N::NoiseMoire, 50, 1},          {N::NoiseMoire, -7, 1}};
    for (const Case& c : toLevel)
        EXPECT_EQ(image.PercentToNoiseLevel(c.mode, c.percent), c.level)
            << static_cast<int>(c.mode) << "/" << c.percent;
    // The struct is used the other way round here: the level, last in the row, is the input and
    // the percentage is the expected answer. Level 9 in the first mode gives 5 percent, so a level
    // beyond its table still gets an answer.
    const Case toPercent[] = {{N::NoiseAdvancedRadius, 34, 2}, {N::NoiseAdvancedRadius, 5, 9},
                              {N::NoiseMoireRadius, 67, 7},    {N::NoiseMoireRadius, 95, 10},
                              {N::NoiseBasicRadius, 50, 4},    {N::NoiseBasicRadius, 0, 1},
                              {N::NoiseBasicRadius, 100, 6},   {N::NoiseAdvanced, 5, 3}};
    for (const Case& c : toPercent)
        EXPECT_EQ(image.NoiseLevelToPercent(c.mode, c.level), c.percent) << static_cast<int>(c.mode) << "/" << c.level;
}

TEST(ProImageSounds, SoundBelongsByCharactersTwoThreeAndFiveToEight) {
    lumora::test::TempFolder folder;
    ProImage image(FilePathSpec(folder.file("AB12CDEF.zyr")), ProImage::Wren4);
    // Counted from 1, characters 2 and 3 are B and 1, and 5 to 8 are CDEF. They agree without
    // regard to case, while the first and fourth, both x in the sound's name, are not compared.
    EXPECT_TRUE(image.BelongsToImage(FilePathSpec(folder.file("xb1xcdef.wav"))));
    // Differs from the accepted name in character 2 alone.
    EXPECT_FALSE(image.BelongsToImage(FilePathSpec(folder.file("xc1xcdef.wav"))));
    // The name matches in full, but the sound lies in another folder.
    EXPECT_FALSE(image.BelongsToImage(FilePathSpec("/elsewhere/AB12CDEF.wav")));
    ProImage shortName(FilePathSpec(folder.file("A12.zyr")), ProImage::Wren4);
    // A name of three characters has no fifth to eighth to compare, so even a sound of the very
    // same name is refused.
    EXPECT_FALSE(shortName.BelongsToImage(FilePathSpec(folder.file("A12.wav"))));
}

} // namespace

namespace {

using namespace NimbalCore;

TEST(ProImageProfiles, LightingProfilesByModelCode) {
    lumora::test::TempFolder folder;
    protest::Pool();
    struct Case {
        int32_t model;
        int kind;
        int lighting;
        const char* name; // without a colour engine the file name stands for the profile
    };
    // The model code chooses the family of profiles and the lighting index the file within it, and
    // the index does not mean the same file for each model: 3 gives a daylight profile for 1889
    // but a flash one for 16385. Indexes 4 and -1 have no profile and must throw.
    const Case cases[] = {
        {1824, ProImage::Wren3, 1, "ZynAukCTungstenSource.icm"},
        {1825, ProImage::Wren3, 0, "ZynAukCDaylightSource.icm"},
        {1889, ProImage::Wren3, 3, "ZynKeelxDaylightSource.icm"},
        {2049, ProImage::Wren4, 2, "ZynHeronnFluorescent.icm"},
        {16385, ProImage::Plover, 3, "ZynDrosselFlashSource.icm"},
        {2048, ProImage::Wren4, 4, nullptr},
        {2048, ProImage::Wren4, -1, nullptr},
    };
    for (const Case& c : cases) {
        ImageRef ref(new ProImage(
            FilePathSpec(protest::WriteFile(folder, std::to_string(c.model) + ".zyr", protest::Spec(c.model))),
            c.kind));
        ASSERT_EQ(ref->Open(), 0);
        if (c.name) {
            EXPECT_EQ(ref->GetLightingProfileID(c.lighting), c.name) << c.model;
        } else {
            try {
                ref->GetLightingProfileID(c.lighting);
                // Getting this far means that no exception came, which is a failure for the rows
                // without a name.
                ADD_FAILURE() << c.model << " lighting " << c.lighting;
            } catch (const YlmErrp& e) {
                EXPECT_EQ(e.GetCode(), NbErrInvalidValue);
            }
        }
    }
}

TEST(ProImageTone, ExposureTableComesFromTheDriverForTheGivenLevels) {
    lumora::test::TempFolder folder;
    protest::Pool();
    ImageRef ref(new ProImage(FilePathSpec(protest::WriteFile(folder, "t.zyr", protest::Spec(2050))), ProImage::Wren4));
    ASSERT_EQ(ref->Open(), 0);
    ASSERT_TRUE(ref->CanAdjustTone());
    // Filled with 7, a value the checks below do not accept, so entries the driver leaves alone
    // are noticed.
    std::vector<uint16_t> table(4096, 7);
    // Counted in entries, as the histogram's tone curve asks for them.
    ASSERT_TRUE(ref->ComputeExposureTableFromLevels(0.25f, 0.5f, 0.75f, int(table.size()), table.data()));
    // Over 4096 entries the levels 0.25, 0.5 and 0.75 fall at 1024, 2048 and 3072. Entry 1000 lies
    // below the first and becomes 0, entry 3100 lies above the last and becomes 4095, and the
    // middle stays where it is to within 1 for rounding.
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1000], 0);
    EXPECT_NEAR(table[2048], 2048, 1);
    EXPECT_EQ(table[3100], 4095);
    // A buffer the table does not fit fails and changes nothing.
    std::vector<uint16_t> small(16, 7);
    EXPECT_FALSE(ref->ComputeExposureTableFromLevels(0.25f, 0.5f, 0.75f, int(small.size()), small.data()));
    EXPECT_EQ(small[0], 7);
    // Other levels, another table.
    std::vector<uint16_t> other(4096, 7);
    ASSERT_TRUE(ref->ComputeExposureTableFromLevels(0.0f, 0.5f, 1.0f, int(other.size()), other.data()));
    // With levels 0, 0.5 and 1 the curve is the straight line, so an entry maps to itself; the
    // same entry was 0 under the narrower levels.
    EXPECT_EQ(other[1000], 1000);
}

} // namespace

namespace {

using namespace NimbalCore;

TEST(ProImageClickBalance, PointIsTurnedIntoTheNativeFrameAndSnappedToEvenSquares) {
    // Saturated everywhere but one grey 16 x 16 square at a corner.
    auto file = [](uint32_t squareX, uint32_t squareY) {
        // The picture is 64 wide and 48 high; the unequal sides make a mix-up of width and height
        // show in the turned cases.
        ZproSpec spec = protest::Spec(2048, 64, 48);
        spec.samples.assign(size_t(64) * 48 * 3, 4095);
        // The grey square is as large as the area sampled around a click, so a square taken even
        // slightly off would include samples of 4095.
        for (uint32_t y = squareY; y < squareY + 16; ++y)
            for (uint32_t x = squareX; x < squareX + 16; ++x)
                for (int c = 0; c < 3; ++c) spec.samples[(size_t(y) * 64 + x) * 3 + c] = 1000;
        return spec;
    };
    struct Case {
        const char* what;
        uint32_t squareX, squareY;
        float rotation;
        int x, y;
    };
    // The click (0, 0) is the native pixel (63, 47) at 180 degrees, (0, 47) at 90 and (63, 0) at
    // 270. The sampled square is then moved inside the picture, so its corner lands at (48, 32),
    // (0, 32) and (48, 0). Upright, the point (3, 3) is too near the edge for a centred square and
    // gets the one at (0, 0).
    const Case cases[] = {
        {"(3, 3) upright samples the square at (0, 0)", 0, 0, 0, 3, 3},
        {"(0, 0) turned 180 samples the square at (W - 16, H - 16)", 48, 32, 180, 0, 0},
        {"(0, 0) turned 90 samples the bottom-left square", 0, 32, 90, 0, 0},
        {"(0, 0) turned 270 samples the top-right square", 48, 0, 270, 0, 0},
    };
    lumora::test::TempFolder folder;
    protest::Pool();
    int n = 0;
    for (const Case& c : cases) {
        ImageRef ref(new ProImage(
            FilePathSpec(protest::WriteFile(folder, "k" + std::to_string(n++) + ".zyr", file(c.squareX, c.squareY))),
            ProImage::Wren4));
        ASSERT_EQ(ref->Open(), 0);
        // Written straight into the image's own set, so the click that follows is read in the
        // turned frame although the file itself is upright.
        ref->GetProcessParams()->rotation = c.rotation;
        uint16_t a = 0, b = 0, d = 0;
        EXPECT_NO_THROW(ref->CalculateClickBalance(c.x, c.y, &a, &b, &d)) << c.what;
        // The three channels of the square are equal, and the middle output is 1000 as it was for
        // the strongest channel in the earlier click test.
        EXPECT_EQ(b, 1000) << c.what;
    }
}

} // namespace
