/*
 * Holds what sets the two qualities apart, as functions without state. They have to agree with
 * each other: the settings FastParams switches off are the ones NeedsRender ignores for a Faster
 * picture.
 */
#include "PreviewRenderRules.h"

int PreviewRenderRules::ChooseRenderScale(int quality, const std::map<int, NimbalCore::NbRect>& resolutions) {
    if (quality == kBetter) return 1;
    // Stays 1 when no usable level is offered: levels 1, 2, 4 and 8 give 4, but 1 and 8 give 1.
    int scale = 1;
    // The picture can hold the levels 1, 2 and 4.
    for (const auto& [level, rect] : resolutions)
        if ((level == 2 || level == 4) && level > scale) scale = level;
    return scale;
}

bool PreviewRenderRules::NeedsRender(int quality, const NimbalCore::ImageProcessParam& before,
                                     const NimbalCore::ImageProcessParam& after) {
    if (quality == kBetter) return !before.EqualsExceptCrop(after);
    // A Faster picture has neither sharpening nor noise reduction.
    return !before.EqualsExceptSharpenAndNoise(after);
}

NimbalCore::ImageProcessParam PreviewRenderRules::FastParams(const NimbalCore::ImageProcessParam& params) {
    NimbalCore::ImageProcessParam fast = params;
    fast.sharpenMode = NimbalCore::ImageProcessParam::SharpenOff;
    fast.sharpenAmount = 0;
    fast.noiseReductionMode = NimbalCore::ImageProcessParam::NoiseOff;
    fast.noiseReductionStrength = 0;
    return fast;
}
