// The three image bars without windows: the Image Controls bar's sliders,
// lists and texts for an image's settings, the Image Info bar's sounds,
// camera lines, annotation and size, and the Output Histogram's own
// reference to the rendering, its recompute on a working-space change and
// its curve geometry.
#include "CapabilityImage.h"
#include "ColorEngine.h"
#include "ImageInfoPresenter.h"
#include "ImagePool.h"
#include "ImageSettingsPresenter.h"
#include "OutputHistogramPresenter.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"

#include "StCriticalSectionLock.h"
#include "WaitUntil.h"
#include "WindowWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <string>
#include <vector>

namespace {

using NimbalCore::ImageProcessParam;
using P = ImageProcessParam;
using NimbalCore::ImageRef;
using NimbalCore::ImageRendering;

// An image whose bar-relevant answers a test sets.
class BarsImage : public CapabilityImage {
public:
    // Hands out the two fields below, so a test picks the slider's range by setting them before
    // its update.
    void GetExposureCompensationRange(float* low, float* high) override {
        *low = exposureLow;
        *high = exposureHigh;
    }
    void GetBalanceKelvinRange(P::BalanceType kind, uint16_t* low, uint16_t* standard, uint16_t* high) override {
        // Keeps the asked balance types in call order. Nothing empties the list, so comparing it
        // with a single expected type holds only while the image has been asked exactly once.
        kelvinKinds.push_back(kind);
        *low = kelvinLow;
        *standard = 5000;
        *high = kelvinHigh;
    }
    // One flag answers both the general question and the one for a balance type, so a test cannot
    // make the two differ with this class.
    bool CanAdjustWhitePoint() override { return whitePoint; }
    bool CanAdjustWhitePointForBalanceType(P::BalanceType) override { return whitePoint; }
    bool CanAdjustColorBalance() override { return colorBalance; }
    bool CanAdjustTone() override { return tone; }
    bool CanOptimizeLens() override { return lens; }
    // The pointer leads to a member of this image: the caller must not free it, and it is good
    // only as long as the image lives. An empty vector, not a null pointer, stands for an image
    // without sounds.
    std::vector<NimbalCore::FilePathSpec>* GetSounds() override { return &soundFiles; }
    std::string GetImageInfoText() override { return infoText; }
    int GetMaxAnnotationLength() override { return maxAnnotation; }

