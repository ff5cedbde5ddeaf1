/*
 * Runs the image adjustment commands as dialogs on the focused image and tells which of their
 * items can be used. Run picks the function for an id; it reads the limits and present values from
 * the image and its rendering, builds a presenter and hands it to the installed AdjustmentDialogs.
 * Apart from the moire threshold, a presenter works on the document through a DocumentAdjustTarget
 * while an undo step is open, so Cancel can put the images back. Update answers separately from
 * the image's abilities, and Run does not consult it.
 */
#include "AdjustmentCommands.h"

#include "AdjustmentDialogs.h"
#include "ColorBalancePresenter.h"
#include "DialogActiveScope.h"
#include "DocumentAdjustTarget.h"
#include "ExposureCompPresenter.h"
#include "ExposureTonePresenter.h"
#include "Image.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"
#include "LensOptimizationPresenter.h"
#include "MoireThresholdPresenter.h"
#include "NoiseReductionPresenter.h"
#include "NoiseThresholdPresenter.h"
#include "ScopeGuard.h"
#include "SharpenPresenter.h"
#include "StringIds.h"
#include "WhitePointPresenter.h"

#include <algorithm>
#include <cmath>
#include <functional>

using NimbalCore::Image;
using NimbalCore::ImageProcessParam;
using NimbalCore::ImageRendering;

