// ZynImage: process parameters in both directions between the image and the
// camera interface, the parameter sets, their validation, rectangles under
// rotation and the white-balance points.
#include "ZynImage.h"

#include "NbErrorCodes.h"
#include "ScopeGuard.h"
#include "StImageClosableFlagRestorer.h"
#include "StaticProfileTable.h"
#include "TiffTagNumbers.h"
#include "TiffType.h"
#include "YlmErrp.h"
#include "ZynVqIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NimbalCore {

namespace {

// Carries a set of processing settings to the camera interface and back, and checks sets, crops
// and white-balance points against what the image can do. Sending and reading mirror each other:
// both pack the balance triple the same way and share the numbers for its kind. The image's own
// set is processParams_, which reading fills in place and which also supplies the sharpening when
// some other set is sent. Work that must send and then read or sample as one step holds vqLock_
// throughout. The rectangle code translates between the upright picture and its quarter turns.
constexpr const char* kSendOp = "ZynImage::SetProcessParamsInImageExceptWindow";
constexpr const char* kReadOp = "ZynImage::ReadProcessParamsFromFile";
constexpr const char* kClickOp = "ZynImage::CalculateClickBalance";
// The tag that holds the camera's custom balance point.
constexpr uint16_t kCustomBalanceTag = lumora::tiff::TagNumber(lumora::tiff::Tag::BalanceTriple4);
// TIFF field type of the balance point's values.
constexpr uint32_t kRationalType = lumora::tiff::TypeNumber(lumora::tiff::TiffType::Rational);
// How many directories the tag lookup walks from IFD0.
constexpr uint16_t kTagLookupDirectories = 3;
// A camera's balance value that means "not measured".
constexpr uint16_t kUnmeasured = 4095;
// Exposure compensation the interface takes, in stops.
constexpr float kExposureLimit = 2.0f;
// The chroma filter's level when on.
constexpr uint32_t kChromaOn = 100;
// The click balance's sample: 16 x 16 pixels, starting 8 before the click.
constexpr int32_t kClickSample = 16;
constexpr int32_t kClickOffset = 8;
// A sampled value this low is too dark to balance on.
constexpr uint16_t kTooDark = 5;
// The smallest crop side.
constexpr int32_t kMinimumSide = 8;

// The extension calls take 32-bit words, so a float travels as its bit pattern and not as a
// rounded number: 1.0f goes out as 0x3F800000. ReadProcessParams copies the bits back the same
// way.
uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// True only when all three values are zero. UsableBalancePoint is stricter and gives up a point
// for a single zero.
bool AllZero(const uint16_t t[3]) { return t[0] == 0 && t[1] == 0 && t[2] == 0; }

ZynImage::Triple TripleOf(const uint16_t t[3]) { return ZynImage::Triple{t[0], t[1], t[2]}; }

void Store(const ZynImage::Triple& t, uint16_t out[3]) { std::copy(t.begin(), t.end(), out); }

} // namespace

// Small mappings -------------------------------------------------------------------

// The driver's presets number the lightings from tungsten to auto as the
// settings do; any other is daylight.
int ZynImage::LightingToPreset(int lighting) {
    using P = ImageProcessParam;
    // The range test relies on tungsten being the lowest and auto the highest of the lightings
    // that have a preset.
    return lighting >= static_cast<int>(P::LightingTungsten) && lighting <= static_cast<int>(P::LightingAuto)
               ? lighting
               : static_cast<int>(P::LightingDaylight);
}
ImageProcessParam::Lighting ZynImage::PresetToLighting(int preset) {
    using P = ImageProcessParam;
    return preset >= static_cast<int>(P::LightingTungsten) && preset <= static_cast<int>(P::LightingAuto)
               ? static_cast<P::Lighting>(preset)
               : P::LightingDaylight;
}
// Sending passes triples through this one and reading through the next, so a change to either
// needs its inverse in the other, or a set would not come back as it was sent.
ZynImage::Triple ZynImage::BalanceTripleToSDK(Triple triple) { return triple; }
ZynImage::Triple ZynImage::BalanceTripleFromSDK(Triple triple) { return triple; }
int ZynImage::SpareCodeMappingA(int code) { return code == 1 || code == 2 ? code : 0; }
int ZynImage::SpareCodeMappingB(int code) { return code == 1 || code == 2 ? code : 0; }
// Codes 1 to 6 become 1 and all others pass unchanged: 4 gives 1, while 0 and 7 stay as they are.
int ZynImage::FoldLowCodes(int code) { return code >= 1 && code <= 6 ? 1 : code; }