    // The defaults describe an image that can do everything, so that each test switches off or
    // narrows only what it is about.
    float exposureLow = -2.0f, exposureHigh = 2.0f;
    uint16_t kelvinLow = 2000, kelvinHigh = 7500;
    std::vector<P::BalanceType> kelvinKinds;
    bool whitePoint = true, colorBalance = true, tone = true, lens = true;
    std::vector<NimbalCore::FilePathSpec> soundFiles;
    std::string infoText;
    int maxAnnotation = 255;
};

// Runs the presenter the way the tests need it: the balance entries are built from the same params
// and then passed on with the slider's present state. The array dies on return, while the tests
// read balance.items from the result afterwards, so the State has to hold its own entries and not
// refer to these.
ImageSettingsPresenter::State BarsUpdate(BarsImage& image, const ImageProcessParam& params,
                                         ImageSettingsPresenter::WhitePointSlider slider = {}) {
    ImageSettingsPresenter::BalanceItemState items[4];
    ImageSettingsPresenter::BalanceItems(params, items);
    return ImageSettingsPresenter::Update(image, params, slider, &items);
}

// Slider positions are tenths of an EV, so +0.5 EV is position 5 and a range of -2 to +2 runs from
// -20 to 20. The row with -2.5 to +2.5 pins two roundings: its limits stay at whole stops, -20 and
// 20, while the labels keep the half, and -0.25 EV, which is -2.5 tenths, lands on -3.
TEST(ImageControlsBar, ExposureSliderAndTexts) {
    struct Case {
        float low, high, exposure;
        int position, minimum, maximum, ticks;
        std::string value, minimumText, maximumText;
    };
    for (const Case& c : {Case{-2.0f, 2.0f, 0.0f, 0, -20, 20, 5, "0.0 EV", "-2.0", "+2.0"},
                          Case{-2.0f, 2.0f, 0.5f, 5, -20, 20, 5, "+0.5 EV", "-2.0", "+2.0"},
                          Case{-2.0f, 2.0f, -1.0f, -10, -20, 20, 5, "-1.0 EV", "-2.0", "+2.0"},
                          Case{-2.5f, 2.5f, -0.25f, -3, -20, 20, 6, "", "-2.5", "+2.5"},
                          Case{0.0f, 3.0f, 1.0f, 10, 0, 30, 3, "+1.0 EV", "0.0", "+3.0"}}) {
        SCOPED_TRACE(c.exposure);
        BarsImage image;
        image.exposureLow = c.low;
        image.exposureHigh = c.high;
        ImageProcessParam params;
        params.exposureCompensation = c.exposure;
        const auto s = BarsUpdate(image, params).exposure;
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(s.position, c.position);
        EXPECT_EQ(s.minimum, c.minimum);
        EXPECT_EQ(s.maximum, c.maximum);
        EXPECT_EQ(s.tickFrequency, c.ticks);
        // An empty value in the table means that the text is not compared. Only the -0.25 row uses
        // this, as that value lies midway between two texts of one decimal.
        if (!c.value.empty()) {
            EXPECT_EQ(s.valueText, c.value);
        }
        EXPECT_EQ(s.minimumText, c.minimumText);
        EXPECT_EQ(s.maximumText, c.maximumText);
    }
    // An image without exposure adjustment: "0.0", slider at 0 and off,
    // the range labels as they were.
    BarsImage fixed;
    fixed.adjustExposure = false;
    ImageProcessParam params;
    // A stored compensation other than zero shows that the position and text checked below come
    // from the image's missing ability and not from a param that happens to be 0.
    params.exposureCompensation = 1.0f;
    const auto s = BarsUpdate(fixed, params).exposure;
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.valueText, "0.0");
    EXPECT_FALSE(s.minimumText.has_value());
    // An optional without a value tells the caller to leave that part of the slider alone, which
    // differs from setting it to 0.
    EXPECT_FALSE(s.minimum.has_value());
    // The dragged slider's texts.
    EXPECT_EQ(ImageSettingsPresenter::ExposurePositionText(0), "0.0 EV");
    // Reads a position back as tenths of an EV: -7 gives -0.7 and 15 gives +1.5. The plus sign is
    // written for positive values only, zero has none.
    EXPECT_EQ(ImageSettingsPresenter::ExposurePositionText(-7), "-0.7 EV");
    EXPECT_EQ(ImageSettingsPresenter::ExposurePositionText(15), "+1.5 EV");
}

TEST(ImageControlsBar, WhitePointRepaintsAtTheRightPlaceOverANewRange) {
    BarsImage image;
    ImageProcessParam params;
    params.whitePoint = 5000;
    params.balanceType = ImageProcessParam::BalanceDaylight;
    params.lighting = ImageProcessParam::LightingFluorescent;
    auto s = BarsUpdate(image, params).whitePoint;
    EXPECT_TRUE(s.enabled);
    // Positions count hundreds of kelvin: 5000 K is 50, and the range of 2000 to 7500 becomes 20
    // to 75.
    EXPECT_EQ(s.position, 50);
    EXPECT_EQ(s.minimum, 20);
    EXPECT_EQ(s.maximum, 75);
    EXPECT_EQ(s.valueText, "5000\u00b0 K");
    EXPECT_EQ(s.minimumText, "2000\u00b0 K");
    // A preset balance asks the range of its lighting.
    EXPECT_EQ(image.kelvinKinds, std::vector<P::BalanceType>{P::BalanceFluorescent});
    // The range of the start-up slider: nothing to repaint.
    EXPECT_FALSE(s.nudge.has_value());
    // The same white point over another range: the slider, already at 50,
    // is moved away first so that it repaints at its new place.
    image.kelvinLow = 2500;
    image.kelvinHigh = 5000;
    // The three numbers are the slider as the first update left it: minimum 20, maximum 75,
    // position 50. The image now answers 2500 to 5000, so the limits become 25 and 50 while the
    // position stays 50.
    s = BarsUpdate(image, params, {20, 75, 50}).whitePoint;
    EXPECT_EQ(s.maximum, 50);
    // The position equals the new maximum of 50, so there is no room above it and the detour goes
    // one step down, to 49.
    EXPECT_EQ(s.nudge, 49);
    EXPECT_EQ(s.position, 50);
    // With the maximum at 90 there is room above 50, so the detour goes one step up, to 51.
    // Together with the case before, this pins that the nudge stays within the new range.
    image.kelvinHigh = 9000;
    EXPECT_EQ(BarsUpdate(image, params, {20, 75, 50}).whitePoint.nudge, 51);
    image.kelvinHigh = 5000;
    // The same range: no nudge.
    s = BarsUpdate(image, params, {25, 50, 50}).whitePoint;
    EXPECT_FALSE(s.nudge.has_value());
    // A balance type that has no white point: empty text, slider off.
    image.whitePoint = false;
    s = BarsUpdate(image, params).whitePoint;
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.valueText, "");
    EXPECT_EQ(ImageSettingsPresenter::WhitePointPositionText(65), "6500\u00b0 K");
}

