// ProImage: the parameter sets read from the driver (current, at capture,
// automatic, custom), the parameters written to the driver for saving and
// for rendering, and the answers that follow from them.
#include "ProImage.h"

#include "ColorServices.h"
#include "NbErrorCodes.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NimbalCore {

namespace {

// The driver's rectangles end one past their last pixel. An end that cannot
// step back (INT32_MIN from a damaged file) stays: the crop is inside-out
// either way, and the parameter check refuses it.
int32_t LastBefore(int32_t end) { return end == std::numeric_limits<int32_t>::min() ? end : end - 1; }

// Turns the driver's end-exclusive rectangle into one whose right and bottom are the last pixels
// inside it: columns 10 to 110 and rows 20 to 220 give left 10, top 20, right 109, bottom 219.
// WriteProcessParamsToFile adds the 1 back.
NbRect CropOf(const DriverRect& r) {
    return NbRect(r.firstColumn, r.firstRow, LastBefore(r.endColumn), LastBefore(r.endRow));
}

// A driver stores "no crop" as an empty rectangle, which means the whole
// picture: a set that kept it as a crop would fail its own check.
NbRect CropOrWhole(const DriverRect& r, const NbRect& whole) {
    const NbRect crop = CropOf(r);
    // An all-zero driver rectangle comes out of CropOf as 0, 0, -1, -1, so that exact value is the
    // one tested. Other empty or inside-out rectangles pass through unchanged and are left to
    // CropInside.
    return (crop.left == 0 && crop.top == 0 && crop.right == -1 && crop.bottom == -1) ? whole : crop;
}

// Stored triple of each preset balance type 0..3.
constexpr int kPresetSlot[4] = {0, 2, 1, 3};

// The camera's lighting codes number tungsten to flash as the settings do;
// any other is daylight.
ImageProcessParam::Lighting MapLightingCode(int32_t code) {
    using P = ImageProcessParam;
    // Both ends of the range are tested before the cast, so a damaged code cannot become an
    // enumerator that does not exist.
    return code >= static_cast<int32_t>(P::LightingTungsten) && code <= static_cast<int32_t>(P::LightingFlash)
               ? static_cast<P::Lighting>(code)
               : P::LightingDaylight;
}

// Used to recognise marker triples: 0,0,0 stands for no balance, and IsPresetAvailable treats
// 1,1,1 the same way.
bool TripleIs(const uint16_t t[3], uint16_t a, uint16_t b, uint16_t c) { return t[0] == a && t[1] == b && t[2] == c; }

// Both pointers must refer to three values; nothing here checks the length.
void CopyTriple(uint16_t* to, const uint16_t* from) { std::copy(from, from + 3, to); }

// A rotation word of the file, in whole degrees: only a quarter turn is one.
bool IsQuarterTurnWord(int32_t degrees) { return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270; }

// A fine-tuning triple the limits hold, as the check compares them (16-bit
// signed); limits whose low end lies above their high end hold none.
bool WithinColorBalanceLimits(const uint16_t fine[3], const uint16_t limits[3]) {
    // The words arrive unsigned but are compared as signed: a stored 65526 counts as -10. Without
    // the casts a small negative tuning would look far above the high limit.
    const int16_t lo = int16_t(limits[0]), hi = int16_t(limits[2]);
    for (int i = 0; i < 3; ++i)
        if (int16_t(fine[i]) < lo || int16_t(fine[i]) > hi) return false;
    // An inverted pair of limits usually fails in the loop already; this final test makes the
    // refusal independent of the values in the triple.
    return lo <= hi;
}

} // namespace

// Noise levels -------------------------------------------------------------------

int ProImage::PercentToNoiseLevel(ImageProcessParam::NoiseReductionMode mode, int p) {
    // Each mode cuts the percent scale into its own bands, and a value outside 0 to 100 gets a
    // fixed level instead of an error. In the advanced radius mode 40 falls in the band up to 50
    // and gives level 2, while -1 gives 2 and 101 gives 1.
    switch (mode) {
    case ImageProcessParam::NoiseAdvancedRadius:
        if (p < 0) return 2;
        if (p <= 17) return 1;
        if (p <= 50) return 2;
        if (p <= 83) return 3;
        if (p <= 100) return 4;
        return 1;
    case ImageProcessParam::NoiseMoireRadius: {
        if (p < 0) return 2;
        if (p > 100) return 1;
        static const int upper[10] = {9, 19, 29, 39, 49, 61, 71, 80, 90, 100};
        // The first upper bound not below the percentage decides, so the table must stay in
        // ascending order: 60 passes 49, stops at 61 and gives level 6.
        for (int i = 0; i < 10; ++i)
            if (p <= upper[i]) return i + 1;
        return 1;
    }
    // This mode yields just the levels 2, 4 and 6. A percentage above 100 ends up at 6 here,
    // unlike in the two other radius modes, where it falls back to 1.
    case ImageProcessParam::NoiseBasicRadius:
        if (p < 0) return 4;
        if (p <= 24) return 2;
        if (p <= 74) return 4;
        return 6;
    default: return 1;
    }
}

// Gives one representative percentage per level. Each one lies inside the band that
// PercentToNoiseLevel maps to that level, so converting back and forth settles after one pass. A
// level outside the table, or another mode, gives 5.
int ProImage::NoiseLevelToPercent(ImageProcessParam::NoiseReductionMode mode, int level) {
    switch (mode) {
    case ImageProcessParam::NoiseAdvancedRadius: {
        static const int percent[4] = {0, 34, 66, 100};
        return (level >= 1 && level <= 4) ? percent[level - 1] : 5;
    }
    case ImageProcessParam::NoiseMoireRadius: {
        static const int percent[10] = {5, 15, 25, 35, 45, 55, 67, 75, 85, 95};
        return (level >= 1 && level <= 10) ? percent[level - 1] : 5;
    }
    case ImageProcessParam::NoiseBasicRadius: {
        // Odd levels share the percentage of a neighbour, because PercentToNoiseLevel produces
        // even levels for this mode: 2 stands for 0, 4 for 50 and 6 for 100.
        static const int percent[6] = {0, 0, 50, 50, 100, 100};
        return (level >= 1 && level <= 6) ? percent[level - 1] : 5;
    }
    default: return 5;
    }
}

// Rounds the threshold to what the mode's levels can express by going from percent to level and
// back. Advanced radius 40 becomes level 2 and then 34; a second call leaves 34 alone. Modes
// without levels keep the threshold as it is.
int ProImage::QuantizeNoiseThreshold(const ImageProcessParam& params) {
    const ImageProcessParam::NoiseReductionMode mode = params.noiseReductionMode;
    if (mode == ImageProcessParam::NoiseAdvancedRadius || mode == ImageProcessParam::NoiseMoireRadius ||
        mode == ImageProcessParam::NoiseBasicRadius)
        return NoiseLevelToPercent(mode, PercentToNoiseLevel(mode, params.noiseReductionThreshold));
    return params.noiseReductionThreshold;
}

// The driver numbers its noise modes 0..7 as the settings do; a driver
// with the radius modes takes those in place of the older ones.
int ProImage::NoiseModeToDriver(ImageProcessParam::NoiseReductionMode mode) {
    using P = ImageProcessParam;
    // Both flags come from the mode list read in InitializeConstantAttributes, so the mapping is
    // meaningful only after that has run.
    const bool m = hasMoireModes, o = hasNoiseOff;
    switch (mode) {
    // A driver with radius modes but no off mode cannot be given 0, so off goes out as 4.
    // SetParmsInImageForLinearRendering also sends zero strengths when the setting is off, which
    // is what carries the meaning there.
    case P::NoiseOff: return (m && !o) ? 4 : 0;
    case P::NoiseBasic: return (m && !o) ? 4 : 1;
    case P::NoiseAdvanced: return m ? 4 : 2;
    case P::NoiseMoire: return m ? 5 : 3;
    case P::NoiseAdvancedRadius: return 4;
    case P::NoiseMoireRadius: return 5;
    case P::NoiseExpert: return 6;
    // Without the radius modes the basic radius setting falls back to the driver's plain basic
    // number, 1.
    case P::NoiseBasicRadius: return m ? 7 : 1;
    default: return 0;
    }
}

