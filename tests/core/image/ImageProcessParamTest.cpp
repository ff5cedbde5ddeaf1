// Process parameters: defaults, bounded setters, group copies, the equality
// tests and what each ignores, click balance and the sharpening check.
#include "FakeColorServices.h"
#include "ImageProcessParam.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NimbalCore;
using coretest::ScopedFakeColor;

// Other tests here lean on these defaults: the group-copy test compares an untouched set with a
// fresh ImageProcessParam(), and the equality table changes one field of a default set at a time.
// A changed default therefore reaches further than this test.
TEST(ImageProcessParamTest, DefaultsAreTheDocumentedOnes) {
    const ImageProcessParam p;
    using P = ImageProcessParam;
    EXPECT_EQ(p.sharpenMode, P::SharpenOwn);
    EXPECT_EQ(p.sharpenAmount, 67);
    EXPECT_EQ(p.lensOptimization, -1);
    // Seven integer fields are folded into one sum expected to be 0. A failure shows only the
    // total, so look at the fields one by one to find which has moved.
    EXPECT_EQ(p.sharpenRadius + p.sharpenThreshold + p.noiseReductionStrength + p.noiseReductionThreshold +
                  p.basicNoiseReductionStrength + p.lightingIndex + p.whitePoint,
              0);
    EXPECT_EQ(p.noiseReductionMode, P::NoiseOff);
    EXPECT_EQ(p.lighting, P::LightingDaylight);
    EXPECT_EQ(p.colorMode, P::ColorModeColor);
    EXPECT_EQ(p.balanceType, P::BalanceDaylight);
    EXPECT_EQ(p.outputSpaceMode, P::OutputSpaceWorking);
    EXPECT_EQ(p.exposureCompensation, 0.0f);
    EXPECT_EQ(p.rotation, 0.0f);
    EXPECT_TRUE(p.lookName.empty() && p.workingSpaceName.empty() && p.balanceSource.empty());
    EXPECT_TRUE(p.crop.IsNull());
    EXPECT_FALSE(p.levelsEnabled);
    for (int t = 0; t < 7; ++t)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p.fineTuneBalance[t][c], 0);
}

// An out-of-range value is dropped, not clamped: with 42 stored, setting 101 leaves 42 rather than
// 100, and -1 leaves 42 rather than 0. Both ends, 0 and 100, are accepted.
TEST(ImageProcessParamTest, NoiseSettersKeepValuesWithinZeroToHundred) {
    struct Case {
        int value;
        int expected;
    } cases[] = {{101, 42}, {-1, 42}, {0, 0}, {100, 100}, {55, 55}};
    using Setter = void (ImageProcessParam::*)(int);
    using Member = int32_t ImageProcessParam::*;
    // Each setter is paired with the field it must write, so one loop covers all three and a
    // setter that wrote a neighbour's field would fail.
    const std::pair<Setter, Member> setters[] = {
        {&ImageProcessParam::SetNoiseReductionStrength, &ImageProcessParam::noiseReductionStrength},
        {&ImageProcessParam::SetNoiseReductionThreshold, &ImageProcessParam::noiseReductionThreshold},
        {&ImageProcessParam::SetBasicNoiseReductionStrength, &ImageProcessParam::basicNoiseReductionStrength}};
    for (const auto& [setter, member] : setters)
        for (const Case& c : cases) {
            ImageProcessParam p;
            // The starting 42 is neither the default nor a limit, so an ignored call can be told
            // apart from a reset to 0 and from clamping to 0 or 100.
            p.*member = 42;
            (p.*setter)(c.value);
            EXPECT_EQ(p.*member, c.expected) << c.value;
        }
    ImageProcessParam p;
    // The mode setter, unlike the three number setters, has no range check: a value outside the
    // named modes is stored as given.
    const auto unlisted = static_cast<ImageProcessParam::NoiseReductionMode>(-7);
    p.SetNoiseReductionMode(unlisted);
    EXPECT_EQ(p.noiseReductionMode, unlisted);
}