// Covers the three lists twice, first with no balance chosen, where all of them are off but the
// first balance and lighting entries can still be read, then with a preset balance, where they are
// on and follow the params.
TEST(ImageControlsBar, BalanceLightingAndLookLists) {
    BarsImage image;
    image.illuminants = {P::LightingDaylight, P::LightingFluorescent};
    image.looks = {"Standard", "Portrait"};
    ImageProcessParam params;
    params.balanceType = ImageProcessParam::BalanceNone;
    params.lightingIndex = 6;
    auto s = BarsUpdate(image, params);
    EXPECT_FALSE(s.balance.enabled);
    EXPECT_EQ(s.balance.selection, 0);
    EXPECT_EQ(s.balance.items.at(0).text, "Preset");
    EXPECT_FALSE(s.lighting.enabled);
    EXPECT_EQ(s.lighting.items.at(0).text, "Daylight");
    EXPECT_FALSE(s.look.enabled);

    params.balanceType = ImageProcessParam::BalanceDaylight;
    params.lightingIndex = 2;
    params.lookName = "Portrait";
    s = BarsUpdate(image, params);
    EXPECT_TRUE(s.balance.enabled);
    EXPECT_TRUE(s.lighting.enabled);
    EXPECT_EQ(s.lighting.selection, 2);
    std::vector<bool> enabled;
    for (const auto& item : s.lighting.items) enabled.push_back(item.enabled);
    // The lighting list keeps all four entries and only marks those the image offers. Its two
    // illuminants, daylight and fluorescent, are entries 0 and 2, so the indexes stay the same
    // whatever the image supports.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(s.look.enabled);
    EXPECT_EQ(s.look.items.size(), 2u);
    // The look is found by its name: "Portrait" is the second of the image's looks, hence index 1.
    // The looks list, unlike the lighting list, has just the image's own entries.
    EXPECT_EQ(s.look.selection, 1);
    EXPECT_EQ(s.look.tooltip, "Portrait");
    // Without a main window the balance list is left empty.
    const auto none = ImageSettingsPresenter::Update(image, params, {}, nullptr);
    EXPECT_TRUE(none.balance.items.empty());
    // The command numbers are written out as literals, so a change in how a list index becomes a
    // command fails here.
    EXPECT_EQ(ImageSettingsPresenter::BalanceCommand(1), 32816);
    EXPECT_EQ(ImageSettingsPresenter::LightingCommand(3), 32790);
    EXPECT_EQ(ImageSettingsPresenter::LookCommand(2), 45002);
}