namespace {

// Not owned: whoever calls SetCurrent keeps the object alive while commands may run. While it is
// null, Run accepts its commands and shows nothing.
AdjustmentDialogs* currentDialogs = nullptr;

// Keeps the sheet's selection still for a whole dialog run.
class SelectionHold {
public:
    // With hold false the object does nothing at either end, so Run can declare it for every
    // command. Otherwise the destructor releases the selection on each way out, exceptions
    // included.
    SelectionHold(ImageCommandDocument& document, bool hold) : document_(document), hold_(hold) {
        if (hold_) document_.HoldSelection(true);
    }
    ~SelectionHold() {
        if (hold_) document_.HoldSelection(false);
    }
    // A copy would release the same hold a second time.
    SelectionHold(const SelectionHold&) = delete;
    SelectionHold& operator=(const SelectionHold&) = delete;

private:
    ImageCommandDocument& document_;
    bool hold_;
};

bool IsSheet(ImageCommandDocument& document) { return document.CommandKind() == ImageCommandDocument::Kind::kSheet; }

// One dialog run inside an undo step: Cancel (or a failure) restores the
// images from the step and drops it; OK applies the final values and
// closes the step, which disappears when nothing changed.
void RunInStep(ImageCommandDocument& document, int undoTextId, int redoTextId, const std::function<bool()>& dialog,
               const std::function<void()>& apply) {
    // The step has to be open before the dialog starts, because the presenter's target can change
    // the images while the dialog is still up, and RevertLastUndo takes back this step.
    document.BeginUndo(undoTextId, redoTextId, true, false, false, false, false);
    bool ok = false;
    {
        // A dialog that fails is a Cancel: the images go back to the step's.
        const lumora::ScopeFail revert([&document] { document.RevertLastUndo(true); });
        // Declared after revert, so it is destroyed first: when the dialog throws, this scope has
        // ended before the images are restored. The closing brace does the same for OK and Cancel,
        // whose work follows below.
        DialogActiveScope active(document);
        ok = dialog();
    }
    if (!ok) {
        document.RevertLastUndo(true);
        return;
    }
    apply();
    document.EndUndo();
}

void ExposureCompensation(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering,
                          Image& image) {
    float low = 0, high = 0;
    image.GetExposureCompensationRange(&low, &high);
    const bool autoAvailable = image.HasAutoParams();
    // Without automatic parameters the value is a mere 0; autoAvailable goes to the presenter with
    // it, to tell that from a real automatic value of 0.
    const float automatic = autoAvailable ? image.GetAutoParams().GetExposureCompensation() : 0.0f;
    DocumentAdjustTarget target(document);
    // The limits are cut toward zero to whole numbers: a range of -2.5 to 2.5 becomes -2 to 2,
    // which stays inside what the image gave.
    ExposureCompPresenter presenter(&target, dialogs.DialogWindow(),
                                    rendering.GetProcessParam().GetExposureCompensation(), int(std::trunc(low)),
                                    int(std::trunc(high)), automatic, autoAvailable, false);
    // This dialog has no tone levels to hand over, so the second argument is null; ExposureAndTone
    // passes three levels there.
    RunInStep(
        document, IDS_UNDO_EXPOSURE_COMPENSATION, IDS_REDO_EXPOSURE_COMPENSATION,
        [&] { return dialogs.Run(document, presenter); },
        [&] { target.SetExposureAndTone(presenter.Position(), nullptr); });
}

void ExposureAndTone(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering,
                     Image& image) {
    // An image without tone levels: the step closes empty, nothing shows.
    if (!image.CanAdjustTone()) {
        document.BeginUndo(IDS_UNDO_EXPOSURE_AND_TONE, IDS_REDO_EXPOSURE_AND_TONE, true, false, false, false, false);
        document.EndUndo();
        return;
    }
    float low = 0, high = 0;
    image.GetExposureCompensationRange(&low, &high);
    const bool autoAvailable = image.HasAutoParams();
    const float automatic = autoAvailable ? image.GetAutoParams().GetExposureCompensation() : 0.0f;
    DocumentAdjustTarget target(document);
    ExposureTonePresenter presenter(&target, dialogs.DialogWindow(), &rendering,
                                    rendering.GetProcessParam().GetExposureCompensation(), int(std::trunc(low)),
                                    int(std::trunc(high)), automatic, autoAvailable);
    RunInStep(
        document, IDS_UNDO_EXPOSURE_AND_TONE, IDS_REDO_EXPOSURE_AND_TONE,
        [&] { return dialogs.Run(document, presenter); },
        [&] {
            // The named copy keeps the three levels alive while the target reads them through a
            // bare pointer.
            const std::array<float, 3> levels = presenter.Levels();
            target.SetExposureAndTone(presenter.Position(), levels.data());
        });
}

// The balance whose kelvin range the white point moves in: a preset
// balance by its light.
ImageProcessParam::BalanceType WhitePointBalanceType(const ImageProcessParam& p) {
    // Relies on the order of the enumerators: from BalanceCustom upward the balance type is taken
    // as it is. Below that, a lighting from daylight to flash chooses the preset, and any other
    // lighting falls back to the stored type.
    if (p.balanceType >= ImageProcessParam::BalanceCustom) return p.balanceType;
    if (p.lighting >= ImageProcessParam::LightingDaylight && p.lighting <= ImageProcessParam::LightingFlash)
        return ImageProcessParam::PresetBalanceOf(p.lighting);
    return p.balanceType;
}

void WhitePoint(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering, Image& image) {
    const ImageProcessParam params = rendering.GetProcessParam();
    uint16_t low = 0, standard = 0, high = 0;
    image.GetBalanceKelvinRange(WhitePointBalanceType(params), &low, &standard, &high);
    DocumentAdjustTarget target(document);
    // Mind the order: GetBalanceKelvinRange fills low, standard, high, while the presenter takes
    // low, high, standard. All three are plain 16-bit numbers, so a swap would compile unnoticed.
    WhitePointPresenter presenter(&target, dialogs.DialogWindow(), params.GetWhitePoint(), low, high, standard, false);
    RunInStep(
        document, IDS_UNDO_WHITE_POINT, IDS_REDO_WHITE_POINT, [&] { return dialogs.Run(document, presenter); },
        [&] { target.SetWhitePoint(presenter.Kelvin()); });
}

void ColorBalance(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering, Image& image) {
    int16_t low = 0, middle = 0, high = 0;
    image.GetColorBalanceLimits(&low, &middle, &high);
    DocumentAdjustTarget target(document);
    ColorBalancePresenter presenter(&target, dialogs.DialogWindow(), rendering.GetProcessParam(), low, high);
    RunInStep(
        document, IDS_UNDO_COLOR_BALANCE, IDS_REDO_COLOR_BALANCE, [&] { return dialogs.Run(document, presenter); },
        [&] { target.SetColorBalance(presenter.Triple()); });
}

void LensOptimization(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering,
                      Image& image) {
    int low = 0, high = 0;
    image.GetLensOptimizationRange(&low, &high);
    // Both stay empty for an image whose lens cannot be optimized, so that a missing value is not
    // mistaken for a strength of 0. The at-capture value is also left empty when the image has no
    // at-capture parameters.
    std::optional<int> atCapture, automatic;
    if (image.CanOptimizeLens()) {
        if (image.HasAtCaptureParams()) atCapture = image.GetAtCaptureParams().lensOptimization;
        automatic = image.GetAutoParams().lensOptimization;
    }
    DocumentAdjustTarget target(document);
    LensOptimizationPresenter presenter(&target, dialogs.DialogWindow(), rendering.GetProcessParam().lensOptimization,
                                        low, high, atCapture, automatic);
    RunInStep(
        document, IDS_UNDO_LENS_OPTIMIZATION, IDS_REDO_LENS_OPTIMIZATION,
        [&] { return dialogs.Run(document, presenter); }, [&] { target.SetLensOptimization(presenter.Strength()); });
}

void Sharpening(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering, Image& image) {
    DocumentAdjustTarget target(document);
    // The presenter gets the bare address of the image; the counted reference in Run keeps it
    // valid until the dialog and the final apply are done.
    SharpenPresenter presenter(&target, dialogs.DialogWindow(), &image, rendering.GetProcessParam());
    RunInStep(
        document, IDS_UNDO_SHARPENING, IDS_REDO_SHARPENING, [&] { return dialogs.Run(document, presenter); },
        [&] { target.SetSharpening(presenter.Amount(), presenter.Radius(), presenter.Threshold()); });
}

void NoiseReduction(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering,
                    Image& image) {
    DocumentAdjustTarget target(document);
    // Generic, because the two branches use unrelated presenter types and each must reach
    // dialogs.Run as its own type. The apply closures hold their presenter by reference, which
    // works because RunInStep finishes before the branch, and with it the presenter, ends.
    const auto run = [&](auto& presenter, auto apply) {
        RunInStep(
            document, IDS_UNDO_NOISE_REDUCTION, IDS_REDO_NOISE_REDUCTION,
            [&] { return dialogs.Run(document, presenter); }, apply);
    };
    using RadiusTo = DocumentAdjustTarget::RadiusTo;
    // The focused image alone decides which dialog appears, even when more images are selected.
    if (NoiseReductionPresenter::OffersRadius(image)) {
        NoiseReductionPresenter presenter(&target, dialogs.DialogWindow(), image, rendering.GetProcessParam());
        // The focused image has a radius: every selected image takes it.
        run(presenter, [&] {
            target.ApplyNoiseReduction(presenter.type, presenter.strength, presenter.percent, presenter.expert,
                                       RadiusTo::kEvery);
        });
    } else {
        NoiseThresholdPresenter presenter(&target, dialogs.DialogWindow(), image, rendering.GetProcessParam());
        // This dialog yields just a type and one value, so percent and expert are passed as 0, and
        // kNone takes the place of the other branch's kEvery.
        run(presenter, [&] { target.ApplyNoiseReduction(presenter.type, presenter.Value(), 0, 0, RadiusTo::kNone); });
    }
}

// No undo step: the threshold is applied once, after OK.
void MoireThreshold(ImageCommandDocument& document, AdjustmentDialogs& dialogs, ImageRendering& rendering) {
    // The starting position is the focused image's noise reduction strength, on a scale from 0 to
    // 100. The presenter gets no target, so it has no means of changing the document while the
    // dialog is up, and Cancel has nothing to revert.
    MoireThresholdPresenter presenter(rendering.GetProcessParam().noiseReductionStrength, 0, 100, false);
    bool ok = false;
    {
        // Ends before the threshold is applied, in the same order as in RunInStep.
        DialogActiveScope active(document);
        ok = dialogs.Run(document, presenter);
    }
    if (ok) DocumentAdjustTarget(document).SetMoireThreshold(presenter.position);
}

} // namespace

