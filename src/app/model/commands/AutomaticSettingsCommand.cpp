/*
 * Copies settings that an image carries or can compute into its processing parameters. Run picks
 * the undo and redo texts by command id and passes ImageCommandRun a function that edits one
 * image's parameters. That function first checks that the image has the settings and answers
 * kFailure before touching the parameters if it does not. An id other than the three handled does
 * nothing.
 */
#include "AutomaticSettingsCommand.h"

#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageCommandRun.h"
#include "StringIds.h"

#include <algorithm>

namespace {

// The same condition greys the Auto Scene button in AutoAtCaptureStatesFor, so the two must stay
// in step.
bool OffersAutoScene(NimbalCore::Image& image) {
    using P = NimbalCore::ImageProcessParam;
    const std::vector<P::BalanceType> types = image.GetSupportedBalanceTypes();
    return std::find(types.begin(), types.end(), P::BalanceAuto) != types.end() || image.HasAutoParams();
}

} // namespace

void AutomaticSettingsCommand::Run(ImageCommandDocument& document, int id) {
    using Outcome = ImageCommandRun::Outcome;
    // An image without the settings asked for is counted as failed in a
    // contact sheet; a preview leaves it as it is.
    if (id == kCmdOriginalSettings) {
        ImageCommandRun::Run(document, IDS_UNDO_ORIGINAL_SETTINGS, IDS_REDO_ORIGINAL_SETTINGS,
                             [](NimbalCore::Image& image, NimbalCore::ImageProcessParam& p) {
                                 if (!image.HasAtCaptureParams()) return Outcome::kFailure;
                                 // The whole parameter set is replaced, so earlier edits held in p
                                 // are lost from the new state.
                                 p = image.GetAtCaptureParams();
                                 return Outcome::kApply;
                             });
    } else if (id == kCmdAutoScene) {
        ImageCommandRun::Run(document, IDS_UNDO_AUTO_SCENE, IDS_REDO_AUTO_SCENE,
                             [](NimbalCore::Image& image, NimbalCore::ImageProcessParam& p) {
                                 if (!OffersAutoScene(image)) return Outcome::kFailure;
                                 p = image.GetAutoParams();
                                 return Outcome::kApply;
                             });
    } else if (id == kCmdAutoExposure) {
        ImageCommandRun::Run(document, IDS_UNDO_EXPOSURE_COMPENSATION, IDS_REDO_EXPOSURE_COMPENSATION,
                             [](NimbalCore::Image& image, NimbalCore::ImageProcessParam& p) {
                                 if (!image.HasAutoParams()) return Outcome::kFailure;
                                 // Only the exposure compensation is taken over; the balance and
                                 // the other parameters stay as they were.
                                 p.exposureCompensation = image.GetAutoParams().exposureCompensation;
                                 return Outcome::kApply;
                             });
    }
}