// Each row of the table gives a current mode, the modes the image offers, and what the two rows of
// the bar should then show. Labels and values are checked even for hidden rows: plain Advanced
// hides both rows but still fills row A with "Threshold:" and "40%".
TEST(ImageControlsBar, NoiseRowsByType) {
    struct Case {
        P::NoiseReductionMode type;
        std::vector<P::NoiseReductionMode> modes;
        std::string name, rowALabel, rowAValue, rowBLabel, rowBValue;
        bool rowA, rowB;
    };
    for (const Case& c :
         {Case{P::NoiseMoire,
               {P::NoiseBasic, P::NoiseAdvanced, P::NoiseMoire},
               "Advanced with Moire Reduction",
               "Threshold:",
               "40%",
               "",
               "0",
               true,
               false},
          Case{P::NoiseAdvanced,
               {P::NoiseBasic, P::NoiseAdvanced, P::NoiseMoire},
               "Advanced",
               "Threshold:",
               "40%",
               "",
               "0",
               false,
               false},
          Case{P::NoiseExpert, {P::NoiseBasic, P::NoiseExpert}, "Expert", "", "", "Strength:", "70%", false, true},
          Case{P::NoiseOff, {P::NoiseBasic}, "None", "", "", "Strength:", "", false, false},
          Case{P::NoiseAdvancedRadius,
               {P::NoiseBasic, P::NoiseAdvancedRadius, P::NoiseMoireRadius},
               "Advanced",
               "Strength:",
               "40%",
               "Radius:",
               "25",
               true,
               true}}) {
        SCOPED_TRACE(c.name);
        BarsImage image;
        image.noiseModes = c.modes;
        ImageProcessParam params;
        params.noiseReductionMode = c.type;
        // Three different numbers tell which param feeds which row. The 40 appears in row A,
        // whether its label reads "Threshold:" or "Strength:". The 25 appears in row B as a radius
        // without a percent sign, and the 70 in row B for Expert.
        params.noiseReductionStrength = 40;
        params.noiseReductionThreshold = 25;
        params.basicNoiseReductionStrength = 70;
        const auto noise = BarsUpdate(image, params).noise;
        EXPECT_EQ(noise.typeName, c.name);
        EXPECT_EQ(noise.rowAShown, c.rowA);
        EXPECT_EQ(noise.rowBShown, c.rowB);
        EXPECT_EQ(noise.rowALabel, c.rowALabel);
        EXPECT_EQ(noise.rowAValue, c.rowAValue);
        EXPECT_EQ(noise.rowBLabel, c.rowBLabel);
        EXPECT_EQ(noise.rowBValue, c.rowBValue);
    }
    // A number that names no mode has no name.
    EXPECT_EQ(ImageSettingsPresenter::NoiseTypeName(static_cast<P::NoiseReductionMode>(9)), "");
}

TEST(ImageControlsBar, SharpeningColourToneAndLensTexts) {
    BarsImage image;
    ImageProcessParam params;
    params.sharpenAmount = 0;
    params.sharpenRadius = 12;
    params.lightingIndex = 1;
    // The fine-tune values are signed but kept in unsigned 16-bit fields, so -12 is stored as
    // 65524 and has to be read back as signed to give "-12". The first index is the lighting
    // index, here 1, and the second picks red, green or blue.
    params.fineTuneBalance[1][0] = uint16_t(int16_t(-12));
    params.fineTuneBalance[1][2] = 30;
    // The levels are chosen for their rounding to one decimal: -1.25 is an exact tie and gives
    // "-1.2", and -0.04 must come out as "0.0" and not as "-0.0".
    params.levels[0] = -1.25f;
    params.levels[1] = -0.04f;
    params.levels[2] = 2.0f;
    params.lensOptimization = 60;
    auto t = BarsUpdate(image, params).texts;
    // An amount of 0 reads "OFF" and blanks the radius and threshold, even though the radius is
    // set to 12. Once the amount is 5, the same 12 shows as "1.2", since the radius is kept in
    // tenths.
    EXPECT_EQ(t.sharpenAmount, "OFF");
    EXPECT_EQ(t.sharpenRadius, "");
    EXPECT_EQ(t.sharpenThreshold, "");
    EXPECT_EQ(t.red, "-12");
    EXPECT_EQ(t.green, "0");
    EXPECT_EQ(t.blue, "30");
    EXPECT_EQ(t.shadow, "-1.2");
    EXPECT_EQ(t.midtone, "0.0");
    EXPECT_EQ(t.highlight, "2.0");
    EXPECT_EQ(t.lens, "60");
    params.sharpenAmount = 5;
    params.sharpenThreshold = 3;
    t = BarsUpdate(image, params).texts;
    EXPECT_EQ(t.sharpenAmount, "5");
    EXPECT_EQ(t.sharpenRadius, "1.2");
    EXPECT_EQ(t.sharpenThreshold, "3");
    // What the image cannot do stays empty.
    image.sharpen = image.colorBalance = image.tone = image.lens = false;
    t = BarsUpdate(image, params).texts;
    // The joined text is empty only if each of the four parts is, so one check covers them all.
    EXPECT_EQ(t.sharpenAmount + t.red + t.shadow + t.lens, "");
}