// Counterpart of NoiseModeToDriver, but not an exact inverse. With radius modes present,
// NoiseAdvanced is written as 4 and comes back as NoiseAdvancedRadius. Numbers outside 0 to 7 read
// as off.
ImageProcessParam::NoiseReductionMode ProImage::NoiseModeFromDriver(int mode) {
    using P = ImageProcessParam;
    const bool m = hasMoireModes, o = hasNoiseOff;
    switch (mode) {
    case 0: return (m && !o) ? P::NoiseAdvancedRadius : P::NoiseOff;
    case 1: return m ? P::NoiseBasicRadius : P::NoiseBasic;
    case 2: return m ? P::NoiseAdvancedRadius : P::NoiseAdvanced;
    case 3: return m ? P::NoiseMoireRadius : P::NoiseMoire;
    case 4: return P::NoiseAdvancedRadius;
    case 5: return P::NoiseMoireRadius;
    case 6: return P::NoiseExpert;
    case 7: return P::NoiseBasicRadius;
    default: return P::NoiseOff;
    }
}

void ProImage::NormalizeNoiseReductionMode(ImageProcessParam::NoiseReductionMode& mode) {
    // A mode the driver listed is kept. Otherwise the model decides on a replacement, which also
    // covers drivers without noise support, whose list stays empty. modelCode must therefore be
    // set before this is called.
    if (InList(noiseReductionModes, mode)) return;
    if (modelCode == ModelKeelxDaylightOnly)
        mode = ImageProcessParam::NoiseOff;
    else if (modelCode >= ModelCorvid && modelCode <= ModelHeronc)
        mode = ImageProcessParam::NoiseAdvancedRadius;
    else
        mode = ImageProcessParam::NoiseBasic;
}

void ProImage::GetNoiseStrengthRange(int* min, int* max) {
    *min = 0;
    *max = 100;
}

// The ranges match the levels that PercentToNoiseLevel returns, so the basic radius mode starts at
// 2. Modes without a level table report 1 to 100.
void ProImage::GetNoiseLevelRange(ImageProcessParam::NoiseReductionMode mode, int* min, int* max) {
    switch (mode) {
    case ImageProcessParam::NoiseAdvancedRadius: *min = 1, *max = 4; break;
    case ImageProcessParam::NoiseMoireRadius: *min = 1, *max = 10; break;
    case ImageProcessParam::NoiseBasicRadius: *min = 2, *max = 6; break;
    default: *min = 1, *max = 100; break;
    }
}

void ProImage::GetExposureCompensationRange(float* min, float* max) {
    *min = exposureCompensationMin;
    *max = exposureCompensationMax;
}

void ProImage::GetLensOptimizationRange(int* min, int* max) {
    *min = lensOptimizationMin_;
    *max = lensOptimizationMax_;
}

// Balance ------------------------------------------------------------------------

void ProImage::GetBalanceKelvinRange(ImageProcessParam::BalanceType type, uint16_t* low, uint16_t* standard,
                                     uint16_t* high) {
    // The kelvin ranges are kept by the balance types' numbers.
    const int t = (type >= ImageProcessParam::BalanceTungsten && type <= ImageProcessParam::BalanceClick)
                      ? static_cast<int>(type)
                      : 0;
    // The row is copied into 32-bit locals before any output is written. That keeps the sums below
    // from wrapping, and it lets WriteProcessParamsToFile pass the click row itself as the three
    // outputs.
    uint32_t lo = kelvinRanges[t][0], mid = kelvinRanges[t][1], hi = kelvinRanges[t][2];
    // Row 6 is the click balance, which may have no standard value stored. The middle is then
    // taken from the last click or, without one, from the white point as read, and missing or
    // unusable bounds are placed around it. A middle of 5200 with zero bounds gives 3200 to 7200.
    if (t == 6 && mid == 0) {
        mid = lastClickKelvin ? lastClickKelvin : whitePointAsRead[1];
        // Bounds computed without wrapping: never below 0 nor above 65535.
        if (lo == 0 || lo >= mid) lo = mid > 2000 ? mid - 2000 : 0;
        // Near the top the upper bound stops at the largest 16-bit value: a middle of 64000 gives
        // 65535, not 66000, which would wrap when narrowed to uint16_t.
        if (hi == 0 || hi <= mid) hi = std::min<uint32_t>(mid + 2000, 65535);
    }
    *low = uint16_t(lo);
    *standard = uint16_t(mid);
    *high = uint16_t(hi);
}

// Custom and click balances have their own conditions; the other types are adjustable as far as
// the type is concerned. Callers combine this answer with canAdjustWhitePoint_, which speaks for
// the image as a whole.
bool ProImage::CanAdjustWhitePointForBalanceType(ImageProcessParam::BalanceType type) {
    if (type == ImageProcessParam::BalanceCustom) return CanAdjustWhitePointForCustomBalance();
    if (type == ImageProcessParam::BalanceClick) return CanAdjustWhitePointForClickBalance();
    return true;
}

// Brings the white point into the kelvin range of the balance in force and changes nothing when
// the white point is not adjustable.
void ProImage::ClampWhitePoint(ImageProcessParam& params) {
    if (!CanAdjustWhitePoint()) return;
    ImageProcessParam::BalanceType k = params.balanceType;
    // For a preset balance the lighting picks the range, so a set whose lighting was changed
    // without its balance type is still held to the range of that lighting.
    if (k < ImageProcessParam::BalanceCustom && params.lighting >= ImageProcessParam::LightingDaylight &&
        params.lighting <= ImageProcessParam::LightingFlash)
        k = ImageProcessParam::PresetBalanceOf(params.lighting);
    uint16_t low = 0, standard = 0, high = 0;
    GetBalanceKelvinRange(k, &low, &standard, &high);
    // std::clamp is undefined when its low bound exceeds its high bound, so an inverted range from
    // the driver leaves the white point untouched.
    if (low > high) return;
    params.whitePoint = std::clamp(params.whitePoint, low, high);
}

bool ProImage::IsPresetAvailable(ImageProcessParam::BalanceType type) {
    // This guard also protects the index below: kPresetSlot has four entries, for daylight to
    // flash. Other types are not presets and are reported as available.
    if (type < ImageProcessParam::BalanceDaylight || type > ImageProcessParam::BalanceFlash) return true;
    const uint16_t* t = balanceTriples[kPresetSlot[static_cast<int>(type)]];
    // A slot holding all zeros or all ones carries no usable channel values, so that preset counts
    // as missing.
    return !TripleIs(t, 0, 0, 0) && !TripleIs(t, 1, 1, 1);
}

// Resolves a parameter set to the three balance values to hand to the driver. The result starts as
// zeros and stays so when nothing matches, which SetParmsInImageForLinearRendering takes as a
// refusal for color images with a fixed balance.
void ProImage::LookupBalanceTriple(const ImageProcessParam& params, uint16_t triple[3]) {
    using P = ImageProcessParam;
    const P::BalanceType type = params.balanceType;
    std::fill(triple, triple + 3, uint16_t(0));
    if (type < P::BalanceCustom) {
        // Presets are looked up by the lighting index and not by the balance type. The index is
        // checked against that of flash, since kPresetSlot ends there.
        const int k = params.lightingIndex;
        if (k < 0 || k > P::TripleIndexOf(P::LightingFlash)) return;
        CopyTriple(triple, balanceTriples[kPresetSlot[k]]);
    } else if (type == P::BalanceCustom) {
        CopyTriple(triple, balanceTriples[4]);
    } else if (type == P::BalanceAuto) {
        CopyTriple(triple, balanceTriples[5]);
    } else if (type == P::BalanceClick) {
        // The click triple comes from the set itself, unlike the others, so two sets with
        // different clicks resolve to different balances on the same image.
        CopyTriple(triple, params.clickBalance);
    }
}

// The driver's lighting code goes up to 3. Indexes beyond that, and negative ones, are written as
// 0, which MapLightingCode reads back as daylight.
int ProImage::LightingCodeForIndex(int index) { return (index >= 1 && index <= 3) ? index : 0; }