ImageProcessParam::BalanceType ZynImage::BalanceTypeForLighting(ImageProcessParam::Lighting lighting) {
    using P = ImageProcessParam;
    switch (lighting) {
    case P::LightingTungsten: return P::BalanceTungsten;
    case P::LightingFluorescent: return P::BalanceFluorescent;
    case P::LightingFlash: return P::BalanceFlash;
    case P::LightingAuto: return P::BalanceAuto;
    case P::LightingAsShot: {
        // The camera's balance as shot, numbered as the balance types are.
        const int code = imageTypeCode_;
        for (const P::BalanceType shot : {P::BalanceTungsten, P::BalanceFluorescent, P::BalanceFlash, P::BalanceAuto})
            if (code == static_cast<int>(shot)) return shot;
        // The custom point is taken from the image's own set, not from a set the caller may be
        // working on. It counts as unmeasured only when all three values are 4095; {4095, 900,
        // 700} is still usable.
        const uint16_t* t = processParams_.customBalance;
        const bool usable =
            t[0] != 0 && t[1] != 0 && t[2] != 0 && !(t[0] == kUnmeasured && t[1] == kUnmeasured && t[2] == kUnmeasured);
        return code == static_cast<int>(P::BalanceCustom) && usable ? P::BalanceCustom : P::BalanceDaylight;
    }
    default: return P::BalanceDaylight;
    }
}

// Turns an unusable point into three zeros, the form the rest of this code reads as "no point".
// {512, 0, 300} is dropped for its one zero.
ZynImage::Triple ZynImage::UsableBalancePoint(Triple t) {
    if (t[0] == 0 || t[1] == 0 || t[2] == 0) return Triple{};
    if (t[0] == kUnmeasured && t[1] == kUnmeasured && t[2] == kUnmeasured) return Triple{};
    return t;
}

// Sending --------------------------------------------------------------------------------

void ZynImage::SetProcessParamsInImageExceptWindow(const ImageProcessParam& params) {
    StImageClosableFlagRestorer closable(this);
    if (const int code = EnsureOpen()) YLM_THROW(kSendOp, code);
    try {
        VqSection section(*this);
        SendProcessParams(params);
        Touch();
    } catch (const YlmErrp&) {
        throw;
    } catch (...) {
        // Anything else failing while the settings are sent leaves them unsent.
        YLM_THROW(kSendOp, NbErrSettingsBlockFailed);
    }
}

void ZynImage::SetParmsInImageForLinearRendering(ImageProcessParam& params) {
    SetProcessParamsInImageExceptWindow(params);
}

// Sends the settings one group after another, each only if the image supports it. The first
// refusal throws and leaves the earlier groups in the interface, which is why paramsSent_ is
// cleared first and set last.
void ZynImage::SendProcessParams(const ImageProcessParam& params) {
    // Until the whole set is in, the interface holds no set of ours.
    paramsSent_ = false;
    auto check = [](uint32_t status) {
        if (status != 0) YLM_THROW(kSendOp, NbErrCameraSettingRefused);
    };
    if (CanAdjustExposure())
        check(VqSetExtension(&info_, ZynExtExposure, VqWord(FloatBits(params.exposureCompensation)), 0, 0, 0, 0));

    if (CanClickBalance()) {
        // The preset of a balance the camera defined: the lighting when it is
        // one of the four, else the lighting the interface resolved it to.
        auto presetFor = [&](int32_t resolved) {
            if (params.lighting >= ImageProcessParam::LightingDaylight &&
                params.lighting <= ImageProcessParam::LightingFlash)
                return LightingToPreset(static_cast<int>(params.lighting));
            // For a custom or auto balance whose lighting is not one of the four, the lighting
            // remembered for that balance is used. If that is 9, the set's lightingIndex takes its
            // place.
            return resolved != 9 ? int(resolved) : LightingToPreset(params.lightingIndex);
        };
        int preset = LightingToPreset(static_cast<int>(params.lighting));
        uint32_t custom = 0;
        Triple triple{};
        // The kind tells the three sorts of triple apart: 1 click, 2 auto, 3 custom, and 0 for a
        // plain preset. ReadWhiteBalance relies on the same numbers.
        int32_t kind = 0;
        switch (params.balanceType) {
        case ImageProcessParam::BalanceCustom:
            preset = presetFor(customLighting_);
            custom = 1;
            triple = BalanceTripleToSDK(TripleOf(params.customBalance));
            kind = 3;
            break;
        case ImageProcessParam::BalanceAuto:
            preset = presetFor(autoLighting_);
            custom = 1;
            triple = BalanceTripleToSDK(TripleOf(params.autoBalance));
            kind = 2;
            break;
        // A click balance keeps the preset worked out from the set's lighting above, without
        // asking presetFor.
        case ImageProcessParam::BalanceClick:
            custom = 1;
            triple = BalanceTripleToSDK(TripleOf(params.clickBalance));
            kind = 1;
            break;
        default: break;
        }
        // The first word is 0 in one case only: a triple sent to a model of family 0.
        const uint32_t enabled = (custom != 0 && info_.modelFamily == 0) ? 0 : 1;
        // The triple's first two values share a word, the first in the low half, and the third has
        // its own. {100, 200, 300} goes out as 13107300 and 300. The casts to unsigned come before
        // the shift because a 16-bit value would otherwise be promoted to a signed int.
        check(VqSetExtension(&info_, ZynExtWhiteBalance, VqWord(enabled), uint32_t(preset), custom,
                             uint32_t(triple[0]) | uint32_t(triple[1]) << 16, triple[2]));
        // Family 0 is not told the kind, and ReadWhiteBalance does not ask it for one either.
        // balanceKind_ is updated only after the interface has accepted the value.
        if (info_.modelFamily != 0) {
            check(VqSetHidden(&info_, ZynHiddenBalanceKind, &kind));
            balanceKind_ = kind;
        }
    }

    if (CanChangeLook()) {
        int grayscale = 0;
        // A name that matches no look is sent as 0, the product look's number. The grayscale
        // answer is needed only for the call and is not used.
        check(VqSetExtension(&info_, ZynExtLook, VqWord(uint32_t(LookIndexForName(params.lookName, &grayscale))), 0, 0,
                             0, 0));
    }

    if (CanSharpen()) {
        check(VqSetExtension(&info_, ZynExtRendererValue, VqWord(0), 0, 0, 0, 0));
        // The image's own triple, whatever the set sent: the stored one.
        const ImageProcessParam& own = processParams_;
        // The status is not checked: a refused triple does not fail the whole set, unlike the
        // value sent just before it.
        VqSetExtension(&info_, ZynExtSharpeningTriple, VqWord(uint32_t(own.sharpenAmount)), uint32_t(own.sharpenRadius),
                       uint32_t(own.sharpenThreshold), 0, 0);
    }

    if (!GetNoiseReductionModes().empty())
        check(VqSetExtension(&info_, ZynExtChromaFilter,
                             VqWord(params.noiseReductionMode != ImageProcessParam::NoiseOff ? kChromaOn : 0), 0, 0, 0,
                             0));
    // Reached only when no checked call was refused, so sentParams_ describes a complete set
    // whenever paramsSent_ is true.
    sentParams_ = params;
    paramsSent_ = true;
}