TEST(ImageControlsBar, CropItemsAndTheirSelection) {
    const std::vector<std::string> items = ImageSettingsPresenter::CropItems();
    // Nine entries make 0 to 8 the valid selections. The index 9 checked last is just past the end
    // and falls back to 0, the "Freeform" entry.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items.front(), "Freeform");
    EXPECT_EQ(items[2], "2 X 3 Landscape");
    EXPECT_EQ(items.back(), "Other...");
    EXPECT_EQ(ImageSettingsPresenter::CropSelection(8), 8);
    EXPECT_EQ(ImageSettingsPresenter::CropSelection(3), 3);
    EXPECT_EQ(ImageSettingsPresenter::CropSelection(0), 0);
    EXPECT_EQ(ImageSettingsPresenter::CropSelection(9), 0);
}

// Steps through no sound, one sound and three sounds on the same image, since the list and the
// buttons depend on the count.
TEST(ImageInfoBar, SoundsCameraLinesAndAnnotation) {
    BarsImage image;
    auto s = ImageInfoPresenter::Update(image);
    EXPECT_FALSE(s.soundsEnabled);
    EXPECT_EQ(s.playState, ImageInfoPresenter::kButtonIndeterminate);
    image.soundFiles = {NimbalCore::FilePathSpec("/photos/a.wav")};
    s = ImageInfoPresenter::Update(image);
    // A single sound gets no "All sounds" entry and is selected itself. With three, that entry is
    // added at the end and selected, which is index 3. The list shows file names without their
    // folders.
    EXPECT_EQ(s.sounds, std::vector<std::string>{"a.wav"});
    EXPECT_EQ(s.soundSelection, 0);
    EXPECT_TRUE(s.soundsEnabled);
    EXPECT_EQ(s.playState, ImageInfoPresenter::kButtonEnabled);
    EXPECT_EQ(s.stopState, ImageInfoPresenter::kButtonIndeterminate);
    image.soundFiles = {NimbalCore::FilePathSpec("/photos/a.wav"), NimbalCore::FilePathSpec("/photos/b.wav"),
                        NimbalCore::FilePathSpec("/photos/c.wav")};
    s = ImageInfoPresenter::Update(image);
    EXPECT_EQ(s.sounds, (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "All sounds"}));
    EXPECT_EQ(s.soundSelection, 3);

    EXPECT_EQ(ImageInfoPresenter::CameraLines("ISO 100\n1/250\nf/8\n"),
              (std::vector<std::string>{"ISO 100", "1/250", "f/8"}));
    // Only a line closed by a newline counts: without the last one, "f/8" is left out.
    EXPECT_EQ(ImageInfoPresenter::CameraLines("ISO 100\n1/250\nf/8"), (std::vector<std::string>{"ISO 100", "1/250"}));
    EXPECT_TRUE(ImageInfoPresenter::CameraLines("").empty());

    image.annotationText = "harbour at dawn";
    // A maximum length of 0 turns the annotation field off, but the text the image already has is
    // still shown.
    image.maxAnnotation = 0;
    s = ImageInfoPresenter::Update(image);
    EXPECT_EQ(s.annotation, "harbour at dawn");
    EXPECT_FALSE(s.annotationEnabled);

    // ShouldCommit works on the caller's string: an unchanged text needs no commit, while the text
    // of 600 characters does and is cut in place to kAnnotationLimit. The caller must therefore
    // store the string as it stands after the call.
    std::string same = "harbour", longer(600, 'x');
    EXPECT_FALSE(ImageInfoPresenter::ShouldCommit(same, "harbour"));
    EXPECT_TRUE(ImageInfoPresenter::ShouldCommit(longer, "harbour"));
    EXPECT_EQ(longer.size(), ImageInfoPresenter::kAnnotationLimit);
}

// A size below the minimum is raised to it, 100 to 225 for the width and 300 to 325 for the
// height, and a larger one, such as 400, passes unchanged.
TEST(ImageInfoBar, TheFloatingSizeStopsAtItsMinimum) {
    EXPECT_EQ(ImageInfoPresenter::LimitWidth(100), 225);
    EXPECT_EQ(ImageInfoPresenter::LimitHeight(300), 325);
    EXPECT_EQ(ImageInfoPresenter::LimitHeight(400), 400);
}