// Works out which balance type the stored values stand for and puts it into the set. With an
// adjustable white point the driver names the type; otherwise the as-shot triple is compared with
// the known ones. Slots 4, 5 and 6 of balanceTriples must already be filled, so this runs after
// the Initialize methods.
void ProImage::DeriveBalanceType(ImageProcessParam& p, bool keepLighting) {
    const bool r = CanAdjustWhitePointForBalanceType(p.balanceType);
    const bool adjustable = canAdjustWhitePoint_ && r;
    // Cleared before the type is known, so a fixed-balance set carries click values only if the
    // comparison at the end finds a click balance.
    if (!adjustable) std::fill(p.clickBalance, p.clickBalance + 3, uint16_t(0));
    if (!isColor_) {
        p.balanceType = ImageProcessParam::BalanceNone;
        return;
    }
    // The driver's preset codes number the presets as the balance types and
    // the lightings do.
    auto preset = [&](int code, bool keep) {
        // With keep set, the lighting stays as read and only the type changes. Otherwise both take
        // the same number, so they cannot disagree.
        p.balanceType = static_cast<ImageProcessParam::BalanceType>(code);
        if (!keep) p.SetLighting(static_cast<ImageProcessParam::Lighting>(code));
    };
    if (adjustable) {
        int32_t a = -1, b = -1;
        if (ReadInts(VrelAttrBalanceType, &a, 1) != 0) a = -1;
        if (ReadInts(VrelAttrAtCaptureBalanceType, &b, 1) != 0) b = -1;
        // The stored type wins, then the type at capture, then daylight. A stored -1 counts as
        // missing, which is the value WriteProcessParamsToFile writes for a set without a balance
        // type. Reading -1 and then 5 gives automatic balance.
        const int code = a != -1 ? a : b != -1 ? b : 0;
        // The caller's wish to keep the lighting is honoured only while the type does not change;
        // a new type would leave a lighting that belongs to the old one.
        const bool keep = code == static_cast<int>(p.balanceType) ? keepLighting : false;
        switch (code) {
        case 1:
        case 2:
        case 3: preset(code, keep); break;
        case 4: p.balanceType = ImageProcessParam::BalanceCustom, CopyTriple(p.customBalance, balanceTriples[4]); break;
        case 5: p.balanceType = ImageProcessParam::BalanceAuto, CopyTriple(p.autoBalance, balanceTriples[5]); break;
        case 6:
            p.balanceType = ImageProcessParam::BalanceClick;
            p.SetClickBalance(balanceTriples[6][0], balanceTriples[6][1], balanceTriples[6][2]);
            break;
        // Code 0 and codes outside 1 to 6 both land on daylight, so a damaged number still gives a
        // valid type.
        default: preset(0, keep); break;
        }
        // The type may just have changed, and with it the permitted kelvin range, so the clamp has
        // to come after the switch.
        ClampWhitePoint(p);
        return;
    }
    // Slot 6 holds the balance the file is to be shown with. It carries no type of its own, so the
    // type is recovered by finding another slot with the same three values.
    const uint16_t* shot = balanceTriples[6];
    auto same = [&](int slot) { return std::equal(shot, shot + 3, balanceTriples[slot]); };
    // The order settles ties: if two slots hold equal triples, the earlier test wins, presets
    // before custom and custom before automatic. The slot numbers follow kPresetSlot, hence 2 for
    // type 1 and 1 for type 2.
    if (same(0))
        preset(0, keepLighting);
    else if (same(2))
        preset(1, keepLighting);
    else if (same(1))
        preset(2, keepLighting);
    else if (same(3))
        preset(3, keepLighting);
    else if (same(4))
        p.balanceType = ImageProcessParam::BalanceCustom, CopyTriple(p.customBalance, balanceTriples[4]);
    else if (same(5))
        p.balanceType = ImageProcessParam::BalanceAuto, CopyTriple(p.autoBalance, balanceTriples[5]);
    else
        p.balanceType = ImageProcessParam::BalanceClick, p.SetClickBalance(shot[0], shot[1], shot[2]);
}

// The parameter sets as read ---------------------------------------------------------

void ProImage::ReadProcessParamsFromFile() {
    // The order matters. The constants fill the ranges, lists and balance slots that the later
    // steps use. Custom, automatic and at-capture sets start as copies of processParams_, so they
    // are taken before the current values are read into it. The balance type is derived last, from
    // the finished slots.
    InitializeConstantAttributes();
    InitializeLook();
    InitializeCustomProcessParameters();
    InitializeAutoProcessParameters();
    InitializeAtCaptureProcessParameters();
    InitializeCurrentProcessParameters();
    DeriveBalanceType(processParams_, true);
    if (isColor_) {
        atCaptureParams.colorMode = ImageProcessParam::ColorModeColor;
    } else {
        atCaptureParams.colorMode = ImageProcessParam::ColorModeGrayscale;
        processParams_.balanceType = ImageProcessParam::BalanceNone;
        // A monochrome image has neither balance nor lighting. DeriveBalanceType returns early for
        // it without touching the lighting, so that is cleared here.
        processParams_.SetLighting(ImageProcessParam::LightingNone);
    }
}