// Reading ----------------------------------------------------------------------------------

void ZynImage::ReadProcessParamsFromFile() {
    StImageClosableFlagRestorer closable(this);
    if (const int code = EnsureOpen()) YLM_THROW(kReadOp, code);
    try {
        VqSection section(*this);
        // The fields are written straight into the image's own set, so a throw partway leaves
        // those already read with their new values. A caller that needs the old set must keep a
        // copy, as GetAutoParams does.
        ReadProcessParams(processParams_);
        Touch();
    } catch (const YlmErrp&) {
        throw;
    } catch (...) {
        // Anything else failing while the settings are read leaves them unread.
        YLM_THROW(kReadOp, NbErrSettingsBlockFailed);
    }
}

bool ZynImage::ReloadProcessParamsFromSDK() {
    if (const int code = EnsureOpen()) YLM_THROW(kReadOp, code);
    // A section rather than the image's lock alone: the reading below asks
    // for the image open, which inside a section takes no open lock.
    VqSection section(*this);
    // The old crop is put back before the comparison, so the result tells whether anything other
    // than the crop changed, and a reload does not lose the crop in use.
    const ImageProcessParam before = processParams_;
    ReadProcessParamsFromFile();
    processParams_.crop = before.crop;
    return !(processParams_ == before);
}

void ZynImage::ReadProcessParams(ImageProcessParam& p) {
    auto check = [](uint32_t status) {
        if (status != 0) YLM_THROW(kReadOp, NbErrReadSettingsFailed);
    };
    const std::string zynRGB = StaticProfileTable::Description(StaticProfileTable::kZynRGB);
    sourceColorSpaceName_ = zynRGB;
    const uint32_t type = info_.outputType;
    // The range test depends on the numeric order of the output types; a type outside it leaves
    // the working space unnamed.
    p.workingSpaceName = type >= VQ_TYPE_GRAY8 && type <= VQ_TYPE_BGRX16 ? zynRGB : std::string();
    p.SetBalanceName(GetSerialNumber());

    ReadSharpening(p);

    if (GetNoiseReductionModes().empty()) {
        p.noiseReductionMode = ImageProcessParam::NoiseOff;
    } else {
        uint32_t status = 0;
        const int32_t level = ReadExtensionWord(ZynExtChromaFilter, &status);
        check(status);
        // Sending uses the same level for every mode that is not off, so the level read back
        // cannot tell the modes apart. The image's capability decides which one is meant.
        if (level > 0)
            p.noiseReductionMode =
                HasCapability(kSecondNoiseMode) ? ImageProcessParam::NoiseAdvanced : ImageProcessParam::NoiseBasic;
        p.SetNoiseReductionStrength(level);
    }

    // Set first, so an image without exposure adjustment ends with 0, the only value
    // ValidateProcessParams takes from it.
    p.exposureCompensation = 0.0f;
    if (CanAdjustExposure()) {
        uint32_t value[8] = {};
        check(VqGetExtension(&info_, ZynExtExposure, value));
        std::memcpy(&p.exposureCompensation, value, sizeof p.exposureCompensation);
    }

    if (CanChangeLook()) {
        uint32_t status = 0;
        const int32_t look = ReadExtensionWord(ZynExtLook, &status);
        check(status);
        // The number alone is ambiguous between colour and grayscale, so the output type decides
        // which of the two names it gets.
        p.SetLook(LookNameForIndex(look, type == VQ_TYPE_GRAY8 || type == VQ_TYPE_GRAY16));
    } else {
        p.SetLook(std::string());
    }

    float rotation = 0.0f;
    check(VqGetRotateType(&info_, &rotation));
    p.rotation = rotation;

    // Must come before the auto and custom points below: it may store the interface's current
    // triple in either, and the values read there then replace it.
    ReadWhiteBalance(p);

    if (Has(GetSupportedBalanceTypes(), ImageProcessParam::BalanceAuto)) {
        Triple t{};
        uint16_t ratios[4] = {};
        // Ratios that cannot be read are not an error. They leave the auto point at zeros, which
        // ValidateProcessParams refuses for an auto balance.
        if (VqGetExtension(&info_, ZynExtAutoBalanceRatios, ratios) == 0)
            t = UsableBalancePoint(Triple{ratios[0], ratios[1], ratios[2]});
        Store(t, p.autoBalance);
        hasAutoParams_ = CanAdjustExposure();
    }
    // The file's tag has the last word on the custom point: without a usable tag it becomes zeros,
    // even if ReadWhiteBalance stored a triple.
    Store(GetBalancePointFromTag(kCustomBalanceTag), p.customBalance);

    NbRect window;
    GetOutputWindow(window);
    // The window is turned within the interface's whole active area; the
    // picture may be a row or a column short of it.
    const NbRect native = GetNativeImageRect();
    p.crop = CropFromOutputWindow(window, ImageProcessParam::WholeDegrees(p.rotation), activeWidth_, activeHeight_);
    // With an active area 4000 wide and a picture whose last column is 3998, a full window gives a
    // right edge of 3999. That is past the picture, so the whole picture becomes the crop.
    if (p.crop.right > native.right || p.crop.bottom > native.bottom) p.crop = native;
}