TEST(OutputHistogramBar, CurvesReachTheTopAboveOnePointFivePercent) {
    uint32_t counts[256] = {};
    counts[10] = 150; // 1.5 % of 10000
    counts[20] = 75;
    counts[30] = 400;
    // A graph 255 wide and 100 high puts bin 255 at x 255 and lets the tops be read as
    // percentages, counted from the upper edge: 0 is full height and 100 is an empty bin.
    const IntRect graph{0, 0, 255, 100};
    const auto points = OutputHistogramPresenter::Curve(counts, 400, 10000, graph);
    ASSERT_EQ(points.size(), 256u);
    // The scale is 1.5 % of the 10000 pixels, 150, and not the largest count of 400. A bin of 75
    // thus reaches half the height, top 50, and the bin of 400 is cut off at the top edge.
    EXPECT_EQ(OutputHistogramPresenter::CurveScale(400, 10000), 150u);
    EXPECT_EQ(points[10].top, 0);
    EXPECT_EQ(points[20].top, 50);
    EXPECT_EQ(points[30].top, 0);
    EXPECT_EQ(points[0].top, 100);
    EXPECT_EQ(points[255].x, 255);
    // Without pixels every bin is full height.
    EXPECT_EQ(OutputHistogramPresenter::Curve(counts, 400, 0, graph)[0].top, 0);
}

class OutputHistogramTest : public testing::Test {
protected:
    // The pool is a single instance shared by the whole process, so it is removed after each test
    // to keep one test's images from reaching the next.
    void TearDown() override { NimbalCore::ImagePool::DeleteInstance(); }
};

TEST_F(OutputHistogramTest, KeepsItsOwnRenderingUntilClearAndRecomputesOnAWorkingSpaceChange) {
    int repaints = 0;
    OutputHistogramPresenter bar([&] { ++repaints; });
    // The counter is static and other tests add to it, so the checks compare with its value at the
    // start and not with 0.
    const int deletedBefore = coretest::FakeImage::deleted;
    {
        auto* image = new BarsImage;
        image->FillPattern();
        ImageProcessParam params;
        auto rendering = std::make_unique<ImageRendering>(ImageRef(image), params);
        // A presenter built without a worker computes within the call, so true means that the
        // histogram is there at once.
        ASSERT_TRUE(bar.Update(rendering.get(), rendering->GetProcessParamPtr()));
        EXPECT_NE(bar.GetHistogram(), nullptr);
        EXPECT_FALSE(bar.IsLuminanceOnly());
        // The document's rendering and its image reference go.
    }
    // The count has not moved although the rendering is gone, so the bar's own reference is what
    // keeps the image alive.
    EXPECT_EQ(coretest::FakeImage::deleted, deletedBefore);
    const int computes = bar.GetComputeCount();
    NimbalCore::ColorEngine* engine = NimbalCore::ColorEngine::Instance(0, 1);
    const std::string before = engine->GetWorkingSpaceName();
    // The new name is chosen to differ from the current one, whichever that is, so that the call
    // is a real change.
    engine->SetWorkingSpaceName(before == "ORVEX sRGB Display" ? "ORVEX PROPHOTO RGB" : "ORVEX sRGB Display");
    // The recompute happens within the call that sets the name. The single repaint also shows that
    // the earlier Update did not ask for one itself.
    EXPECT_EQ(bar.GetComputeCount(), computes + 1);
    EXPECT_EQ(repaints, 1);
    // Clear lets the image go; a later notice does nothing.
    bar.Clear();
    EXPECT_EQ(bar.GetHistogram(), nullptr);
    EXPECT_EQ(coretest::FakeImage::deleted, deletedBefore + 1);
    // Serves two ends: it is the notice that the cleared bar must ignore, and it gives the shared
    // engine its old working space back for the tests that follow.
    engine->SetWorkingSpaceName(before);
    EXPECT_EQ(bar.GetComputeCount(), computes + 1);
    EXPECT_EQ(repaints, 1);
}

TEST_F(OutputHistogramTest, AGreyLookShowsTheLuminanceOnlyAndNullsDoNothing) {
    OutputHistogramPresenter bar;
    auto* image = new BarsImage;
    ImageProcessParam params;
    params.colorMode = ImageProcessParam::ColorModeGrayscale;
    ImageRendering rendering(ImageRef(image), params);
    // The nulls come before the first valid update, so HasRendering being false shows that a
    // refused call stored nothing, not even the half that was valid.
    EXPECT_FALSE(bar.Update(nullptr, &params));
    EXPECT_FALSE(bar.Update(&rendering, nullptr));
    EXPECT_FALSE(bar.HasRendering());
    ASSERT_TRUE(bar.Update(&rendering, &params));
    EXPECT_TRUE(bar.IsLuminanceOnly());
    // The mode is read anew at each update, so the same rendering goes back to full colour once
    // the params say so.
    params.colorMode = ImageProcessParam::ColorModeColor;
    ASSERT_TRUE(bar.Update(&rendering, &params));
    EXPECT_FALSE(bar.IsLuminanceOnly());
}