// Reads what stays fixed for the image: model, color, noise abilities, supported lists, exposure
// range and balance slots, along with first values for the current set. Attributes passed through
// required end the opening with an error; the others have a fallback.
void ProImage::InitializeConstantAttributes() {
    static const char* const op = "ProImage::InitializeConstantAttributes";
    auto required = [&](int32_t status) {
        if (status != 0) YLM_THROW(op, NbErrImageFileOpenFailed);
    };
    ImageProcessParam& p = processParams_;
    int32_t code = 0;
    required(ReadInts(VrelAttrModelCode, &code, 1));
    static const int32_t known[] = {ModelAukC,   ModelAukC2,  ModelKeelx,  ModelKeelxDaylightOnly,
                                    ModelCorvid, ModelHeronn, ModelHeronc, ModelPlover,
                                    ModelDrossel};
    // A model outside the list is refused before its code is stored, so later decisions by
    // modelCode meet known models only.
    if (std::find(std::begin(known), std::end(known), code) == std::end(known)) YLM_THROW(op, NbErrImageFileOpenFailed);
    modelCode = code;
    fixedCameraProfileName.clear();
    // These three models' own profile is their tone curve.
    if (code >= ModelCorvid && code <= ModelHeronc) {
        static const char* const kToneCurves[] = {"ZynCorvidToneCurve.icm", "ZynHeronnToneCurve.icm",
                                                  "ZynHeroncToneCurve.icm"};
        // The difference serves as the array index, which relies on the codes from ModelCorvid to
        // ModelHeronc being three consecutive numbers in the order of the file names.
        const char* file = kToneCurves[code - ModelCorvid];
        const ColorServices* services = ColorServices::Get();
        fixedCameraProfileName = services ? services->GetStaticProfileName(file) : std::string();
        // Without color services, or when they do not know the file, its plain name is kept so
        // that the profile name is not empty for these models.
        if (fixedCameraProfileName.empty()) fixedCameraProfileName = file;
    }

    int32_t samples = 0, option = 0;
    required(ReadInts(VrelAttrSamplesPerPixel, &samples, 1));
    required(ReadInts(VrelAttrOptionEnabled, &option, 1));
    isColor_ = samples == 3;
    optionEnabled = option != 0;
    // Slot 6 is the as-shot balance. It may be replaced below by a kelvin triple, or read again in
    // InitializeCurrentProcessParameters.
    if (isColor_) required(ReadTriple(VrelAttrAsShotBalance, balanceTriples[6]));

    noiseReductionModes.clear();
    hasNoiseStrength = hasNoiseOff = hasMoireModes = hasBasicNoise = false;
    int32_t strength = 0;
    const int32_t strengthStatus = ReadInts(VrelAttrNoiseStrength, &strength, 1);
    // Being able to read the strength is the test for noise support as a whole. Once it succeeds
    // the mode list is mandatory, while a "not supported" answer leaves the flags false and the
    // list empty. Other errors stop the opening.
    if (strengthStatus == 0) {
        p.SetNoiseReductionStrength(strength);
        hasNoiseStrength = true;
        std::vector<int32_t> modes;
        int32_t type = 0, count = 0;
        required(AttributeInfo(VrelAttrNoiseModes, &type, &count));
        required(ReadList(VrelAttrNoiseModes, modes));
        for (int32_t m : modes) {
            // Numbers outside 0 to 7 have no enumerator and are dropped before the cast, so an
            // unfamiliar driver mode does not spoil the rest of the list.
            if (m < 0 || m > 7) continue;
            const auto mode = static_cast<ImageProcessParam::NoiseReductionMode>(m);
            noiseReductionModes.push_back(mode);
            if (mode == ImageProcessParam::NoiseOff) hasNoiseOff = true;
            // The basic radius mode does not raise this flag; one of these two must be listed. The
            // flag then steers the mode mapping, the level presets and whether a noise level is
            // written.
            if (mode == ImageProcessParam::NoiseAdvancedRadius || mode == ImageProcessParam::NoiseMoireRadius)
                hasMoireModes = true;
            if (mode == ImageProcessParam::NoiseExpert) hasBasicNoise = true;
        }
    } else if (strengthStatus != VrelErrNotSupported) {
        YLM_THROW(op, NbErrImageFileOpenFailed);
    }

    supportedIlluminants.clear();
    supportedBalanceTypes.clear();
    if (isColor_) {
        // Numbers past the last a list may hold are left out.
        auto readList = [&]<typename T>(int32_t id, int maxValue, std::vector<T>& into) {
            int32_t type = 0, count = 0;
            // A driver that does not know the list leaves it empty without complaint, but a list
            // that exists with no entries is treated as a damaged file.
            if (AttributeInfo(id, &type, &count) != 0) return;
            if (count == 0) YLM_THROW(op, NbErrImageFileOpenFailed);
            std::vector<int32_t> values;
            required(ReadList(id, values));
            for (int32_t v : values)
                if (v >= 0 && v <= maxValue) into.push_back(static_cast<T>(v));
        };
        // The upper limits are the last lighting and the last balance type a driver may name.
        // Automatic and as-shot lighting are not read here; later steps append them when the file
        // has such sets.
        readList(VrelAttrLightings, 3, supportedIlluminants);
        readList(VrelAttrBalanceTypes, 6, supportedBalanceTypes);
    }

    auto readPresets = [&](int32_t id, bool typed, std::vector<int>& into) {
        int32_t type = 0, count = 0;
        required(AttributeInfo(id, &type, &count));
        // Only presets that must come as integer triples have their type checked. The number of
        // values is not fixed here, so readers of these lists test the size before indexing.
        if (typed && type != VrelTypeIntTriple) YLM_THROW(op, NbErrImageFileOpenFailed);
        std::vector<int32_t> values;
        required(ReadList(id, values));
        into.assign(values.begin(), values.end());
    };
    moirePresets.clear();
    noiseLevelPresets.clear();
    noiseStrengthPresets.clear();
    if (hasBasicNoise) readPresets(VrelAttrMoirePresets, true, moirePresets);
    if (hasMoireModes) {
        readPresets(VrelAttrNoiseLevelPresets, true, noiseLevelPresets);
        readPresets(VrelAttrNoiseStrengthPresets, false, noiseStrengthPresets);
    }

    // Both ends have to be known before ExposureInRange is used. A range of -2 to 2 is accepted
    // and one of 0.5 to 2 is refused; a NaN end fails the comparisons and is refused too.
    required(ReadFloats(VrelAttrExposureCompensationMin, &exposureCompensationMin, 1));
    required(ReadFloats(VrelAttrExposureCompensationMax, &exposureCompensationMax, 1));
    // A range that holds no compensation at all holds no set either.
    if (!(exposureCompensationMin <= 0.0f && exposureCompensationMax >= 0.0f) ||
        !std::isfinite(exposureCompensationMin) || !std::isfinite(exposureCompensationMax))
        YLM_THROW(op, NbErrImageFileOpenFailed);

    // With an adjustable white point the balances are described by kelvin ranges instead of
    // channel triples. The rows are numbered by balance type: 0 to 3 presets, 4 custom, 5
    // automatic, 6 click.
    if (canAdjustWhitePoint_ && CanAdjustWhitePointForBalanceType(p.balanceType)) {
        p.whitePoint = whitePointAsRead[1];
        // The four preset ranges are addressed by adding the type to the first attribute, so their
        // numbers must follow one another in type order.
        for (int t = 0; t < 4; ++t) required(ReadTriple(VrelAttrKelvinRangeFirst + t, kelvinRanges[t]));
        if (CanAdjustWhitePointForBalanceType(ImageProcessParam::BalanceCustom))
            required(ReadTriple(VrelAttrKelvinRangeCustom, kelvinRanges[4]));
        required(ReadTriple(VrelAttrKelvinRangeAuto, kelvinRanges[5]));
        required(ReadTriple(VrelAttrKelvinRangeClick, kelvinRanges[6]));
        // The standard kelvin value is put in the middle of an otherwise zero triple, so kelvin
        // balances fit the same slots as channel triples. If type 1 has a standard of 3200, slot 2
        // becomes 0, 3200, 0.
        for (int t = 0; t < 4; ++t) {
            uint16_t* slot = balanceTriples[kPresetSlot[t]];
            slot[0] = 0, slot[1] = kelvinRanges[t][1], slot[2] = 0;
        }
        for (int t = 4; t < 6; ++t)
            balanceTriples[t][0] = 0, balanceTriples[t][1] = kelvinRanges[t][1], balanceTriples[t][2] = 0;
        balanceTriples[6][0] = 0, balanceTriples[6][1] = whitePointAsRead[1], balanceTriples[6][2] = 0;
    } else if (isColor_) {
        // The attributes are listed by balance type and kPresetSlot moves each to its slot. The
        // order here must therefore stay daylight, tungsten, fluorescent, flash.
        const int32_t ids[4] = {VrelAttrDaylightBalance, VrelAttrTungstenBalance, VrelAttrFluorescentBalance,
                                VrelAttrFlashBalance};
        for (int t = 0; t < 4; ++t) {
            int32_t type = 0, count = 0;
            // These balances are optional: one the driver does not report leaves its slot as it
            // was, and IsPresetAvailable judges the slot by its contents.
            if (AttributeInfo(ids[t], &type, &count) == 0) ReadTriple(ids[t], balanceTriples[kPresetSlot[t]]);
        }
        // With a fixed-balance image a triple that matches no other slot is shown as a click
        // balance, so that type has to be among the supported ones.
        supportedBalanceTypes.push_back(ImageProcessParam::BalanceClick);
    }

    required(ReadFloats(VrelAttrExposureCompensation, &p.exposureCompensation, 1));
    p.exposureCompensation = ExposureInRange(p.exposureCompensation);

    int32_t mode = 0, level = 0, basic = 0;
    if (ReadInts(VrelAttrNoiseMode, &mode, 1) != 0) mode = 0;
    ImageProcessParam::NoiseReductionMode program = NoiseModeFromDriver(mode);
    // The mapped mode may be one this driver did not list, so it is checked against
    // noiseReductionModes, which was filled further up.
    NormalizeNoiseReductionMode(program);
    p.noiseReductionMode = program;
    if (ReadInts(VrelAttrNoiseLevel, &level, 1) != 0) level = 0;
    // The raw level is stored first because QuantizeNoiseThreshold reads both mode and threshold
    // from the set. The mode must be in place by then, as it decides the bands.
    p.noiseReductionThreshold = level;
    p.noiseReductionThreshold = QuantizeNoiseThreshold(p);
    if (ReadInts(VrelAttrNoiseStrength, &strength, 1) != 0) strength = 0;
    p.noiseReductionStrength = strength;
    if (ReadInts(VrelAttrBasicNoiseStrength, &basic, 1) != 0) basic = 0;
    p.basicNoiseReductionStrength = basic;

    DriverRect rect{0, 0, 0, 0};
    required(ReadRect(VrelAttrCrop, rect));
    // A crop outside the picture is none: the whole picture.
    p.crop = CropOrWhole(rect, imageRect_);
    if (!CropInside(p.crop)) p.crop = imageRect_;

    int32_t sharpen[3] = {0, 0, 0};
    required(ReadInts(VrelAttrSharpening, sharpen, 3));
    ImageProcessParam::CheckSharpenSettings(sharpen, sharpenPresets_[1]);
    p.sharpenAmount = sharpen[0], p.sharpenRadius = sharpen[1], p.sharpenThreshold = sharpen[2];
    for (int i = 0; i < 4; ++i) required(ReadInts(VrelAttrSharpenPresetFirst + i, sharpenPresets_[i], 3));
}

