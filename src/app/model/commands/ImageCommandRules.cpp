/*
 * Works out whether a menu item or tool is enabled and checked. Update passes the adjustment ids
 * on first, then settles the tools, the selection items and the tag items itself, and leaves the
 * rest to ImageRule, which asks the focused image and its parameters. An empty optional leaves the
 * item as it is, whereas a default state greys and unchecks it, so the two must not be swapped.
 * HasImageRule repeats the ids of ImageRule's switch; a new case there belongs in both.
 */
#include "ImageCommandRules.h"

#include "AdjustmentCommands.h"
#include "BalanceUIState.h"
#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageRendering.h"

#include <algorithm>
#include <iterator>

namespace {

using P = NimbalCore::ImageProcessParam;

// T is deduced from both arguments, so the value must have exactly the list's element type.
template <typename T> bool Contains(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The rules that ask the focused image and its parameters.
std::optional<ImageCommandState> ImageRule(int id, bool sheet, NimbalCore::Image& image,
                                           const NimbalCore::ImageProcessParam& p, int tool) {
    // Disabled and unchecked from the start; the early returns below rely on it.
    ImageCommandState state;
    switch (id) {
    case kCmdOriginalSettings: state.enable = image.HasAtCaptureParams(); return state;
    case kCmdAutoScene:
        // Either ability is enough here, while automatic exposure below needs the automatic
        // parameters themselves.
        state.enable = Contains(image.GetSupportedBalanceTypes(), P::BalanceAuto) || image.HasAutoParams();
        return state;
    case kCmdAutoExposure: state.enable = image.HasAutoParams(); return state;
    case kCmdBalancePreset: GetPresetBalanceUIState(&p, state.enable, state.check); return state;
    case kCmdBalanceCustom: GetCustomBalanceUIState(&p, state.enable, state.check); return state;
    case kCmdBalanceAuto: GetAutoBalanceUIState(&p, state.enable, state.check); return state;
    case kCmdBalanceClick: GetClickBalanceUIState(&p, state.enable, state.check); return state;
    case kCmdLightingDaylight:
    case kCmdLightingTungsten:
    case kCmdLightingFluorescent:
    case kCmdLightingFlash: {
        // The check follows the light the balance refers to, not the light
        // chosen last.
        const P::Lighting k = id == kCmdLightingTungsten      ? P::LightingTungsten
                              : id == kCmdLightingFluorescent ? P::LightingFluorescent
                              : id == kCmdLightingFlash       ? P::LightingFlash
                                                              : P::LightingDaylight;
        // lightingIndex holds a triple index, not a Lighting value, so lights are converted before
        // they are compared. With no light set, all four items stay grey and unchecked.
        if (p.lightingIndex == P::TripleIndexOf(P::LightingNone)) return state;
        state.check = p.lightingIndex == P::TripleIndexOf(k);
        // The light in force stays enabled even if the image does not list it. With tungsten in
        // force and only daylight supported, tungsten is checked and enabled, daylight is enabled,
        // and flash is grey.
        state.enable = state.check || Contains(image.GetSupportedIlluminants(), k);
        return state;
    }
    case kCmdNoiseOff:
    case kCmdNoiseLow:
    case kCmdNoiseMedium:
    case kCmdNoiseMoire: {
        const std::vector<P::NoiseReductionMode> types = image.GetNoiseReductionModes();
        // An image without noise modes greys all the noise items and checks none, whatever mode
        // its parameters hold.
        if (types.empty()) return state;
        const P::NoiseReductionMode mode = p.noiseReductionMode;
        if (id == kCmdNoiseLow) {
            // On a sheet the low item stands for two modes, NoiseBasic and NoiseBasicRadius. In a
            // preview it answers for NoiseBasic alone, so NoiseBasicRadius leaves it unchecked.
            state.enable = Contains(types, P::NoiseBasic) || (sheet && Contains(types, P::NoiseBasicRadius));
            state.check = mode == P::NoiseBasic || (sheet && mode == P::NoiseBasicRadius);
        } else {
            const P::NoiseReductionMode own = id == kCmdNoiseOff      ? P::NoiseOff
                                              : id == kCmdNoiseMedium ? P::NoiseAdvanced
                                                                      : P::NoiseMoire;
            state.enable = Contains(types, own);
            // The check does not depend on enable: a mode in force that the image does not list
            // shows as checked but grey.
            state.check = mode == own;
        }
        return state;
    }
    case kCmdClickBalanceTool:
        state.enable = image.CanClickBalance();
        state.check = tool == kCmdClickBalanceTool;
        return state;
    default: return std::nullopt;
    }
}

// Used when there is no focused image and ImageRule therefore cannot be called. It tells an item
// to grey out from an id that has no rule.
bool HasImageRule(int id) {
    static const int ids[] = {kCmdOriginalSettings, kCmdAutoScene,           kCmdAutoExposure,  kCmdBalancePreset,
                              kCmdBalanceCustom,    kCmdBalanceAuto,         kCmdBalanceClick,  kCmdLightingDaylight,
                              kCmdLightingTungsten, kCmdLightingFluorescent, kCmdLightingFlash, kCmdNoiseOff,
                              kCmdNoiseLow,         kCmdNoiseMedium,         kCmdNoiseMoire,    kCmdClickBalanceTool};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

} // namespace

std::optional<ImageCommandState> ImageCommandRules::Update(ImageCommandDocument& document, int id) {
    // The moiré item's state is the noise items' rule below.
    if (id != kCmdNoiseMoire && AdjustmentCommands::Handles(id)) return AdjustmentCommands::Update(document, id);
    const bool sheet = document.CommandKind() == ImageCommandDocument::Kind::kSheet;
    switch (id) {
    case kCmdCropTool:
    case kCmdCloseUpTool:
    case kCmdHandTool:
    case kCmdSelectTool:
        if (!document.HasMainWindow()) return std::nullopt;
        // The tool items behave as a radio group: only the one whose id is the current tool is
        // checked.
        return ImageCommandState{true, document.CurrentTool() == id};
    case kCmdRotateCw:
    case kCmdRotateCcw:
    case kCmdIptc:
    case kCmdReviewSelection:
        // In a preview these items are left as they are; on a sheet they need at least one
        // selected image.
        if (!sheet) return std::nullopt;
        return ImageCommandState{!document.GetSelectedImages().empty(), false};
    case kCmdTag:
    case kCmdUntag: {
        // A selection can mix tagged and untagged images, so on a sheet neither item is checked.
        if (sheet) return ImageCommandState{!document.GetSelectedImages().empty(), false};
        NimbalCore::ImageRendering* rendering = nullptr;
        if (!document.GetFocusedImage(&rendering) || !rendering || !*rendering->GetImage())
            return ImageCommandState{true, false};
        const bool tagged = (*rendering->GetImage())->IsTagged();
        // In a preview with an image exactly one of the two is checked: Tag for a tagged image,
        // Untag otherwise.
        return ImageCommandState{true, id == kCmdTag ? tagged : !tagged};
    }
    default: break;
    }
    const bool balanceItem =
        id == kCmdBalancePreset || id == kCmdBalanceCustom || id == kCmdBalanceAuto || id == kCmdBalanceClick;
    // Comes before the focused image is asked, so without a main window a sheet greys its balance
    // items even when an image has the focus.
    if (sheet && balanceItem && !document.HasMainWindow()) return ImageCommandState{};
    NimbalCore::ImageRendering* rendering = nullptr;
    if (!document.GetFocusedImage(&rendering) || !rendering) {
        // Without a focused image a sheet greys its items out.
        if (!sheet || !HasImageRule(id)) return std::nullopt;
        return ImageCommandState{};
    }
    // A counted reference keeps the image while it is asked.
    const NimbalCore::ImageRef image = *rendering->GetImage();
    NimbalCore::ImageProcessParam* params = rendering->GetProcessParamPtr();
    if (!image || !params) return std::nullopt;
    // Without a main window the tool is 0, which matches no command id, so the click balance tool
    // is unchecked but can still be enabled.
    return ImageRule(id, sheet, *image, *params, document.HasMainWindow() ? document.CurrentTool() : 0);
}
