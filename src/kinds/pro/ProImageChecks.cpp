// ProImage: the check of a parameter set, click balance, and the sound files
// that belong to the image.
#include "ProImage.h"

#include "NbErrorCodes.h"
#include "StImageClosableFlagRestorer.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace NimbalCore {

namespace {

// Decides whether a parameter set fits this image, measures a neutral balance at a clicked point,
// and guards which sound files the image may take or drop. The parameter check answers with a code
// even when a limit can't be read, while the click measurement reports failures by throwing. Both
// lean on state filled when the attributes were loaded, such as the picture rectangle, the serial
// number and the lens range. The sound methods compare file names and folders before handing over
// to the base class.
bool AllZero(const uint16_t t[3]) { return t[0] == 0 && t[1] == 0 && t[2] == 0; }

} // namespace

// Rules are tested in turn and the first broken one gives the code, so a set that breaks several
// reports just the earliest. Moving a test changes the answer callers get for such sets.
Image::ValidationCodes ProImage::ValidateProcessParams(const ImageProcessParam& p) {
    using P = ImageProcessParam;
    try {
        const bool r = CanAdjustWhitePointForBalanceType(p.balanceType);
        if (p.balanceType == ImageProcessParam::BalanceClick && p.balanceSource != serialNumber_)
            return P::BalanceFromOtherCamera;
        if (isColor_ && p.lighting == ImageProcessParam::LightingAuto &&
            !InList(GetSupportedBalanceTypes(), ImageProcessParam::BalanceAuto))
            return P::AutoLightingUnsupported;
        if (p.lighting == ImageProcessParam::LightingAsShot && !HasAtCaptureParams()) return P::NoAtCaptureParams;
        // With the next test this leaves a colour image one choice: a balance type other than none
        // when click balance is possible, and none when it isn't.
        if (isColor_ && p.balanceType != ImageProcessParam::BalanceNone && !CanClickBalance())
            return P::CannotClickBalance;
        if (p.balanceType == ImageProcessParam::BalanceNone && CanClickBalance()) return P::BalanceTypeRejected;
        if (p.balanceType >= ImageProcessParam::BalanceDaylight && p.balanceType <= ImageProcessParam::BalanceFlash &&
            !IsPresetAvailable(p.balanceType))
            return P::BalanceTypeRejected;
        // Just the triple belonging to the chosen balance type is looked at; zeros in the other
        // two are accepted.
        if (CanClickBalance() && ((p.balanceType == ImageProcessParam::BalanceCustom && AllZero(p.customBalance)) ||
                                  (p.balanceType == ImageProcessParam::BalanceAuto && AllZero(p.autoBalance)) ||
                                  (p.balanceType == ImageProcessParam::BalanceClick && AllZero(p.clickBalance))))
            return P::ZeroBalanceTriple;
        if (isColor_ && p.lighting != ImageProcessParam::LightingNone && !InList(GetSupportedIlluminants(), p.lighting))
            return P::LightingUnsupported;
        if (p.lighting == ImageProcessParam::LightingNone && isColor_) return P::MonochromeOnColor;
        if (p.lighting == ImageProcessParam::LightingAuto && p.balanceType == ImageProcessParam::BalanceClick)
            return P::AutoLightingWithClickBalance;
        if (p.sharpenMode != ImageProcessParam::SharpenOff && !CanSharpen()) return P::CannotSharpen;
        // An empty list skips the test, so any noise reduction mode then passes.
        const std::vector<P::NoiseReductionMode> modes = GetNoiseReductionModes();
        if (!modes.empty() && !InList(modes, p.noiseReductionMode)) return P::NoiseModeUnsupported;
        if (p.exposureCompensation != 0.0f && !CanAdjustExposure()) return P::CannotAdjustExposure;
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (!(p.exposureCompensation >= exposureCompensationMin && p.exposureCompensation <= exposureCompensationMax))
            return P::ExposureOutOfRange;
        float levels[3];
        // Rounded the same way as in ToneValuesUsable, so both hand ValidateLevels values of the
        // same precision.
        for (int i = 0; i < 3; ++i) levels[i] = P::RoundLevel(p.levels[i]);
        if ((levels[0] != 0 || levels[1] != 0 || levels[2] != 0) && !CanAdjustTone()) return P::CannotAdjustTone;
        if (CanAdjustTone()) {
            const ValidationCodes code = ValidateLevels(levels[0], levels[1], levels[2]);
            if (code != P::Valid) return code;
        }
        if (!(canAdjustWhitePoint_ && r) && p.whitePoint != 0 && !canAdjustWhitePoint_)
            return P::CannotAdjustWhitePoint;
        if (!p.lookName.empty()) {
            const std::vector<std::string> looks = GetAvailableLooks();
            if (std::find(looks.begin(), looks.end(), p.lookName) == looks.end()) return P::LookUnavailable;
        }
        // The lighting index picks one of seven fine-tuning triples; any
        // other index is refused before it is used.
        if (p.lightingIndex < 0 || p.lightingIndex >= P::kLightingTriples) return P::ColorBalanceOutOfLimits;
        const uint16_t* t = p.fineTuneBalance[p.lightingIndex];
        if (!CanAdjustColorBalance()) {
            if (!AllZero(t)) return P::CannotAdjustColorBalance;
        } else {
            int16_t lo = 0, mid = 0, hi = 0;
            GetColorBalanceLimits(&lo, &mid, &hi);
            // The triples are stored unsigned but hold signed offsets: 65535 is read as -1. With
            // limits of -50 and 50, 65486 (-50) passes and 65485 (-51) is refused.
            for (int i = 0; i < 3; ++i)
                if (int16_t(t[i]) < lo || int16_t(t[i]) > hi) return P::ColorBalanceOutOfLimits;
        }
        NbRect scratch;
        // Called for its verdict on the crop; the mapped rectangle is discarded.
        const ValidationCodes crop = MapRectBetweenRotations(p.crop, p.rotation, &scratch, 0);
        if (crop != P::Valid) return crop;
        // Without lens optimisation the one accepted value is -1; even 0 is refused.
        if (canOptimizeLens_) {
            if (p.lensOptimization < lensOptimizationMin_ || p.lensOptimization > lensOptimizationMax_)
                return P::LensOptimizationOutOfRange;
        } else if (p.lensOptimization != -1) {
            return P::CannotOptimizeLens;
        }
        return P::Valid;
    } catch (...) {
        // A limit that cannot be read (a driver or core failure of any kind)
        // makes the set unverifiable, which the check answers as its code.
        return P::CheckFailed;
    }
}