// Returns the name of the look chosen at capture. If the driver has none, index 0 supplies a
// default name, and cameraLookKnown_ remembers that it is a default so GetAtCaptureParams does not
// present it as the camera's choice.
std::string ProImage::GetCaptureLookName() {
    int32_t index = 0;
    cameraLookKnown_ = ReadInts(VrelAttrCaptureLook, &index, 1) == 0;
    if (!cameraLookKnown_) index = 0;
    return GetDefaultProfileName(index);
}

// Settles the current look name, in order of preference the profile stored in the file, then the
// capture look. It runs before the other sets are copied from processParams_, so they inherit the
// name.
void ProImage::InitializeLook() {
    captureLookName = GetCaptureLookName();
    // A look stored in the file is the image's camera look.
    try {
        rawCameraLook_ = GetProfileFromAttribute(VrelAttrLookProfile);
    } catch (...) {
        // A look the file holds but that cannot be read leaves the image without its own.
        rawCameraLook_.Reset();
    }
    // The current set takes the camera look's name when the file holds one.
    std::string look = rawCameraLook_ ? rawCameraLook_->Name() : captureLookName;
    if (ColorServices* services = ColorServices::Get(); services && !look.empty()) {
        // The name as the engine registered the look (an older or newer
        // name of it finds the same profile); a monochrome image whose look
        // is unknown takes the engine's default grey look.
        YlmRefPtr<ColorSpaceDesc> desc;
        try {
            desc = services->FindProfileOrAlias(look);
        } catch (...) {
            // A look the engine cannot find keeps the name as given.
        }
        // desc is empty both when the search found nothing and when it threw. A color image then
        // keeps the name as given, and a monochrome one moves to the grey default.
        if (desc)
            look = desc->Name();
        else if (!isColor_)
            look = services->GetStaticProfileName("ZynProductGrayscale.icm");
    }
    // An empty name would erase the look the set already has, so the set is left alone.
    if (look.empty()) return;
    processParams_.lookName = look;
    // A monochrome image whose look is not a greyscale look still has to be treated as greyscale,
    // so the color mode is set explicitly.
    if (!isColor_ && !ImageProcessParam::IsGrayscaleLook(look))
        processParams_.colorMode = ImageProcessParam::ColorModeGrayscale;
}

void ProImage::InitializeCustomProcessParameters() {
    // Starting from the current set gives the custom set its look, crop, noise and sharpening
    // values; what follows replaces only balance and lighting.
    customParams = processParams_;
    uint16_t triple[3] = {0, 0, 0};
    int32_t code = 0;
    // The conditions run left to right, so the attributes are read only if the custom type is
    // listed. If either read fails the set falls back to daylight, and slot 4 is zeroed so no
    // earlier or half-read triple remains as a custom balance.
    if (!InList(supportedBalanceTypes, ImageProcessParam::BalanceCustom) ||
        ReadTriple(VrelAttrCustomBalance, triple) != 0 || ReadInts(VrelAttrCustomLightingCode, &code, 1) != 0) {
        std::fill(balanceTriples[4], balanceTriples[4] + 3, uint16_t(0));
        std::fill(customParams.customBalance, customParams.customBalance + 3, uint16_t(0));
        customParams.SetLighting(ImageProcessParam::LightingDaylight);
        customParams.balanceType = ImageProcessParam::BalanceDaylight;
        return;
    }
    // This also replaces the kelvin triple that InitializeConstantAttributes may have put in slot
    // 4.
    CopyTriple(balanceTriples[4], triple);
    CopyTriple(customParams.customBalance, triple);
    customParams.balanceType = ImageProcessParam::BalanceCustom;
    customParams.SetLighting(MapLightingCode(code));
}

void ProImage::InitializeAutoProcessParameters() {
    static const char* const op = "ProImage::InitializeAutoProcessParameters";
    autoParams = processParams_;
    int32_t value = 0;
    const int32_t status = ReadInts(VrelAttrHasAutoParams, &value, 1);
    bool present = true;
    // A driver without this flag is not an error: the set is presumed present, and for a color
    // image the reads below decide. A flag of 0 means there is none, and other failures end the
    // opening.
    if (status == 0) {
        attribute1850Value = value;
        present = value != 0;
    } else if (status != VrelErrNotSupported) {
        YLM_THROW(op, NbErrImageFileOpenFailed);
    }
    uint16_t triple[3] = {0, 0, 0};
    int32_t code = 0;
    if (isColor_ && present) {
        present = ReadInts(VrelAttrAutoLightingCode, &code, 1) == 0;
        if (present) {
            // With an adjustable white point the automatic balance is the standard value of kelvin
            // row 5. Otherwise its own triple must be readable, or the set counts as absent.
            if (canAdjustWhitePoint_ && CanAdjustWhitePointForBalanceType(autoParams.balanceType)) {
                triple[1] = kelvinRanges[5][1];
                autoParams.whitePoint = kelvinRanges[5][1];
            } else {
                present = ReadTriple(VrelAttrAutoBalance, triple) == 0;
            }
        }
    }
    autoPresent = present;
    hasAutoParams_ = present;
    if (present) {
        float ec = 0.0f;
        if (ReadFloats(VrelAttrAutoExposureCompensation, &ec, 1) != 0) ec = 0.0f;
        autoParams.exposureCompensation = ExposureInRange(ec);
        // Automatic lighting becomes selectable only now that its values are known to exist. The
        // triple then goes to slot 5, this set and the current one, so that each can resolve an
        // automatic balance.
        supportedIlluminants.push_back(ImageProcessParam::LightingAuto);
        CopyTriple(balanceTriples[5], triple);
        CopyTriple(autoParams.autoBalance, triple);
        CopyTriple(processParams_.autoBalance, triple);
        // Index and lighting are set separately on purpose. The lighting says automatic, while the
        // index keeps the actual lighting the driver found; SetLighting would not keep the two
        // apart.
        autoParams.lightingIndex = ImageProcessParam::TripleIndexOf(MapLightingCode(code));
        autoParams.lighting = ImageProcessParam::LightingAuto;
        autoParams.balanceType = ImageProcessParam::BalanceAuto;
    } else {
        autoParams.SetLighting(ImageProcessParam::LightingNone);
        autoParams.balanceType = ImageProcessParam::BalanceNone;
    }
    autoParams.lensOptimization = processParams_.lensOptimization;
}