AdjustmentDialogs* AdjustmentDialogs::Current() { return currentDialogs; }
void AdjustmentDialogs::SetCurrent(AdjustmentDialogs* dialogs) { currentDialogs = dialogs; }

// Handles goes by this list, and through it Run and Update. An id added here needs its own case in
// both switches: without one, Run would open the moire threshold dialog for it and Update would
// return the default state.
const std::vector<int>& AdjustmentCommands::Ids() {
    static const std::vector<int> ids{kExposureCompensation, kExposureAndTone,  kWhitePoint,
                                      kColorBalance,         kLensOptimization, kSharpening,
                                      kNoiseReduction,       kMoireThreshold,   kMoireThresholdControl};
    return ids;
}

bool AdjustmentCommands::Handles(int id) {
    const std::vector<int>& ids = Ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The result says whether the id belongs to these commands, not whether anything was done: a
// missing dialog service, a missing image, Cancel and a failure all return true.
bool AdjustmentCommands::Run(ImageCommandDocument& document, int id) {
    if (!Handles(id)) return false;
    AdjustmentDialogs* dialogs = AdjustmentDialogs::Current();
    if (!dialogs) return true;
    // The lock-holding commands keep the sheet's slides still from before
    // the step until after it.
    const bool hold =
        IsSheet(document) && (id == kColorBalance || id == kLensOptimization || id == kSharpening ||
                              id == kNoiseReduction || id == kMoireThreshold || id == kMoireThresholdControl);
    try {
        // Inside the try block, so that unwinding releases the selection before the handler shows
        // its message. It also comes before the focused image is looked up, so a held command
        // works on a selection that is already still.
        SelectionHold held(document, hold);
        ImageRendering* rendering = nullptr;
        if (!document.GetFocusedImage(&rendering) || !rendering) return true;
        // A counted reference keeps the image for the dialog's run.
        const NimbalCore::ImageRef image = *rendering->GetImage();
        if (!image) return true;
        switch (id) {
        case kExposureCompensation: ExposureCompensation(document, *dialogs, *rendering, *image); break;
        case kExposureAndTone: ExposureAndTone(document, *dialogs, *rendering, *image); break;
        case kWhitePoint: WhitePoint(document, *dialogs, *rendering, *image); break;
        case kColorBalance: ColorBalance(document, *dialogs, *rendering, *image); break;
        case kLensOptimization: LensOptimization(document, *dialogs, *rendering, *image); break;
        case kSharpening: Sharpening(document, *dialogs, *rendering, *image); break;
        case kNoiseReduction: NoiseReduction(document, *dialogs, *rendering, *image); break;
        // Serves both kMoireThreshold and kMoireThresholdControl; Handles has already turned away
        // ids that are not in the list.
        default: MoireThreshold(document, *dialogs, *rendering); break;
        }
    } catch (...) {
        // A preview that failed past the document's own reports; the images
        // are back as they were before the dialog.
        ImageCommandRun::ShowMessage(IDS_UNABLE_TO_RENDER_IMAGE);
    }
    return true;
}

std::optional<ImageCommandState> AdjustmentCommands::Update(ImageCommandDocument& document, int id) {
    // An empty result means there is no state to give. kMoireThreshold gets that answer although
    // Run carries it out; its twin on the bar is answered next, before an image is looked for, and
    // so is enabled even without one.
    if (!Handles(id) || id == kMoireThreshold) return std::nullopt;
    // The control on the Image Controls bar is always there to be used.
    if (id == kMoireThresholdControl) return ImageCommandState{true, false};
    ImageRendering* rendering = nullptr;
    if (!document.GetFocusedImage(&rendering) || !rendering) {
        // The preview without its rendering leaves most items as they are.
        if (!IsSheet(document) && id != kWhitePoint) return std::nullopt;
        return ImageCommandState{};
    }
    const NimbalCore::ImageRef image = *rendering->GetImage();
    if (!image) return ImageCommandState{};
    ImageCommandState state;
    switch (id) {
    case kExposureCompensation: state.enable = image->CanAdjustExposure(); break;
    // Needs both abilities, since the dialog sets both. ExposureAndTone checks the tone again
    // itself, because Run can be called without asking here first.
    case kExposureAndTone: state.enable = image->CanAdjustExposure() && image->CanAdjustTone(); break;
    case kWhitePoint:
        // The image must allow a white point at all and also for the balance now in use. The
        // stored balance type is asked about here, not the one WhitePointBalanceType would derive
        // from the lighting.
        state.enable = image->CanAdjustWhitePoint() &&
                       image->CanAdjustWhitePointForBalanceType(rendering->GetProcessParam().balanceType);
        break;
    case kColorBalance: state.enable = image->CanAdjustColorBalance(); break;
    case kLensOptimization: state.enable = image->CanOptimizeLens(); break;
    case kSharpening: state.enable = image->CanSharpen(); break;
    // One mode is enough to enable the item; which of the two dialogs then opens is settled in
    // NoiseReduction.
    case kNoiseReduction: state.enable = !image->GetNoiseReductionModes().empty(); break;
    default: break;
    }
    return state;
}