void ZynImage::ReadSharpening(ImageProcessParam& p) {
    // Nothing here is reported: what cannot be read keeps the presets.
    int32_t triple[3];
    // Preset 1 is the starting value, kept if the interface does not give up its own triple below.
    GetSharpenPreset(1, triple);
    uint32_t value[8] = {};
    // When the state cannot be read, cameraSharpening_ keeps its earlier value. GetAtCaptureParams
    // uses it to choose between two presets.
    if (CanSharpen() && VqGetExtension(&info_, ZynExtSharpeningState, value) == 0) cameraSharpening_ = value[3] != 0;
    std::memset(value, 0, sizeof value);
    if (VqGetExtension(&info_, ZynExtSharpeningTriple, value) == 0)
        for (int i = 0; i < 3; ++i) triple[i] = int32_t(value[i]);
    for (int preset = 0; preset < 4; ++preset) {
        // Cleared before each call, so that words left by the previous answer cannot pass for part
        // of this one.
        std::memset(value, 0, sizeof value);
        if (VqGetExtension(&info_, ZynExtSharpeningPreset0 + uint32_t(preset), value) == 0)
            for (int i = 0; i < 3; ++i) sharpenPresets_[preset][i] = int32_t(value[i]);
    }
    int32_t defaults[3];
    // Fetched only now, after the loop has refreshed the stored presets.
    GetSharpenPreset(2, defaults);
    ImageProcessParam::CheckSharpenSettings(triple, defaults);
    // Mode off is set whatever was read; only the three numbers come from the interface.
    p.sharpenMode = ImageProcessParam::SharpenOff;
    p.sharpenAmount = triple[0];
    p.sharpenRadius = triple[1];
    p.sharpenThreshold = triple[2];
}

void ZynImage::ReadWhiteBalance(ImageProcessParam& p) {
    auto check = [](uint32_t status) {
        if (status != 0) YLM_THROW(kReadOp, NbErrReadSettingsFailed);
    };
    // An image without click balance gets no lighting and no balance type, the combination that
    // ValidateProcessParams demands of it.
    if (!CanClickBalance()) {
        p.SetLighting(ImageProcessParam::LightingNone);
        p.balanceType = ImageProcessParam::BalanceNone;
        return;
    }
    uint32_t value[8] = {};
    check(VqGetExtension(&info_, ZynExtWhiteBalance, value));
    const int32_t preset = int32_t(value[1]);
    const bool custom = value[2] != 0;
    // Undoes the packing of SendProcessParams: 13107300 gives 100 from the low half and 200 from
    // the high half.
    const Triple t =
        BalanceTripleFromSDK(Triple{uint16_t(value[3] & 0xFFFFu), uint16_t(value[3] >> 16), uint16_t(value[4])});
    p.lighting = PresetToLighting(preset);
    // Stays 0 for family 0, whose triples are therefore read as click balances, whichever balance
    // they were sent for.
    int32_t kind = 0;
    if (info_.modelFamily != 0) {
        check(VqGetHidden(&info_, ZynHiddenBalanceKind, &kind));
        balanceKind_ = kind;
    }
    if (!custom) {
        p.balanceType = BalanceTypeForLighting(p.lighting);
    } else if (kind == 0 || kind == 1) {
        p.SetClickBalance(t[0], t[1], t[2]);
        // A triple of zeros is no click at all, so the balance falls back to the one that goes
        // with the lighting.
        p.balanceType = AllZero(p.clickBalance) ? BalanceTypeForLighting(p.lighting) : ImageProcessParam::BalanceClick;
    } else if (kind == 2) {
        p.balanceType = ImageProcessParam::BalanceAuto;
        Store(t, p.autoBalance);
    } else if (kind == 3) {
        p.balanceType = ImageProcessParam::BalanceCustom;
        Store(t, p.customBalance);
    } else {
        p.balanceType = ImageProcessParam::BalanceClick;
        p.SetClickBalance(t[0], t[1], t[2]);
    }
    uint32_t status = 0;
    const int32_t resolved = ReadExtensionWord(ZynExtBalanceLighting, &status);
    check(status);
    // Keeps the lighting the interface settled on, as an index. GetCustomParams turns it back into
    // a lighting, and the validation uses it to pick the fine-tuning triple.
    p.lightingIndex = ImageProcessParam::TripleIndexOf(PresetToLighting(resolved));
}

