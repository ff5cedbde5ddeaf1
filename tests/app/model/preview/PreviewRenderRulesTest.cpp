// What the preview renders in its two qualities: the level, and which
// changes of the image's settings show in the picture.
#include "PreviewRenderRules.h"

#include <gtest/gtest.h>

using Rules = PreviewRenderRules;

TEST(PreviewRenderRules, BetterIsFullSizeFasterTheCoarsestLevelOffered) {
    using Levels = std::map<int, NimbalCore::NbRect>;
    // Better gives 1 even when level 4 is offered. Faster takes the largest key: 4 from {1, 2, 4},
    // 2 from {1, 2}. The rectangles stay empty because the keys alone decide these results.
    EXPECT_EQ(Rules::ChooseRenderScale(Rules::kBetter, Levels{{1, {}}, {4, {}}}), 1);
    EXPECT_EQ(Rules::ChooseRenderScale(Rules::kFaster, Levels{{1, {}}, {2, {}}, {4, {}}}), 4);
    EXPECT_EQ(Rules::ChooseRenderScale(Rules::kFaster, Levels{{1, {}}, {2, {}}}), 2);
    EXPECT_EQ(Rules::ChooseRenderScale(Rules::kFaster, Levels{{1, {}}}), 1);
    // An empty map still yields 1, so Faster has a usable scale when an image offers no levels.
    EXPECT_EQ(Rules::ChooseRenderScale(Rules::kFaster, Levels{}), 1);
}

TEST(PreviewRenderRules, SharpeningShowsOnlyInBetterAndTheCropInNeither) {
    // Each copy below changes one field of this default set, so a wrong answer points to that
    // field.
    const NimbalCore::ImageProcessParam before;
    NimbalCore::ImageProcessParam sharper = before;
    sharper.sharpenAmount = before.sharpenAmount + 5;
    NimbalCore::ImageProcessParam quieter = before;
    quieter.noiseReductionMode = NimbalCore::ImageProcessParam::NoiseAdvanced;
    NimbalCore::ImageProcessParam cropped = before;
    cropped.crop = NimbalCore::NbRect(2, 2, 101, 101);
    NimbalCore::ImageProcessParam brighter = before;
    brighter.exposureCompensation = before.exposureCompensation + 0.5f;
    // Faster renders without sharpening or noise reduction, so a change to either cannot alter its
    // picture and would cost a render for nothing.
    EXPECT_FALSE(Rules::NeedsRender(Rules::kFaster, before, sharper));
    EXPECT_FALSE(Rules::NeedsRender(Rules::kFaster, before, quieter));
    EXPECT_TRUE(Rules::NeedsRender(Rules::kBetter, before, sharper));
    EXPECT_TRUE(Rules::NeedsRender(Rules::kBetter, before, quieter));
    EXPECT_FALSE(Rules::NeedsRender(Rules::kBetter, before, cropped));
    EXPECT_TRUE(Rules::NeedsRender(Rules::kBetter, before, brighter));
    EXPECT_TRUE(Rules::NeedsRender(Rules::kFaster, before, brighter));
    // The input carries a raised sharpening amount, so the zero below shows that the amount is
    // cleared along with the mode.
    const NimbalCore::ImageProcessParam fast = Rules::FastParams(sharper);
    EXPECT_EQ(fast.sharpenMode, NimbalCore::ImageProcessParam::SharpenOff);
    EXPECT_EQ(fast.sharpenAmount, 0);
    EXPECT_EQ(fast.noiseReductionMode, NimbalCore::ImageProcessParam::NoiseOff);
    EXPECT_EQ(fast.noiseReductionStrength, 0);
}