// The triple is stored in either case, but its middle value becomes the white point only when the
// outer two are 0. (0, 5000, 0) gives 5000, while (1, 5000, 0) leaves the white point at 0 and
// still fills clickBalance.
TEST(ImageProcessParamTest, ClickBalanceNamesTheWhitePointOnlyForZeroKZero) {
    ImageProcessParam p;
    p.SetClickBalance(0, 5000, 0);
    EXPECT_EQ(p.whitePoint, 5000);
    ImageProcessParam q;
    q.SetClickBalance(1, 5000, 0);
    EXPECT_EQ(q.whitePoint, 0);
    EXPECT_EQ(q.clickBalance[0], 1);
    EXPECT_EQ(q.clickBalance[1], 5000);
}

TEST(ImageProcessParamTest, CustomBalanceBecomesClickBalance) {
    ImageProcessParam p;
    p.balanceType = ImageProcessParam::BalanceCustom;
    p.customBalance[1] = 4800;
    // The conversion works on the set passed in and moves the triple: custom (0, 4800, 0) becomes
    // the click balance, the custom values go to 0, and the white point follows by the same
    // zero-value-zero rule as in SetClickBalance.
    EXPECT_TRUE(ImageProcessParam::ConvertCustomBalanceToClickBalance(p));
    EXPECT_EQ(p.balanceType, ImageProcessParam::BalanceClick);
    EXPECT_EQ(p.clickBalance[1], 4800);
    EXPECT_EQ(p.whitePoint, 4800);
    EXPECT_EQ(p.customBalance[0] + p.customBalance[1] + p.customBalance[2], 0);

    ImageProcessParam q;
    q.balanceType = ImageProcessParam::BalanceAuto;
    q.customBalance[1] = 4800;
    const ImageProcessParam before = q;
    EXPECT_FALSE(ImageProcessParam::ConvertCustomBalanceToClickBalance(q));
    EXPECT_TRUE(q == before);
    // Checked on its own, so the result does not depend on whether == looks at customBalance at
    // all.
    EXPECT_EQ(q.customBalance[1], 4800);
}

TEST(ImageProcessParamTest, CopyGroupsCopiesOnlyTheNamedGroups) {
    ScopedFakeColor color;
    ImageProcessParam source;
    // Where the defaults test pins a field, the value given here differs from it, so a field that
    // was copied can be told from one left alone.
    source.crop = NbRect(1, 2, 3, 4);
    source.rotation = 90;
    source.exposureCompensation = 1.5f;
    source.levels[1] = 0.5f;
    source.referenceLevels[2] = 0.9f;
    source.levelsEnabled = true;
    source.lighting = ImageProcessParam::LightingFluorescent;
    source.lightingIndex = 2;
    source.fineTuneBalance[6][2] = 9;
    source.balanceSource = "SN1";
    source.noiseReductionStrength = 30;
    source.sharpenAmount = 5;
    source.lensOptimization = 3;
    source.workingSpaceName = "WS";
    source.outputSpaceMode = ImageProcessParam::OutputSpaceDefault;

    ImageProcessParam nothing;
    // Numbers that name no group are passed over without an error, be they beyond the range (11,
    // -1) or gaps within it (8, 9).
    nothing.CopyGroups(source, {8, 9, 11, -1});
    EXPECT_TRUE(nothing == ImageProcessParam());

    ImageProcessParam all;
    all.CopyGroups(source, {0, 1, 2, 3, 4, 5, 6, 7, 10});
    EXPECT_EQ(all.crop, source.crop);
    EXPECT_EQ(all.rotation, 90);
    EXPECT_EQ(all.exposureCompensation, 1.5f);
    EXPECT_EQ(all.levels[1], 0.5f);
    EXPECT_EQ(all.referenceLevels[2], 0.9f);
    EXPECT_TRUE(all.levelsEnabled);
    EXPECT_EQ(all.lighting, ImageProcessParam::LightingFluorescent);
    // The source's lighting index is 2, yet triple 6 arrives as well: the whole fine-tune table is
    // copied, not just the triple in use.
    EXPECT_EQ(all.fineTuneBalance[6][2], 9);
    EXPECT_EQ(all.balanceSource, "SN1");
    EXPECT_EQ(all.noiseReductionStrength, 30);
    EXPECT_EQ(all.sharpenAmount, 5);
    EXPECT_EQ(all.lensOptimization, 3);
    // Belong to no group: only a whole copy carries them.
    EXPECT_EQ(all.workingSpaceName, "");
    EXPECT_EQ(all.outputSpaceMode, ImageProcessParam::OutputSpaceWorking);
}