// Turns a window measured in the rotated picture into a crop of the upright one, with inclusive
// right and bottom edges. For W 6000, H 4000 and 90 degrees, a window at 100, 200 sized 1000 x 600
// gives left 200, top 2900, right 799, bottom 3899. MapRectBetweenRotations turns that crop back
// into the window.
NbRect ZynImage::CropFromOutputWindow(const NbRect& window, int rotation, int32_t W, int32_t H) {
    const int64_t x = window.left, y = window.top, w = window.Width(), h = window.Height();
    int64_t left = x, top = y, width = w, height = h;
    switch (rotation) {
    case 90: left = y, top = H - x - w, width = h, height = w; break;
    case 180: left = W - w - x, top = H - h - y; break;
    case 270: left = W - y - h, top = x, width = h, height = w; break;
    default: break;
    }
    const int64_t right = left + width - 1, bottom = top + height - 1;
    const NbRect native(0, 0, W - 1, H - 1);
    const bool inside = width > 0 && height > 0 && left >= 0 && top >= 0 && right < W && bottom < H;
    // A crop must start on an even column and row and end on odd ones, which makes its sides even.
    // One that breaks this, is empty or leaves the area is not repaired: the whole area is
    // returned instead.
    if (!inside || (left & 1) || !(right & 1) || (top & 1) || !(bottom & 1)) return native;
    return NbRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
}

// White-balance points --------------------------------------------------------------

ZynImage::Triple ZynImage::GetBalancePointFromTag(uint16_t tag) {
    if (const int code = EnsureOpen()) YLM_THROW("ZynImage::GetBalancePointFromTag", code);
    VqSection section(*this);
    uint32_t entry[8] = {};
    // The request goes in at the front of the same buffer that receives the answer, as three
    // 16-bit values. The answer is then read as 32-bit words.
    const uint16_t request[3] = {tag, 0, kTagLookupDirectories};
    std::memcpy(entry, request, sizeof request);
    if (VqGetHidden(&info_, ZynHiddenFindTag, entry) != 0) return Triple{};
    // Three RATIONALs or nothing: a shorter tag has no third value to read.
    const uint32_t offset = entry[2], type = entry[3], bytes = entry[4], count = entry[5];
    // Three rationals of two 32-bit numbers each take 24 bytes, the length requested below.
    if (type != kRationalType || count < 3 || bytes < 24) return Triple{};
    // This buffer is shared as well: offset, length and type go in, and numerator and denominator
    // pairs come out.
    uint32_t values[8] = {offset, 24, kRationalType};
    if (VqGetHidden(&info_, ZynHiddenTagValues, values) != 0) return Triple{};
    Triple t{};
    for (int i = 0; i < 3; ++i) {
        const uint32_t numerator = values[2 * i], denominator = values[2 * i + 1];
        if (denominator == 0) return Triple{};
        // Whole-number division drops the fraction: 1000/3 gives 333, and 1/2 gives 0, which
        // UsableBalancePoint then treats as no point.
        t[size_t(i)] = uint16_t(numerator / denominator);
    }
    return UsableBalancePoint(t);
}

// Asks the interface afresh and leaves the image's set alone. Zeros mean that the ratios could not
// be read or are not usable; only a failure to open the image throws.
ZynImage::Triple ZynImage::GetAutoBalancePoint() {
    if (const int code = EnsureOpen()) YLM_THROW("ZynImage::GetAutoBalancePoint", code);
    VqSection section(*this);
    uint16_t ratios[4] = {};
    if (VqGetExtension(&info_, ZynExtAutoBalanceRatios, ratios) != 0) return Triple{};
    return UsableBalancePoint(Triple{ratios[0], ratios[1], ratios[2]});
}

// Parameter sets -----------------------------------------------------------------------

