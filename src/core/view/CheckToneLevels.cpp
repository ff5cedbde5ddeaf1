/*
 * Asks an image to judge three tone levels and turns a refusal into a localised sentence, by way
 * of a label number looked up from the refusal code.
 */
#include "CheckToneLevels.h"

#include "CameraSettingsStrings.h"
#include "Image.h"
#include "ImageRendering.h"

namespace NimbalCore {

namespace {

// The label that says why, for each refusal of the levels.
int LabelFor(int code) {
    using P = ImageProcessParam;
    using S = CameraSettingsStrings;
    switch (code) {
    case P::LevelsTooClose: return S::ValuesTooClose;
    case P::LevelsOutOfOrder: return S::LevelsOrder;
    case P::ShadowTooLow: return S::ShadowTooLow;
    case P::ShadowTooHigh: return S::ShadowTooHigh;
    case P::MidtoneTooLow: return S::MidtoneTooLow;
    case P::MidtoneTooHigh: return S::MidtoneTooHigh;
    case P::HighlightTooLow: return S::HighlightTooLow;
    case P::HighlightTooHigh: return S::HighlightTooHigh;
    // No label is known for the code; the caller tests for a negative value and then leaves the
    // message alone.
    default: return -1;
    }
}

} // namespace

bool CheckToneLevels(ImageRendering* rendering, float shadow, float midtone, float highlight, std::string& message) {
    Image* image = rendering ? rendering->GetImage()->Get() : nullptr;
    // Without a rendering or an image the levels count as refused, and the message is not touched.
    if (!image) return false;
    const int code = image->ValidateLevels(shadow, midtone, highlight);
    if (code == ImageProcessParam::Valid) return true;
    const int label = LabelFor(code);
    if (label >= 0) message = CameraSettingsStrings().GetString(label);
    return false;
}

} // namespace NimbalCore