TEST(ImageProcessParamTest, CopyingTheLookRecomputesTheColourMode) {
    ScopedFakeColor color;
    using P = ImageProcessParam;
    struct Case {
        const char* look;
        P::ImageColorMode sourceMode;
        P::ImageColorMode expected;
    } cases[] = {{"PRODUCT GRAY", P::ColorModeLinear, P::ColorModeGrayscale},
                 {"X B&W", P::ColorModeColor, P::ColorModeGrayscale},
                 {"PRODUCT", P::ColorModeGrayscale, P::ColorModeColor},
                 {"PRODUCT", P::ColorModeLinear, P::ColorModeColor},
                 {"product gray", P::ColorModeGrayscale, P::ColorModeColor},
                 {"PRODUCT GRA", P::ColorModeGrayscale, P::ColorModeColor}};
    // The target's mode comes from the look's name and the source's mode is not carried over, so
    // even Linear turns into Color or Grayscale. The match is exact about case and spelling:
    // "product gray" and "PRODUCT GRA" both count as colour looks.
    for (const Case& c : cases) {
        ImageProcessParam source;
        source.lookName = c.look;
        source.colorMode = c.sourceMode;
        ImageProcessParam target;
        target.CopyGroups(source, {5});
        EXPECT_EQ(target.colorMode, c.expected) << c.look;
        EXPECT_EQ(target.lookName, c.look);
    }
}