ImageProcessParam ZynImage::GetAtCaptureParams() {
    // Starts from the image's current set, so whatever is not changed below, such as the crop and
    // the look, stays as it is now.
    ImageProcessParam p = processParams_;
    // A monochrome picture has no balance as shot: it keeps its own (none),
    // which is the only one its check takes.
    if (isColor_) {
        p.lighting = ImageProcessParam::LightingAsShot;
        p.balanceType = BalanceTypeForLighting(ImageProcessParam::LightingAsShot);
    }
    p.exposureCompensation = 0.0f;
    p.sharpenMode = ImageProcessParam::SharpenOff;
    int32_t triple[3];
    GetSharpenPreset(cameraSharpening_ ? 1 : 0, triple);
    // The camera's own sharpening replaces the preset if it can be read. An image that does not
    // open is no error here, unlike in the other parameter sets that need the interface.
    if (EnsureOpen() == 0) {
        VqSection section(*this);
        uint32_t value[8] = {};
        if (VqGetExtension(&info_, ZynExtCameraSharpening, value) == 0)
            for (int i = 0; i < 3; ++i) triple[i] = int32_t(value[i]);
    }
    p.sharpenAmount = triple[0];
    p.sharpenRadius = triple[1];
    p.sharpenThreshold = triple[2];
    return p;
}

ImageProcessParam ZynImage::GetAutoParams() {
    StImageClosableFlagRestorer closable(this);
    if (const int code = EnsureOpen()) YLM_THROW("ZynImage::GetAutoParams", code);
    // No other thread's settings between sending, reading and restoring.
    StCriticalSectionLock guard(vqLock_);
    ImageProcessParam automatic = processParams_;
    const ImageProcessParam kept = processParams_;
    automatic.lighting = ImageProcessParam::LightingAuto;
    // Daylight is named only so that SendProcessParams sends no triple: its switch has no case for
    // it, and the auto lighting still goes out as the preset.
    automatic.balanceType = ImageProcessParam::BalanceDaylight;
    // The image keeps its own set, here and in the interface, whatever failed.
    const lumora::ScopeFail restore([&] {
        // The set is put back before it is sent because SendProcessParams takes the sharpening
        // from processParams_, not from its argument. The normal path below keeps the same order.
        processParams_ = kept;
        SetProcessParamsInImageExceptWindow(kept);
    });
    SetProcessParamsInImageExceptWindow(automatic);
    // Replaces the image's own set with what the interface made of the auto lighting. It is copied
    // out on the next line before the kept set returns.
    ReadProcessParamsFromFile();
    automatic = processParams_;
    processParams_ = kept;
    SetProcessParamsInImageExceptWindow(kept);
    return automatic;
}

ImageProcessParam ZynImage::GetCustomParams() {
    ImageProcessParam p = processParams_;
    p.balanceType = ImageProcessParam::BalanceCustom;
    // The lighting follows from the stored index without a call to the interface. Whether a custom
    // point exists is not checked here; ValidateProcessParams refuses one made of zeros.
    p.lighting = ImageProcessParam::LightingOfTriple(p.lightingIndex);
    return p;
}

// Validation and rectangles -------------------------------------------------------------