// Builds the camera's settings on top of a copy of the current set. Rotation, crop and balance
// each record whether the file really had them, so GetAtCaptureParams or the lighting list can
// leave out what is missing.
void ProImage::InitializeAtCaptureProcessParameters() {
    static const char* const op = "ProImage::InitializeAtCaptureProcessParameters";
    auto required = [&](int32_t status) {
        if (status != 0) YLM_THROW(op, NbErrImageFileOpenFailed);
    };
    ImageProcessParam& a = atCaptureParams;
    a = processParams_;
    if (!captureLookName.empty()) a.lookName = captureLookName;
    int32_t rotation = 0;
    // A rotation that is no quarter turn is none the camera made: absent.
    atCaptureRotationPresent = captureFlag1927 =
        ReadInts(VrelAttrAtCaptureRotation, &rotation, 1) == 0 && IsQuarterTurnWord(rotation);
    if (atCaptureRotationPresent) a.rotation = float(rotation);
    DriverRect rect{0, 0, 0, 0};
    atCaptureCropPresent = captureFlag1928 =
        ReadRect(VrelAttrAtCaptureCrop, rect) == 0 && CropInside(CropOrWhole(rect, imageRect_));
    // An absent crop is left as the empty rectangle 0, 0, -1, -1. It is not a usable crop, so
    // atCaptureCropPresent must be consulted before copying it.
    a.crop = atCaptureCropPresent ? CropOrWhole(rect, imageRect_) : NbRect(0, 0, -1, -1);
    int32_t lighting = 0;
    const int32_t ls = ReadInts(VrelAttrAtCaptureLightingCode, &lighting, 1);
    if (ls != 0 && ls != VrelErrNotSupported) YLM_THROW(op, NbErrImageFileOpenFailed);
    // A driver without this attribute is treated as if it had stored 0, which gives daylight for a
    // color image.
    a.SetLighting(isColor_ ? MapLightingCode(ls == 0 ? lighting : 0) : ImageProcessParam::LightingNone);
    atCaptureBalanceValid = true;
    if (isColor_) {
        if (canAdjustWhitePoint_ && CanAdjustWhitePointForBalanceType(a.balanceType)) {
            uint16_t t[3];
            required(ReadTriple(VrelAttrAtCaptureBalance, t));
            // The triple has the kelvin layout, with the white point in the middle.
            a.whitePoint = t[1];
        }
        int32_t type = 0;
        required(ReadInts(VrelAttrAtCaptureBalanceType, &type, 1));
        // Click is outside the accepted range, as are damaged numbers. The copied balance type
        // then stays and atCaptureBalanceValid becomes false, which keeps as-shot lighting out of
        // the list at the end.
        if (type >= static_cast<int32_t>(ImageProcessParam::BalanceDaylight) &&
            type <= static_cast<int32_t>(ImageProcessParam::BalanceAuto))
            a.balanceType = static_cast<ImageProcessParam::BalanceType>(type);
        else
            atCaptureBalanceValid = false;
    } else {
        a.balanceType = ImageProcessParam::BalanceNone;
        a.whitePoint = 0;
    }
    int32_t mode = 0;
    if (ReadInts(VrelAttrAtCaptureNoiseMode, &mode, 1) != 0) mode = 0;
    ImageProcessParam::NoiseReductionMode program = NoiseModeFromDriver(mode);
    NormalizeNoiseReductionMode(program);
    a.noiseReductionMode = program;
    // The fourth preset is the one for the settings at capture. The size is tested first because
    // the lists may be empty or shorter.
    a.basicNoiseReductionStrength = hasBasicNoise && moirePresets.size() >= 4 ? moirePresets[3] : 0;
    a.noiseReductionThreshold = hasMoireModes && noiseLevelPresets.size() >= 4 ? noiseLevelPresets[3] : 0;
    // Even the fallback of 0 goes through the level table: in the moire radius mode it is level 1
    // and comes back as 5.
    a.noiseReductionThreshold = QuantizeNoiseThreshold(a);
    int32_t strength = 50;
    const int32_t ss = ReadInts(VrelAttrAtCaptureNoiseStrength, &strength, 1);
    // Assigned again because a failed read may have changed the variable.
    if (ss != 0) strength = 50;
    a.noiseReductionStrength = strength;
    const int32_t s1811 = ReadInts(VrelAttrAtCaptureKeptValue, &attribute1811Value, 1);
    // Two driver kinds must deliver this value and fail the opening without it; for the others a
    // missing one becomes 0.
    if (s1811 != 0) {
        if (driverKind == Wren3 || driverKind == Wren4) YLM_THROW(op, NbErrImageFileOpenFailed);
        attribute1811Value = 0;
    }
    int32_t sharpen[3] = {0, 0, 0};
    // If the read fails, the sharpening copied from the current set remains.
    if (ReadInts(VrelAttrAtCaptureSharpening, sharpen, 3) == 0)
        a.sharpenAmount = sharpen[0], a.sharpenRadius = sharpen[1], a.sharpenThreshold = sharpen[2];
    float tone[3] = {0, 0, 0};
    if (ReadFloats(VrelAttrToneReference, tone, 3) != 0) std::fill(tone, tone + 3, 0.0f);
    for (int i = 0; i < 3; ++i)
        atCaptureReferenceLevels[i] = a.referenceLevels[i] = ImageProcessParam::RoundLevel(tone[i]);
    // The levels at capture are the reference itself, so no adjustment is switched on.
    a.levelsEnabled = false;
    if (atCaptureBalanceValid) supportedIlluminants.push_back(ImageProcessParam::LightingAsShot);
}

// A value outside the range becomes 0 and is not moved to the nearest end: with limits of -2 and
// 2, 2.5 gives 0. NaN fails both comparisons and gives 0 as well. The limits must have been read.
float ProImage::ExposureInRange(float stops) const {
    return stops >= exposureCompensationMin && stops <= exposureCompensationMax ? stops : 0.0f;
}

// Borrows the rotation mapping for its bounds check. Mapping from 0 to 0 degrees turns nothing, so
// just the status counts and the mapped rectangle is dropped.
bool ProImage::CropInside(const NbRect& crop) {
    NbRect scratch;
    return MapRectBetweenRotations(crop, 0.0f, &scratch, 0.0f) == ImageProcessParam::Valid;
}

// Reads the settings last saved in the file into processParams_. The other sets have been copied
// by now, so the rotation, levels and lens values read here do not leak into them.
void ProImage::InitializeCurrentProcessParameters() {
    static const char* const op = "ProImage::InitializeCurrentProcessParameters";
    auto required = [&](int32_t status) {
        if (status != 0) YLM_THROW(op, NbErrImageFileOpenFailed);
    };
    ImageProcessParam& p = processParams_;
    int32_t code = 0;
    const int32_t ls = ReadInts(VrelAttrLightingCode, &code, 1);
    // Remembered so that the two writing methods send a lighting code only to a driver that could
    // deliver one.
    hasLightingCode = ls == 0;
    if (ls == VrelErrNotSupported)
        p.SetLighting(ImageProcessParam::LightingDaylight);
    else if (ls != 0)
        YLM_THROW(op, NbErrImageFileOpenFailed);
    else
        p.SetLighting(isColor_ ? MapLightingCode(code) : ImageProcessParam::LightingNone);

    // With a fixed balance the as-shot triple is mandatory for color. A monochrome image may lack
    // it and gets three equal values, which favour no channel. The slot is what DeriveBalanceType
    // compares afterwards.
    if (!(canAdjustWhitePoint_ && CanAdjustWhitePointForBalanceType(p.balanceType))) {
        uint16_t shot[3] = {1000, 1000, 1000};
        if (ReadTriple(VrelAttrAsShotBalance, shot) != 0) {
            if (isColor_) YLM_THROW(op, NbErrImageFileOpenFailed);
            shot[0] = shot[1] = shot[2] = 1000;
        }
        CopyTriple(balanceTriples[6], shot);
        CopyTriple(p.clickBalance, shot);
    }
    // Reset first, so that an image read again without valid limits does not keep the earlier
    // permission and limits.
    canAdjustColorBalance_ = false;
    std::fill(colorBalanceLimits_, colorBalanceLimits_ + 3, int16_t(0));
    if (isColor_) {
        uint16_t fine[3], limits[3];
        // A triple its limits do not hold is as good as none.
        if (ReadTriple(VrelAttrFineTuneBalance, fine) == 0 && ReadTriple(VrelAttrFineTuneLimits, limits) == 0 &&
            WithinColorBalanceLimits(fine, limits)) {
            canAdjustColorBalance_ = true;
            // The file holds one fine-tuning triple, which belongs to the current lighting. The
            // lighting index must be set before this point and is checked against the array size.
            if (p.lightingIndex >= 0 && p.lightingIndex < ImageProcessParam::kLightingTriples)
                CopyTriple(p.fineTuneBalance[p.lightingIndex], fine);
            for (int i = 0; i < 3; ++i) colorBalanceLimits_[i] = int16_t(limits[i]);
        }
    }
    int32_t rotation = 0;
    required(ReadInts(VrelAttrRotation, &rotation, 1));
    // A stored rotation that is no quarter turn would leave a set that
    // fails its own check: the picture is shown unturned instead.
    p.rotation = IsQuarterTurnWord(rotation) ? float(rotation) : 0.0f;
    required(ReadFloats(VrelAttrExposureCompensation, &p.exposureCompensation, 1));
    p.exposureCompensation = ExposureInRange(p.exposureCompensation);
    int32_t flag = 0;
    attribute1867Set = ReadInts(VrelAttrKeptFlag, &flag, 1) == 0 && flag != 0;
    int32_t enabled = 0;
    // Switching the levels on is not enough: both levels and references must be readable. If
    // either is missing the adjustment is turned off, so no set is left enabled with values it
    // never got.
    if (ReadInts(VrelAttrToneEnabled, &enabled, 1) == 0) {
        p.levelsEnabled = enabled != 0;
        float levels[3], reference[3];
        if (ReadFloats(VrelAttrToneLevels, levels, 3) == 0 && ReadFloats(VrelAttrToneReference, reference, 3) == 0) {
            // A level stored as its reference is that reference, at its
            // full precision: the adjustments hand it back so.
            for (int i = 0; i < 3; ++i) p.referenceLevels[i] = reference[i];
            for (int i = 0; i < 3; ++i) p.levels[i] = ImageProcessParam::SnapLevel(levels[i], p.referenceLevels);
        } else {
            p.levelsEnabled = false;
        }
    }
    int32_t lens = 0;
    if (canOptimizeLens_ && ReadInts(VrelAttrLensOptimization, &lens, 1) == 0) p.lensOptimization = lens;
    if (!isColor_) {
        p.SetLighting(ImageProcessParam::LightingNone);
        p.balanceType = ImageProcessParam::BalanceNone;
    }
}