TEST(ImageProcessParamTest, EachEqualityTestIgnoresWhatItShould) {
    using Change = std::function<void(ImageProcessParam&)>;
    enum { Full, ExCrop, ExCropNames, ExSharpNoise, ExSharpNoiseSpace };
    struct Case {
        const char* what;
        Change change;
        bool equal[5]; // under each test, in the order above
    } cases[] = {
        {"reference levels", [](ImageProcessParam& p) { p.referenceLevels[0] = 1; }, {1, 1, 1, 1, 1}},
        {"other fine-tune triple", [](ImageProcessParam& p) { p.fineTuneBalance[5][0] = 1; }, {1, 1, 1, 1, 1}},
        {"current fine-tune triple", [](ImageProcessParam& p) { p.fineTuneBalance[0][0] = 1; }, {0, 0, 0, 0, 0}},
        {"crop", [](ImageProcessParam& p) { p.crop.right = 5; }, {0, 1, 1, 1, 0}},
        {"balance source", [](ImageProcessParam& p) { p.balanceSource = "x"; }, {0, 0, 1, 0, 0}},
        {"output space mode",
         [](ImageProcessParam& p) { p.outputSpaceMode = ImageProcessParam::OutputSpaceDefault; },
         {0, 0, 1, 0, 1}},
        {"working space", [](ImageProcessParam& p) { p.workingSpaceName = "x"; }, {0, 0, 1, 1, 1}},
        {"sharpening", [](ImageProcessParam& p) { p.sharpenRadius = 3; }, {0, 0, 0, 1, 1}},
        {"noise", [](ImageProcessParam& p) { p.noiseReductionThreshold = 3; }, {0, 0, 0, 1, 1}},
        {"exposure", [](ImageProcessParam& p) { p.exposureCompensation = 0.5f; }, {0, 0, 0, 0, 0}},
        {"levels", [](ImageProcessParam& p) { p.levels[2] = 1; }, {0, 0, 0, 0, 0}},
        {"lens", [](ImageProcessParam& p) { p.lensOptimization = 2; }, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Both sets start with lighting index 0, which makes triple 0 the current one. That is why
        // a change in triple 0 is seen by all five tests and one in triple 5 by none.
        ImageProcessParam a, b;
        c.change(b);
        // The position in this array is the only link to the columns of equal[], so keep both in
        // the same order. The last test is not simply a looser form of the one before it: it
        // ignores the output space mode but does see the crop.
        const bool got[5] = {a == b, a.EqualsExceptCrop(b), a.EqualsExceptCropAndNames(b),
                             a.EqualsExceptSharpenAndNoise(b), a.EqualsExceptSharpenNoiseAndSpace(b)};
        for (int t = 0; t < 5; ++t) EXPECT_EQ(got[t], c.equal[t]) << c.what << " under test " << t;
    }
}

TEST(ImageProcessParamTest, AnIndexOutsideTheSevenTriplesComparesNoTriple) {
    // Valid indices are 0 to 6. Besides the nearest misses, -1 and 7, the list has values so large
    // that using them to address the table would reach far outside it.
    for (int index : {-1, 7, 1000000, -2147483647}) {
        ImageProcessParam a, b;
        // Both sets get the same index, so the index itself cannot make them differ.
        a.lightingIndex = b.lightingIndex = index;
        // The first and the last triple both differ, so an index clamped to either end of the
        // table would make the sets unequal and fail the test.
        b.fineTuneBalance[0][0] = 3;
        b.fineTuneBalance[6][2] = 3;
        EXPECT_TRUE(a == b) << index;
        EXPECT_TRUE(a.EqualsExceptCrop(b)) << index;
    }
}

// The three values are judged together, with ranges 0 to 20, 0 to 100 and 0 to 255, limits
// included. One bad value replaces the whole triple: {-1, 5, 5} becomes {3, 10, 2}, not {3, 5, 5}.
TEST(ImageProcessParamTest, SharpenSettingsOutsideTheirRangesTakeTheDefaults) {
    const int32_t defaults[3] = {3, 10, 2};
    struct Case {
        int32_t in[3];
        bool kept;
    } cases[] = {{{0, 0, 0}, true},    {{20, 100, 255}, true}, {{21, 0, 0}, false},
                 {{0, 101, 0}, false}, {{0, 0, 256}, false},   {{-1, 5, 5}, false}};
    for (const Case& c : cases) {
        // The check writes into the array it is given, so it works on a copy and c.in stays
        // available as the expected result.
        int32_t t[3] = {c.in[0], c.in[1], c.in[2]};
        ImageProcessParam::CheckSharpenSettings(t, defaults);
        const int32_t* expected = c.kept ? c.in : defaults;
        EXPECT_EQ(t[0], expected[0]);
        EXPECT_EQ(t[1], expected[1]);
        EXPECT_EQ(t[2], expected[2]);
    }
}

TEST(ImageProcessParamTest, LevelsAreKeptToOneDecimal) {
    EXPECT_FLOAT_EQ(ImageProcessParam::RoundLevel(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(ImageProcessParam::RoundLevel(0.44f), 0.4f);
    EXPECT_FLOAT_EQ(ImageProcessParam::RoundLevel(0.46f), 0.5f);
    // Negative values round to the nearest tenth too: adding a half and cutting off would turn
    // -4.4 tenths into -3, giving -0.3. The next case shows that the result is not held to 1.0.
    EXPECT_FLOAT_EQ(ImageProcessParam::RoundLevel(-0.44f), -0.4f);
    EXPECT_FLOAT_EQ(ImageProcessParam::RoundLevel(2.96f), 3.0f);
}