Image::ValidationCodes ZynImage::ValidateProcessParams(const ImageProcessParam& p) {
    using P = ImageProcessParam;
    // The first rule broken decides the code returned, so the order of the checks shows in the
    // result when a set breaks several.
    const std::vector<P::BalanceType> types = GetSupportedBalanceTypes();
    if (p.lighting == ImageProcessParam::LightingAuto && !Has(types, ImageProcessParam::BalanceAuto))
        return P::AutoLightingUnsupported;
    if (p.lighting == ImageProcessParam::LightingAsShot && !HasAtCaptureParams()) return P::NoAtCaptureParams;
    const bool click = CanClickBalance();
    // The balance type must be none exactly when the image has no click balance; the two tests
    // cover both directions.
    if (p.balanceType == ImageProcessParam::BalanceNone && click) return P::BalanceTypeRejected;
    if (p.balanceType != ImageProcessParam::BalanceNone && !click) return P::CannotClickBalance;
    if (click) {
        // A click balance belongs to the camera it was measured on, so its source must match this
        // image's serial number.
        if (p.balanceType == ImageProcessParam::BalanceClick && p.balanceSource != GetSerialNumber())
            return P::BalanceFromOtherCamera;
        if ((p.balanceType == ImageProcessParam::BalanceCustom && AllZero(p.customBalance)) ||
            (p.balanceType == ImageProcessParam::BalanceAuto && AllZero(p.autoBalance)) ||
            (p.balanceType == ImageProcessParam::BalanceClick && AllZero(p.clickBalance)))
            return P::ZeroBalanceTriple;
    }
    const std::vector<P::Lighting> illuminants = GetSupportedIlluminants();
    if (p.lighting != ImageProcessParam::LightingNone && illuminants.size() < 2) return P::LightingUnsupported;
    if (p.lighting == ImageProcessParam::LightingAuto && p.balanceType == ImageProcessParam::BalanceClick)
        return P::AutoLightingWithClickBalance;
    if (p.lighting == ImageProcessParam::LightingAsShot && p.balanceType == ImageProcessParam::BalanceClick &&
        imageTypeCode_ == 5)
        return P::AsShotWithClickBalance;
    if (p.lighting == ImageProcessParam::LightingNone && illuminants.size() > 1) return P::MonochromeOnColor;
    if (p.sharpenMode != ImageProcessParam::SharpenOff && !CanSharpen()) return P::CannotSharpen;
    const std::vector<P::NoiseReductionMode> modes = GetNoiseReductionModes();
    // An image that lists no noise reduction modes accepts any mode here, and sending then leaves
    // the filter out.
    if (!modes.empty() && !Has(modes, p.noiseReductionMode)) return P::NoiseModeUnsupported;
    if (p.exposureCompensation != 0.0f && !CanAdjustExposure()) return P::CannotAdjustExposure;
    // Written as a negated range so that NaN is refused too: each comparison with it is false. The
    // limits themselves, -2 and 2 stops, are allowed.
    if (!(p.exposureCompensation >= -kExposureLimit && p.exposureCompensation <= kExposureLimit))
        return P::ExposureOutOfRange;
    float levels[3];
    for (int i = 0; i < 3; ++i) levels[i] = P::RoundLevel(p.levels[i]);
    if ((levels[0] != 0.0f || levels[1] != 0.0f || levels[2] != 0.0f) && !CanAdjustTone()) return P::CannotAdjustTone;
    if (CanAdjustTone()) {
        const ValidationCodes code = ValidateLevels(levels[0], levels[1], levels[2]);
        if (code != P::Valid) return code;
    }
    // The default look is every image's, also one whose file lists no looks.
    if (!p.lookName.empty() && p.lookName != GetDefaultProfileName(0) && !Has(GetAvailableLooks(), p.lookName))
        return P::LookUnavailable;
    if (p.whitePoint != 0) return P::CannotAdjustWhitePoint;
    // The fallback lighting picks one of seven triples; any other index is
    // refused before it is used.
    if (p.lightingIndex < 0 || p.lightingIndex >= P::kLightingTriples) return P::ColorBalanceOutOfLimits;
    const uint16_t* fine = p.fineTuneBalance[p.lightingIndex];
    if (CanAdjustColorBalance()) {
        int16_t low = 0, middle = 0, high = 0;
        GetColorBalanceLimits(&low, &middle, &high);
        // The fine-tuning values are stored unsigned but carry a sign: 65531 is read as -5 before
        // it is compared with the limits.
        for (int i = 0; i < 3; ++i)
            if (int16_t(fine[i]) < low || int16_t(fine[i]) > high) return P::ColorBalanceOutOfLimits;
    } else if (!AllZero(fine)) {
        return P::CannotAdjustColorBalance;
    }
    if (CanOptimizeLens()) {
        int low = 0, high = 0;
        GetLensOptimizationRange(&low, &high);
        // Where lenses cannot be optimised, -1 is the only value accepted.
        if (p.lensOptimization < low || p.lensOptimization > high) return P::LensOptimizationOutOfRange;
    } else if (p.lensOptimization != -1) {
        return P::CannotOptimizeLens;
    }
    NbRect scratch;
    // The crop is kept for the upright picture, hence the frame angle 0. The mapping runs for its
    // checks alone and the mapped rectangle is dropped.
    return MapRectBetweenRotations(p.crop, p.rotation, &scratch, 0.0f);
}

Image::ValidationCodes ZynImage::MapRectBetweenRotations(const NbRect& src, float angle, NbRect* dst,
                                                         float frameAngle) {
    using P = ImageProcessParam;
    // Cleared before any check, so on a refusal the caller finds a default rectangle and not an
    // old one. dst may be null when only the code is wanted.
    if (dst) *dst = NbRect();
    // Infinity and NaN are caught first, so only finite whole angles reach the quarter-turn test.
    if (!std::isfinite(angle) || angle != std::floor(angle)) return P::RotationNotWhole;
    if (!P::IsQuarterTurn(angle)) return P::RotationNotQuarter;
    const NbRect native = GetNativeImageRect();
    int64_t W = native.Width(), H = native.Height();
    // src is measured in a picture already turned by frameAngle, so a quarter or three-quarter
    // turn swaps the sides it is checked against.
    if (frameAngle == 90.0f || frameAngle == 270.0f) std::swap(W, H);
    const int64_t l = src.left, t = src.top, r = src.right, b = src.bottom;
    // A rectangle turned inside out, or starting left of or above the
    // image, lies outside it as well.
    if (l < 0 || t < 0 || r < l || b < t) return P::CropOutside;
    if (l > W - P::kSmallestCropSide || t > H - P::kSmallestCropSide || r >= W || b >= H) return P::CropOutside;
    // Left, top and both sides must be even. A crop from 200 to 799 is 600 wide and passes; one
    // from 200 to 800 is 601 wide and does not.
    if ((l & 1) || (t & 1) || ((r - l + 1) & 1) || ((b - t + 1) & 1)) return P::CropMisaligned;
    int64_t left = l, top = t, right = r, bottom = b;
    // With H 4000 and a turn of 90 degrees, the crop 200, 2900, 799, 3899 becomes 100, 200, 1099,
    // 799: the old bottom edge becomes the left one, and the old left edge the top.
    switch (P::WholeDegrees(angle)) {
    case 90: left = H - 1 - b, right = H - 1 - t, top = l, bottom = r; break;
    case 180: left = W - 1 - r, right = W - 1 - l, top = H - 1 - b, bottom = H - 1 - t; break;
    case 270: left = t, right = b, top = W - 1 - r, bottom = W - 1 - l; break;
    default: break;
    }
    if (dst) *dst = NbRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
    return P::Valid;
}