// The program's bar has a worker compute the histogram: the window's thread
// never waits on the image, whose file may sit on a source that stopped
// answering (here its render turn held by another thread). The bar shows
// the histogram of the last update when it comes, and nothing asked before
// the last update or a clear.
TEST_F(OutputHistogramTest, AWorkersHistogramComesWithoutAWaitAndOnlyTheLastAskedShows) {
    // The worker's thread adds to the queue while the test's thread empties it, so each access
    // takes this lock. Both are declared before the bar because locals are destroyed in reverse
    // order and the worker's posting function refers to them.
    std::mutex queueLock;
    std::vector<std::function<void()>> queue;
    const auto runQueue = [&] {
        std::vector<std::function<void()>> now;
        {
            // The tasks are swapped out under the lock and run after it is released. A task that
            // posted another one while the lock was held would block on it, as std::mutex cannot
            // be taken twice by one thread.
            std::lock_guard<std::mutex> guard(queueLock);
            now.swap(queue);
        }
        for (auto& task : now) task();
    };
    const auto queued = [&] {
        std::lock_guard<std::mutex> guard(queueLock);
        return queue.size();
    };
    int repaints = 0;
    // The posting function only stores the task. An answer therefore reaches the bar when the test
    // calls runQueue, which lets this thread play the window's thread and decide when answers
    // arrive.
    OutputHistogramPresenter bar([&] { ++repaints; }, std::make_unique<WindowWorker>(
                                                          [&](std::function<void()> task) {
                                                              std::lock_guard<std::mutex> guard(queueLock);
                                                              queue.push_back(std::move(task));
                                                          },
                                                          WindowWorker::Rendering()));
    auto* image = new BarsImage;
    image->FillPattern();
    ImageRendering rendering{ImageRef(image), ImageProcessParam()};
    // The rendering itself has default params, so a luminance-only result can come only from the
    // params handed to the second update.
    ImageProcessParam grey;
    grey.colorMode = ImageProcessParam::ColorModeGrayscale;

    // Another thread holds the image as a read of a held file would.
    std::mutex gate;
    // The gate must be closed before the holder starts, otherwise the holder could run straight
    // through and give up the render turn too early.
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        const NimbalCore::StCriticalSectionLock turn(image->RenderTurn());
        // Set only once the render turn is taken. Waiting for this flag before the update ensures
        // that the worker cannot reach the image first.
        holding = true;
        std::lock_guard<std::mutex> wait(gate);
    });
    ASSERT_TRUE(lumora::test::WaitUntil([&] { return holding.load(); }));
    // With a worker, false means that no histogram is there yet, not that the update was refused.
    EXPECT_FALSE(bar.Update(&rendering, rendering.GetProcessParamPtr())) << "the histogram was made at once";
    EXPECT_EQ(bar.GetHistogram(), nullptr);
    // A newer update replaces it; a grey look shows the luminance only.
    bar.Update(&rendering, &grey);
    // The gate has to open before the join, because the holder waits on it and the join would
    // never return.
    closed.unlock();
    holder.join();
    // The answers run on the window's queue as they come.
    ASSERT_TRUE(lumora::test::WaitUntil([&] {
        // The queue is emptied on each poll, because an answer changes the bar only when its task
        // runs here.
        runQueue();
        return bar.GetHistogram() != nullptr;
    }));
    EXPECT_GT(bar.GetHistogram()->GetPixelCount(), 0u);
    EXPECT_TRUE(bar.IsLuminanceOnly());
    // Two updates were asked but only one repaint came, so the answer to the first one was dropped
    // without a sign.
    EXPECT_EQ(repaints, 1);

    // A histogram that comes after a clear shows nothing.
    bar.Update(&rendering, rendering.GetProcessParamPtr());
    bar.Clear();
    // Waits until a task has really been posted before running it. Emptying the queue too early
    // would pass without showing that a late answer is ignored after Clear.
    ASSERT_TRUE(lumora::test::WaitUntil([&] { return queued() >= 1; }));
    runQueue();
    EXPECT_EQ(bar.GetHistogram(), nullptr);
    EXPECT_FALSE(bar.HasRendering());
    EXPECT_EQ(repaints, 1);
}

} // namespace
