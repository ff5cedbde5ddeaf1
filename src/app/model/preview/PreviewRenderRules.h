#pragma once
// When and how the preview renders its picture in its two qualities.
// Better renders the whole image at full resolution with every setting;
// Faster the coarsest level the image offers, without sharpening and noise
// reduction (for the screen only: the image keeps its settings). The picture
// always holds the whole image, the crop being drawn as a frame.
#include "ImageProcessParam.h"
#include "NbRect.h"

#include <map>

class PreviewRenderRules {
public:
    static constexpr int kFaster = 0;
    static constexpr int kBetter = 1;

    // The picture's level: 1 for Better; for Faster the largest of the levels
    // 2 and 4 that the image offers, else 1.
    static int ChooseRenderScale(int quality, const std::map<int, NimbalCore::NbRect>& resolutions);
    // Whether a change of the image's settings from before to after shows in
    // the picture of that quality.
    static bool NeedsRender(int quality, const NimbalCore::ImageProcessParam& before,
                            const NimbalCore::ImageProcessParam& after);
    // The settings a Faster picture is rendered with.
    static NimbalCore::ImageProcessParam FastParams(const NimbalCore::ImageProcessParam& params);
};