// Repairs a rectangle where MapRectBetweenRotations would refuse it. It works in the picture as
// currently rotated, so width and height swap for 90 and 270 degrees.
void ZynImage::ClampRectToImage(NbRect& r) {
    const NbRect native = GetNativeImageRect();
    int64_t W = native.Width(), H = native.Height();
    const float rotation = processParams_.rotation;
    if (rotation == 90.0f || rotation == 270.0f) std::swap(W, H);
    int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    auto clamp = [](int64_t& lo, int64_t& hi, int64_t size) {
        // Growing comes before the limit to the image's size, so in an image narrower than 8
        // pixels the image wins.
        if (hi - lo + 1 < kMinimumSide) hi = lo + kMinimumSide - 1;
        if (hi - lo + 1 > size) hi = lo + size - 1;
        // A rectangle that starts before the image is moved into it.
        if (lo < 0) {
            hi -= lo;
            lo = 0;
        }
        // Moves the rectangle back instead of cutting it: 97 to 99 in a size of 100 first grows to
        // 97 to 104, then becomes 92 to 99. It cannot pass zero, as its length already fits.
        if (hi > size - 1) {
            lo -= hi - (size - 1);
            hi = size - 1;
        }
        // Both ends move, so the length is kept: 13 to 20 becomes 12 to 19. An odd start is at
        // least 1 here, so it stays inside. An odd length then loses its last pixel.
        if (lo & 1) {
            lo -= 1;
            hi -= 1;
        }
        if ((hi - lo + 1) & 1) hi -= 1;
    };
    clamp(left, right, W);
    clamp(top, bottom, H);
    r = NbRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
}

// Click balance ----------------------------------------------------------------------------

SdkRect ZynImage::ClickSampleWindow(int x, int y, int32_t width, int32_t height) {
    auto start = [](int64_t v, int64_t size) {
        // Rounds the click up to an even position and steps back by 8: 101 gives 94, so the sample
        // covers 94 to 109.
        int64_t s = (v + 1) / 2 * 2 - kClickOffset;
        if (s > size - kClickSample) s = size - kClickSample;
        // Tested after the far edge, so an image smaller than the sample starts at 0. A click at 3
        // gives -4 and is moved to 0 as well.
        if (s < 0) s = 0;
        // The interface's rectangle holds 16-bit values, so a larger start is capped before the
        // narrowing cast.
        return int16_t(std::min<int64_t>(s, INT16_MAX));
    };
    return SdkRect{start(x, width), start(y, height), int16_t(kClickSample), int16_t(kClickSample)};
}

void ZynImage::CalculateClickBalance(int x, int y, uint16_t* a, uint16_t* b, uint16_t* c) {
    StImageClosableFlagRestorer closable(this);
    if (const int code = EnsureOpen()) YLM_THROW(kClickOp, code);
    // The settings and the sample go together.
    StCriticalSectionLock guard(vqLock_);
    try {
        // The sample is taken under the image's own settings, so they are sent first. Any coded
        // failure here is reported as a failed click balance.
        SetProcessParamsInImageExceptWindow(processParams_);
    } catch (const YlmErrp&) {
        YLM_THROW(kClickOp, NbErrClickBalanceFailed);
    }
    SetRotation(processParams_.rotation);
    if (!Has(GetSupportedColorModes(), ImageProcessParam::ColorModeColor))
        YLM_THROW(kClickOp, NbErrClickBalanceNeedsColor);
    // Asked for only after the rotation is set; the sample window is clamped to this frame's width
    // and height.
    const NbRect frame = GetImageRect();
    const SdkRect window = ClickSampleWindow(x, y, int32_t(frame.Width()), int32_t(frame.Height()));
    uint16_t sample[3] = {0, 0, 0};
    uint32_t status = 0;
    {
        VqSection section(*this);
        status = VqCalculateWhiteBalance(&info_, &window, sample);
    }
    // A saturated sample has its own code, so the caller can tell a badly chosen point from a
    // failed call.
    if (status == VQ_ERR_SAMPLE_SATURATED) YLM_THROW(kClickOp, NbErrClickPointSaturated);
    if (status != 0) YLM_THROW(kClickOp, NbErrClickBalanceFailed);
    // One dark value is enough to refuse the point: {5, 300, 280} fails and {6, 300, 280} passes.
    // The outputs are written only after this test, so a throw leaves them untouched.
    if (sample[0] <= kTooDark || sample[1] <= kTooDark || sample[2] <= kTooDark)
        YLM_THROW(kClickOp, NbErrClickPointTooDark);
    *a = sample[0];
    *b = sample[1];
    *c = sample[2];
}

} // namespace NimbalCore