void ProImage::CalculateClickBalance(int x, int y, uint16_t* a, uint16_t* b, uint16_t* c) {
    static const char* const op = "ProImage::CalculateClickBalance";
    const NbRect frame = GetImageRect();
    if (x < frame.left || x > frame.right || y < frame.top || y > frame.bottom) YLM_THROW(op, NbErrClickPointOutside);
    const std::vector<ImageProcessParam::ImageColorMode> modes = GetSupportedColorModes();
    if (!InList(modes, ImageProcessParam::ColorModeColor)) YLM_THROW(op, NbErrClickBalanceNeedsColor);
    // These are the sides of the unrotated picture, which the driver samples, so the clicked point
    // is turned back before use. A turned coordinate can equal W or H, one past the last pixel;
    // the clamp in start absorbs that.
    const int64_t W = imageRect_.Width(), H = imageRect_.Height();
    int64_t nx = x, ny = y;
    switch (ImageProcessParam::WholeDegrees(processParams_.rotation)) {
    case 90: nx = y, ny = H - x; break;
    case 180: nx = W - x, ny = H - y; break;
    case 270: nx = W - y, ny = x; break;
    default: break;
    }
    auto start = [](int64_t v, int64_t size) {
        // Rounds up to an even number and steps back 8, centring a 16-pixel window: 101 gives 94,
        // so 94 to 110. Near the far edge the window slides inwards: with a size of 3000, 2999
        // gives 2992, cut to 2984.
        int64_t s = ((v + 1) / 2) * 2 - 8;
        if (s < 0) s = 0;
        if (s > size - 16) s = std::max<int64_t>(size - 16, 0);
        return int32_t(s);
    };
    const int32_t x0 = start(nx, W), y0 = start(ny, H);
    // The driver's rectangle takes top and left before bottom and right, hence y first.
    const DriverRect sample{y0, x0, y0 + 16, x0 + 16};
    // The restorer is made before the flag changes, and both come before EnsureOpen because
    // SampleBalance needs the image to stay open.
    StImageClosableFlagRestorer closable(this);
    SetClosable(false);
    if (const int opened = EnsureOpen()) YLM_THROW(op, opened);
    uint16_t triple[3] = {0, 0, 0};
    int32_t count = 3;
    const int32_t status = plugIn->SampleBalance(imageRef, 0, &sample, triple, &count);
    if (status == VrelErrSaturated) YLM_THROW(op, NbErrClickPointSaturated);
    if (status == VrelErrTooDark) YLM_THROW(op, NbErrClickPointTooDark);
    // Results are stored after the last check, so a throw leaves the caller's three values
    // untouched.
    if (status != 0) YLM_THROW(op, NbErrClickBalanceFailed);
    *a = triple[0], *b = triple[1], *c = triple[2];
}

bool ProImage::BelongsToImage(const FilePathSpec& sound) {
    const std::string mine = path_.GetFileName(), theirs = sound.GetFileName();
    // Both names need at least 8 characters, since indexes up to 7 are read below.
    if (mine.size() <= 7 || theirs.size() < 8) return false;
    if (sound.GetFolder().GetPath() != path_.GetFolder().GetPath()) return false;
    // Both ends are inclusive and case is ignored. ABCD1234 and xbcz1234 match, because the first
    // and fourth characters and anything after the eighth don't count.
    auto same = [&](size_t from, size_t to) {
        for (size_t i = from; i <= to; ++i)
            if (std::tolower(static_cast<unsigned char>(mine[i])) !=
                std::tolower(static_cast<unsigned char>(theirs[i])))
                return false;
        return true;
    };
    // Characters 2-3 and 5-8 (counting from 1).
    return same(1, 2) && same(4, 7);
}

bool ProImage::AddSound(const FilePathSpec& sound) {
    if (!BelongsToImage(sound)) return false;
    return Image::AddSound(sound);
}

// A sound that fails the name test is answered with false and never reaches the base class, just
// as when adding.
bool ProImage::RemoveSound(const FilePathSpec& sound) {
    if (!BelongsToImage(sound)) return false;
    return Image::RemoveSound(sound);
}

} // namespace NimbalCore