// Starts from the current set and lays the capture values over it, so settings the camera does not
// record keep their current value. Nothing stored in the object changes.
ImageProcessParam ProImage::GetAtCaptureParams() {
    ImageProcessParam p = processParams_;
    const ImageProcessParam& a = atCaptureParams;
    p.lighting = a.lighting;
    p.lightingIndex = a.lightingIndex;
    p.balanceType = a.balanceType;
    p.sharpenAmount = a.sharpenAmount, p.sharpenRadius = a.sharpenRadius, p.sharpenThreshold = a.sharpenThreshold;
    p.exposureCompensation = a.exposureCompensation;
    p.whitePoint = a.whitePoint;
    // These two are guarded because the at-capture set holds placeholders when the file lacked
    // them; copying the crop unchecked would bring in an empty rectangle.
    if (atCaptureRotationPresent) p.rotation = a.rotation;
    if (atCaptureCropPresent) p.crop = a.crop;
    if (cameraLookKnown_ && !a.lookName.empty()) p.SetLook(a.lookName);
    // Without the radius modes the current noise settings stay as they are.
    if (hasMoireModes) {
        p.noiseReductionMode = a.noiseReductionMode;
        p.noiseReductionStrength = a.noiseReductionStrength;
        p.noiseReductionThreshold = a.noiseReductionThreshold;
        p.basicNoiseReductionStrength = a.basicNoiseReductionStrength;
    }
    // Balance type, lighting and white point must all be copied before this, since together they
    // choose the range and the value to be held in it.
    ClampWhitePoint(p);
    for (int i = 0; i < 3; ++i)
        p.levels[i] = ImageProcessParam::SnapLevel(atCaptureReferenceLevels[i], p.referenceLevels);
    if (a.lightingIndex >= 0 && a.lightingIndex < ImageProcessParam::kLightingTriples)
        CopyTriple(p.fineTuneBalance[a.lightingIndex], a.fineTuneBalance[a.lightingIndex]);
    p.lensOptimization = a.lensOptimization;
    return p;
}

// Overlays balance, exposure and lens values from the automatic set on the current one. Lighting
// and index are copied as a pair, because the index names the lighting found and cannot be derived
// from the automatic lighting.
ImageProcessParam ProImage::GetAutoParams() {
    ImageProcessParam p = processParams_;
    p.lighting = autoParams.lighting;
    p.lightingIndex = autoParams.lightingIndex;
    p.balanceType = autoParams.balanceType;
    p.whitePoint = autoParams.whitePoint;
    CopyTriple(p.autoBalance, autoParams.autoBalance);
    p.exposureCompensation = autoParams.exposureCompensation;
    p.lensOptimization = autoParams.lensOptimization;
    ClampWhitePoint(p);
    return p;
}

ImageProcessParam ProImage::GetCustomParams() {
    ImageProcessParam p = processParams_;
    // SetLighting is used here, unlike in the automatic set, since a custom balance has a real
    // lighting from which the index follows.
    p.SetLighting(customParams.lighting);
    p.balanceType = ImageProcessParam::BalanceCustom;
    CopyTriple(p.customBalance, customParams.customBalance);
    p.whitePoint = customParams.whitePoint;
    return p;
}

void ProImage::SetProcessParams(const ImageProcessParam& params) {
    // An equal set does not mark the image as modified and sends no notice, so a listener that
    // sets the same values again causes no loop.
    if (params == processParams_) return;
    processParams_ = params;
    modified_ = true;
    // For a real lighting the index is recomputed, because a caller may have changed the lighting
    // alone. Other lightings keep the index they came with, as the automatic set needs.
    if (params.lighting >= ImageProcessParam::LightingDaylight && params.lighting <= ImageProcessParam::LightingFlash)
        processParams_.lightingIndex = ImageProcessParam::TripleIndexOf(params.lighting);
    // Sent last, so that whoever reacts to it already finds the new set and the modified mark.
    NotifyImageChange(ImageChangeParams);
}

// A single value is no choice, and a driver without the attribute offers none.
bool ProImage::HasOptionChoices() {
    int32_t type = 0, count = 0;
    return AttributeInfo(VrelAttrOptionValues, &type, &count) == 0 && count >= 2;
}

// Writing parameters -------------------------------------------------------------------

