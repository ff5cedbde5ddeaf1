/*
 * Sets the enabled and checked state of the image context menu's items from the focused image, its
 * rendering's parameters and the main frame's state. PrepareImageContextMenu checks its inputs,
 * holds the image, takes one copy of the parameters and hands these to a helper for each group of
 * items. What an image can do decides what is enabled, while the current parameters mostly decide
 * what is checked. The two are set separately, so a disabled item can still carry a check mark.
 */
#include "ImageContextMenu.h"

#include "AdjustmentCommands.h"
#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageRef.h"
#include "LocalizedText.h"
#include "LookMenu.h"
#include "MenuCommandIds.h"
#include "SendToMenuItem.h"
#include "StringIds.h"

#include <algorithm>

namespace {

using NimbalCore::Image;
using NimbalCore::ImageProcessParam;

enum Command : int {
    kExposureCompensation = AdjustmentCommands::kExposureCompensation,
    kAutoExposure = kCmdAutoExposure,
    kExposureAndTone = AdjustmentCommands::kExposureAndTone,
    kBalancePreset = kCmdBalancePreset,
    kBalanceClick = kCmdBalanceClick,
    kBalanceCustom = kCmdBalanceCustom,
    kBalanceAuto = kCmdBalanceAuto,
    kWhitePoint = AdjustmentCommands::kWhitePoint,
    kDaylight = kCmdLightingDaylight,
    kTungsten = kCmdLightingTungsten,
    kFluorescent = kCmdLightingFluorescent,
    kFlash = kCmdLightingFlash,
    kColorBalance = AdjustmentCommands::kColorBalance,
    kLensOptimization = AdjustmentCommands::kLensOptimization,
    kNoiseReduction = AdjustmentCommands::kNoiseReduction,
    kSharpening = AdjustmentCommands::kSharpening,
    kOriginalSettings = kCmdOriginalSettings,
    kAutoSceneBalance = kCmdAutoScene,
    kPasteSettings = kCmdPasteSettings,
    kPasteSpecial = kCmdPasteSpecial,
};
constexpr int kIlluminantCount = 4;
// Paired by index with kIlluminants below: SetLighting reads both arrays at the same position, so
// an entry added or moved in one needs the same in the other.
constexpr int kIlluminantCommands[kIlluminantCount] = {kDaylight, kTungsten, kFluorescent, kFlash};
constexpr ImageProcessParam::Lighting kIlluminants[kIlluminantCount] = {
    ImageProcessParam::LightingDaylight, ImageProcessParam::LightingTungsten, ImageProcessParam::LightingFluorescent,
    ImageProcessParam::LightingFlash};

// Three zeros count as no value for that balance, which disables its menu item in SetBalance.
bool AnyNonZero(const uint16_t (&triple)[3]) { return triple[0] || triple[1] || triple[2]; }

template <typename T> bool Contains(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void SetTools(MenuSeam& menu, Image& image, MainFrameState& frame) {
    // Read before the loop, as this call may change the frame's current tool; the check marks then
    // show the corrected one.
    const int current = frame.NormalizedTool();
    for (int tool : {MainFrameState::kToolSelect, MainFrameState::kToolCrop, MainFrameState::kToolCloseUp,
                     MainFrameState::kToolScrollingHand, MainFrameState::kToolClickBalance}) {
        // Click balance is the one tool that depends on the image; the other four are enabled for
        // every image.
        menu.Enable(tool, tool != MainFrameState::kToolClickBalance || image.CanClickBalance());
        menu.Check(tool, tool == current);
    }
}

void SetBalance(MenuSeam& menu, Image& image, const ImageProcessParam& params) {
    const ImageProcessParam::BalanceType type = params.balanceType;
    // The range tests here and at the preset's check mark rely on the order of BalanceType: the
    // presets from Daylight come before Custom, and Click closes the range. A type outside it
    // disables all four balance items.
    const bool known = type >= ImageProcessParam::BalanceDaylight && type <= ImageProcessParam::BalanceClick;
    const bool clickable = image.CanClickBalance() && known;
    menu.Enable(kBalancePreset, clickable);
    // Being able to click balance is not enough: this item, like Custom and Auto, also needs a
    // nonzero triple of its own.
    menu.Enable(kBalanceClick, clickable && AnyNonZero(params.clickBalance));
    menu.Enable(kBalanceCustom, clickable && AnyNonZero(params.customBalance));
    menu.Enable(kBalanceAuto, clickable && AnyNonZero(params.autoBalance));
    // One item stands for all the presets, so any type from Daylight up to but not including
    // Custom checks it.
    menu.Check(kBalancePreset, type >= ImageProcessParam::BalanceDaylight && type < ImageProcessParam::BalanceCustom);
    menu.Check(kBalanceCustom, type == ImageProcessParam::BalanceCustom);
    menu.Check(kBalanceAuto, type == ImageProcessParam::BalanceAuto);
    menu.Check(kBalanceClick, type == ImageProcessParam::BalanceClick);
}

void SetLighting(MenuSeam& menu, Image& image, const ImageProcessParam& params) {
    const std::vector<ImageProcessParam::Lighting> supported = image.GetSupportedIlluminants();
    // A single supported illuminant leaves nothing to choose, so all four items are disabled. With
    // Daylight and Flash supported, those two are enabled and the others are not, provided the
    // current lighting is no later than Flash in the enum.
    const bool choice = supported.size() > 1 && params.lighting <= ImageProcessParam::LightingFlash;
    for (int i = 0; i < kIlluminantCount; ++i) {
        menu.Enable(kIlluminantCommands[i], choice && Contains(supported, kIlluminants[i]));
        menu.Check(kIlluminantCommands[i], params.lighting == kIlluminants[i]);
    }
}

void SetCropRatios(MenuSeam& menu, const MainFrameState& frame) {
    // Follows the keys held while the menu is prepared: Ctrl with Square stored checks Freeform.
    // Shift with Freeform stored gives mode 9, which the loop doesn't reach, so no ratio is
    // checked.
    const int effective = frame.crop.GetEffectiveCropMode();
    for (int mode = CropGeometry::kFreeform; mode <= CropGeometry::kCustom; ++mode) {
        // The commands run in mode order, so mode 4 is 33110 + 4 = 33114.
        const int command = CropGeometry::kFirstCropCommand + mode;
        menu.Enable(command, true);
        menu.Check(command, mode == effective);
    }
    // Set on each preparation, as the custom ratio in the label can change between two showings.
    menu.SetLabel(CropGeometry::kFirstCropCommand + CropGeometry::kCustom,
                  frame.crop.GetCustomCropLabel(IDS_CROP_OTHER_MENU));
}

} // namespace

void PrepareImageContextMenu(MenuSeam* menu, NimbalCore::ImageRendering* focused, MainFrameState& frame) {
    if (!menu || !focused) return;
    // Held for the whole preparation: the image may not go while its
    // capabilities are asked.
    const NimbalCore::ImageRef image = *focused->GetImage();
    if (!image) return;
    // The parameters come from the rendering, not from the image, and the copy gives the helpers
    // below one and the same state.
    const ImageProcessParam params = focused->GetProcessParam();

    SetTools(*menu, *image, frame);
    menu->Enable(kExposureCompensation, image->CanAdjustExposure());
    menu->Enable(kAutoExposure, image->HasAutoParams());
    menu->Enable(kExposureAndTone, image->CanAdjustTone());
    SetBalance(*menu, *image, params);
    // Two conditions: the image must allow a white point at all, and also under the balance type
    // now in use.
    menu->Enable(kWhitePoint,
                 image->CanAdjustWhitePoint() && image->CanAdjustWhitePointForBalanceType(params.balanceType));
    SetLighting(*menu, *image, params);
    menu->Enable(kColorBalance, image->CanAdjustColorBalance());
    menu->Enable(kLensOptimization, image->CanOptimizeLens());
    // An image that lists no noise reduction modes has nothing to offer, so the item is disabled.
    menu->Enable(kNoiseReduction, !image->GetNoiseReductionModes().empty());
    menu->Enable(kSharpening, image->CanSharpen());
    menu->Enable(kOriginalSettings, image->HasAtCaptureParams());
    // Either is enough: Auto among the supported balance types, or automatic parameters held by
    // the image.
    menu->Enable(kAutoSceneBalance,
                 Contains(image->GetSupportedBalanceTypes(), ImageProcessParam::BalanceAuto) || image->HasAutoParams());
    // Both paste items depend on the frame's copied settings alone, not on what this image
    // supports.
    menu->Enable(kPasteSettings, frame.settingsCopied != 0);
    menu->Enable(kPasteSpecial, frame.settingsCopied != 0);
    UpdateSendToMenuItem(*menu);
    SetCropRatios(*menu, frame);
    // Takes the rendering instead of the image, unlike the helpers above.
    LookMenu::Prepare(*menu, focused);
}