void ProImage::WriteProcessParamsToFile() {
    static const char* const op = "ProImage::WriteProcessParamsToFile";
    auto must = [&](int32_t status) { MustWrite(op, status); };
    // Tested before the first write, so a read-only image is refused with its reason and no
    // attribute is changed.
    if (IsReadOnly()) YLM_THROW_ERRNO(op, NbErrImageReadOnly, GetFilePathSpec().ReadOnlyReason());
    ImageProcessParam& p = processParams_;
    if (hasNoiseStrength) {
        must(WriteInts(VrelAttrNoiseStrength, VrelTypeInt, &p.noiseReductionStrength, 1));
        // The stored level is the rounded one, while the set in memory keeps the number given.
        // Reading the file later therefore shows 34 where 40 had been set in the advanced radius
        // mode.
        const int32_t threshold = QuantizeNoiseThreshold(p);
        if (hasMoireModes) must(WriteInts(VrelAttrNoiseLevel, VrelTypeInt, &threshold, 1));
        if (hasBasicNoise) must(WriteInts(VrelAttrBasicNoiseStrength, VrelTypeInt, &p.basicNoiseReductionStrength, 1));
        const int32_t mode = NoiseModeToDriver(p.noiseReductionMode);
        must(WriteInts(VrelAttrNoiseMode, VrelTypeInt, &mode, 1));
    }
    float ec = p.exposureCompensation;
    must(WriteFloats(VrelAttrExposureCompensation, VrelTypeFloat, &ec, 1));
    p.exposureCompensation = ec;
    const bool r = CanAdjustWhitePointForBalanceType(p.balanceType);
    const bool adjustable = canAdjustWhitePoint_ && r;
    if (adjustable) {
        // For this attribute the triple carries balance type, kelvin value and lighting index, not
        // three channels. A driver that does not support it is accepted; other failures are passed
        // to must.
        const uint16_t wp[3] = {static_cast<uint16_t>(p.balanceType), p.whitePoint, uint16_t(p.lightingIndex)};
        const int32_t s = WriteTriple(VrelAttrWhitePoint, VrelTypeUShortTriple, wp);
        if (s != VrelErrNotSupported) must(s);
    }
    // Completes the click range from the last click before it is stored. A standard value still
    // zero afterwards means nothing is known, and the range is not written.
    GetBalanceKelvinRange(ImageProcessParam::BalanceClick, &kelvinRanges[6][0], &kelvinRanges[6][1],
                          &kelvinRanges[6][2]);
    if (kelvinRanges[6][1] != 0) must(WriteTriple(VrelAttrKelvinRangeClick, VrelTypeUShortTriple, kelvinRanges[6]));
    // The file keeps only a rotation its reader takes back.
    const int32_t rotation = ImageProcessParam::IsQuarterTurn(p.rotation) ? int32_t(p.rotation) : 0;
    must(WriteInts(VrelAttrRotation, VrelTypeInt32, &rotation, 1));
    // A fixed-balance file stores the resolved triple, not its name. On the next reading
    // DeriveBalanceType finds the type again by comparing this triple with the slots. A failure
    // matters only for color images.
    if (!adjustable) {
        uint16_t triple[3];
        LookupBalanceTriple(p, triple);
        const int32_t s = WriteTriple(VrelAttrAsShotBalance, VrelTypeUShortTriple, triple);
        if (isColor_) must(s);
    }
    if (canOptimizeLens_) must(WriteInts(VrelAttrLensOptimization, VrelTypeInt, &p.lensOptimization, 1));
    if (hasLightingCode) {
        const int32_t code = LightingCodeForIndex(p.lightingIndex);
        must(WriteInts(VrelAttrLightingCode, VrelTypeInt, &code, 1));
    }
    if (CanAdjustColorBalance() && p.lightingIndex >= 0 && p.lightingIndex < ImageProcessParam::kLightingTriples)
        must(WriteTriple(VrelAttrFineTuneBalance, VrelTypeShortTriple, p.fineTuneBalance[p.lightingIndex]));
    // The levels are written only when switched on, so switching the adjustment off leaves the
    // stored ones as they were.
    if (canAdjustTone_) {
        const int32_t enabled = p.levelsEnabled ? 1 : 0;
        must(WriteInts(VrelAttrToneEnabled, VrelTypeFlag, &enabled, 1));
        if (p.levelsEnabled) {
            float levels[3];
            for (int i = 0; i < 3; ++i) levels[i] = ImageProcessParam::RoundLevel(p.levels[i]);
            must(WriteFloats(VrelAttrToneLevels, VrelTypeFloatTriple, levels, 3));
        }
    }
    fileCrop_ = p.crop;
    // The driver wants rows before columns and ends one past the last pixel. A crop with left 10,
    // top 20, right 109 and bottom 219 is written as 20, 10, 220, 110.
    const int32_t crop[4] = {p.crop.top, p.crop.left, p.crop.bottom + 1, p.crop.right + 1};
    must(WriteInts(VrelAttrCrop, VrelTypeRect, crop, 1));
    // A set without a type in this range is written as -1, which DeriveBalanceType treats as
    // missing and replaces by the type at capture.
    const int32_t type =
        (p.balanceType >= ImageProcessParam::BalanceDaylight && p.balanceType <= ImageProcessParam::BalanceClick)
            ? static_cast<int32_t>(p.balanceType)
            : -1;
    WriteInts(VrelAttrBalanceType, VrelTypeInt, &type, 1);
    // The look in force goes into the file as a profile: the image's own
    // camera look when it is the one named, else the engine's.
    if (ColorServices* services = ColorServices::Get()) {
        const std::string id = GetLookProfileID(p.lookName);
        YlmRefPtr<ColorSpaceDesc> profile;
        if (rawCameraLook_ && rawCameraLook_->Name() == id && services->FindProfileOrAlias(id))
            profile = rawCameraLook_;
        else
            profile = services->FindProfile(id);
        // With no profile found the attribute is not touched, so a look stored earlier stays in
        // the file.
        if (profile) StoreProfileInAttribute(profile, VrelAttrLookProfile);
    }
    const int32_t sharpen[3] = {p.sharpenAmount, p.sharpenRadius, p.sharpenThreshold};
    WriteInts(VrelAttrSharpening, VrelTypeIntTriple, sharpen, 3);
}

// Hands a set to the driver for rendering without touching processParams_. Unlike saving, it has
// no read-only check, leaves crop, rotation and look alone, and reports a refused required write
// as an invalid value.
void ProImage::SetParmsInImageForLinearRendering(ImageProcessParam& p) {
    static const char* const op = "ProImage::SetParmsInImageForLinearRendering";
    auto must = [&](int32_t status) {
        if (status != 0) YLM_THROW(op, NbErrInvalidValue);
    };
    // The flag is inverted for the driver: 0 asks for linear output and 1 for the normal one. The
    // three writes that follow are optional, so their status is not examined.
    const int32_t notLinear = p.colorMode == ImageProcessParam::ColorModeLinear ? 0 : 1, zero = 0;
    WriteInts(VrelAttrNonLinearOutput, VrelTypeFlag, &notLinear, 1);
    WriteInts(VrelAttrClearedForRender, VrelTypeFlag, &zero, 1);
    WriteInts(VrelAttrClearedOnLoad, VrelTypeInt, &zero, 1);
    // Off is expressed twice, by the mode number and by zero strengths, because NoiseModeToDriver
    // has to send 4 for off to a driver that lists no off mode.
    const bool off = p.noiseReductionMode == ImageProcessParam::NoiseOff;
    if (hasNoiseStrength) {
        const int32_t mode = NoiseModeToDriver(p.noiseReductionMode);
        must(WriteInts(VrelAttrNoiseMode, VrelTypeInt, &mode, 1));
        const int32_t strength = off ? 0 : p.noiseReductionStrength;
        must(WriteInts(VrelAttrNoiseStrength, VrelTypeInt, &strength, 1));
        if (hasMoireModes) {
            const int32_t threshold = off ? 0 : p.noiseReductionThreshold;
            must(WriteInts(VrelAttrNoiseLevel, VrelTypeInt, &threshold, 1));
        }
        if (hasBasicNoise) {
            const int32_t basic = off ? 0 : p.basicNoiseReductionStrength;
            must(WriteInts(VrelAttrBasicNoiseStrength, VrelTypeInt, &basic, 1));
        }
    }
    const bool adjustable = canAdjustWhitePoint_ && CanAdjustWhitePointForBalanceType(p.balanceType);
    if (isColor_ && !adjustable) {
        // The same lookup as in saving, but here a triple of zeros ends the call. That happens for
        // instance when the lighting index of a preset lies beyond flash.
        uint16_t triple[3];
        LookupBalanceTriple(p, triple);
        // A driver scales each channel by its part of the triple: one of
        // nothing would render a black picture.
        if (TripleIs(triple, 0, 0, 0)) YLM_THROW(op, NbErrInvalidValue);
        must(WriteTriple(VrelAttrAsShotBalance, VrelTypeUShortTriple, triple));
    }
    if (CanAdjustColorBalance()) {
        // A lighting index outside the seven triples has no fine-tuning.
        if (p.lightingIndex < 0 || p.lightingIndex >= ImageProcessParam::kLightingTriples)
            YLM_THROW(op, NbErrInvalidValue);
        must(WriteTriple(VrelAttrFineTuneBalance, VrelTypeShortTriple, p.fineTuneBalance[p.lightingIndex]));
    }
    // In contrast to saving, the levels are sent even when disabled, followed by the flag that
    // says whether they count.
    if (canAdjustTone_) {
        float levels[3];
        for (int i = 0; i < 3; ++i) levels[i] = ImageProcessParam::RoundLevel(p.levels[i]);
        must(WriteFloats(VrelAttrToneLevels, VrelTypeFloatTriple, levels, 3));
        const int32_t enabled = p.levelsEnabled ? 1 : 0;
        must(WriteInts(VrelAttrToneEnabled, VrelTypeFlag, &enabled, 1));
    }
    float ec = p.exposureCompensation;
    must(WriteFloats(VrelAttrExposureCompensation, VrelTypeFloat, &ec, 1));
    if (adjustable) {
        const uint16_t wp[3] = {static_cast<uint16_t>(p.balanceType), p.whitePoint, uint16_t(p.lightingIndex)};
        // A driver that does not support this attribute is tolerated, as in saving; the balance it
        // then uses is the one it already holds.
        const int32_t s = WriteTriple(VrelAttrWhitePoint, VrelTypeUShortTriple, wp);
        if (s != 0 && s != VrelErrNotSupported) YLM_THROW(op, NbErrInvalidValue);
    }
    if (hasLightingCode) {
        const int32_t code = LightingCodeForIndex(p.lightingIndex);
        must(WriteInts(VrelAttrLightingCode, VrelTypeInt, &code, 1));
    }
    if (canOptimizeLens_) must(WriteInts(VrelAttrLensOptimization, VrelTypeInt, &p.lensOptimization, 1));
}

} // namespace NimbalCore
