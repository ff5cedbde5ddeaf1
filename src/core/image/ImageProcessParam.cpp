/*
 * Sets, copies, compares and rounds the adjustments of one image. The named comparisons each fill
 * an Ignore and pass it to Equals, so a field added to the set has to be added there, or in
 * SameBalance or SameSharpenAndNoise, to count in them. CopyGroups sends the look through SetLook,
 * so the colour mode is worked out anew from the look's name. The rounding helpers work in double
 * and turn away values no integer can hold before they convert.
 */
#include "ImageProcessParam.h"

#include "ColorServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NimbalCore {

namespace {

bool InPercentRange(int value) { return value >= 0 && value <= 100; }

// The parameters are really pointers, so the size is spelled out as three elements; sizeof(a)
// would give the size of a pointer.
bool SameTriple(const uint16_t a[3], const uint16_t b[3]) { return std::memcmp(a, b, 3 * sizeof(uint16_t)) == 0; }

} // namespace

void ImageProcessParam::SetNoiseReductionStrength(int value) {
    if (InPercentRange(value)) noiseReductionStrength = value;
}

void ImageProcessParam::SetNoiseReductionThreshold(int value) {
    if (InPercentRange(value)) noiseReductionThreshold = value;
}

void ImageProcessParam::SetBasicNoiseReductionStrength(int value) {
    if (InPercentRange(value)) basicNoiseReductionStrength = value;
}

void ImageProcessParam::SetLook(const std::string& name) {
    // This overwrites a linear or file-profile mode too, so a caller that wants one of those sets
    // colorMode after the look.
    colorMode = IsGrayscaleLook(name) ? ColorModeGrayscale : ColorModeColor;
    lookName = name;
}

bool ImageProcessParam::IsGrayscaleLook(const std::string& name) {
    const ColorServices* services = ColorServices::Get();
    // Without colour services no look counts as grayscale, and SetLook then chooses colour.
    if (!services) return false;
    const std::vector<std::string> looks = services->GetGrayscaleLookList();
    return std::find(looks.begin(), looks.end(), name) != looks.end();
}

void ImageProcessParam::SetClickBalance(uint16_t a, uint16_t b, uint16_t c) {
    clickBalance[0] = a;
    clickBalance[1] = b;
    clickBalance[2] = c;
    // (0, 5000, 0) sets the white point to 5000. Any other triple, (0, 0, 0) included, leaves the
    // earlier white point standing, and SameBalance still compares it.
    if (a == 0 && b != 0 && c == 0) whitePoint = b;
}

// The output space mode and the working space name belong to no group, so they stay the target's
// own whichever groups are given.
void ImageProcessParam::CopyGroups(const ImageProcessParam& source, const std::vector<int>& groups) {
    for (int group : groups) {
        switch (group) {
        case GroupCrop: crop = source.crop; break;
        case GroupRotation: rotation = source.rotation; break;
        case GroupExposure: exposureCompensation = source.exposureCompensation; break;
        case GroupTone:
            levelsEnabled = source.levelsEnabled;
            std::copy(source.levels, source.levels + 3, levels);
            std::copy(source.referenceLevels, source.referenceLevels + 3, referenceLevels);
            break;
        case GroupBalance:
            lighting = source.lighting;
            balanceType = source.balanceType;
            std::copy(source.autoBalance, source.autoBalance + 3, autoBalance);
            std::copy(source.clickBalance, source.clickBalance + 3, clickBalance);
            std::copy(source.customBalance, source.customBalance + 3, customBalance);
            balanceSource = source.balanceSource;
            whitePoint = source.whitePoint;
            lightingIndex = source.lightingIndex;
            // The member is a true array, so sizeof covers all seven triples, not just the one in
            // force.
            std::memcpy(fineTuneBalance, source.fineTuneBalance, sizeof(fineTuneBalance));
            break;
        // A source in linear mode arrives here as colour or grayscale, so the target can differ
        // from it even after every group is copied.
        case GroupLook: SetLook(source.lookName); break;
        case GroupNoise:
            noiseReductionMode = source.noiseReductionMode;
            noiseReductionStrength = source.noiseReductionStrength;
            noiseReductionThreshold = source.noiseReductionThreshold;
            basicNoiseReductionStrength = source.basicNoiseReductionStrength;
            break;
        case GroupSharpen:
            sharpenMode = source.sharpenMode;
            sharpenAmount = source.sharpenAmount;
            sharpenRadius = source.sharpenRadius;
            sharpenThreshold = source.sharpenThreshold;
            break;
        case GroupLensOptimization: lensOptimization = source.lensOptimization; break;
        default: break; // IPTC and tagging are not in the set; unknown ids are skipped
        }
    }
}

// Amounts count even when the modes are off: two sets with sharpening off but amounts 67 and 50
// are different.
bool ImageProcessParam::SameSharpenAndNoise(const ImageProcessParam& o) const {
    return sharpenMode == o.sharpenMode && sharpenAmount == o.sharpenAmount && sharpenRadius == o.sharpenRadius &&
           sharpenThreshold == o.sharpenThreshold && noiseReductionMode == o.noiseReductionMode &&
           noiseReductionStrength == o.noiseReductionStrength && noiseReductionThreshold == o.noiseReductionThreshold &&
           basicNoiseReductionStrength == o.basicNoiseReductionStrength;
}

bool ImageProcessParam::SameBalance(const ImageProcessParam& o) const {
    // Once this passes, both sets have the same lightingIndex, so the single range check below
    // covers both arrays.
    if (lighting != o.lighting || lightingIndex != o.lightingIndex || balanceType != o.balanceType ||
        whitePoint != o.whitePoint || !SameTriple(autoBalance, o.autoBalance) ||
        !SameTriple(clickBalance, o.clickBalance) || !SameTriple(customBalance, o.customBalance))
        return false;
    // Only the triple in force counts. A pasted or driver-given set may name
    // no triple at all (an index outside the seven): then none is compared.
    if (lightingIndex >= 0 && lightingIndex < kLightingTriples &&
        !SameTriple(fineTuneBalance[lightingIndex], o.fineTuneBalance[lightingIndex]))
        return false;
    return true;
}

bool ImageProcessParam::Equals(const ImageProcessParam& o, const Ignore& ignore) const {
    if (!ignore.sharpenAndNoise && !SameSharpenAndNoise(o)) return false;
    // Floats are compared exactly, so a set whose exposure or rotation is NaN is not even equal to
    // itself. The reference levels take no part in the comparison.
    if (exposureCompensation != o.exposureCompensation || !SameBalance(o) || lookName != o.lookName ||
        colorMode != o.colorMode || rotation != o.rotation || levelsEnabled != o.levelsEnabled ||
        lensOptimization != o.lensOptimization)
        return false;
    for (int i = 0; i < 3; ++i)
        if (levels[i] != o.levels[i]) return false;
    if (!ignore.crop && crop != o.crop) return false;
    if (!ignore.balanceSource && balanceSource != o.balanceSource) return false;
    if (!ignore.outputSpaceMode && outputSpaceMode != o.outputSpaceMode) return false;
    if (!ignore.workingSpaceName && workingSpaceName != o.workingSpaceName) return false;
    return true;
}

bool ImageProcessParam::operator==(const ImageProcessParam& other) const { return Equals(other, Ignore{}); }

bool ImageProcessParam::EqualsExceptCrop(const ImageProcessParam& other) const {
    Ignore ignore;
    ignore.crop = true;
    return Equals(other, ignore);
}

bool ImageProcessParam::EqualsExceptCropAndNames(const ImageProcessParam& other) const {
    Ignore ignore;
    ignore.crop = ignore.balanceSource = ignore.outputSpaceMode = ignore.workingSpaceName = true;
    return Equals(other, ignore);
}

// Beyond its name, this also passes over the crop and the working space name; the output space
// mode and balance source still count.
bool ImageProcessParam::EqualsExceptSharpenAndNoise(const ImageProcessParam& other) const {
    Ignore ignore;
    ignore.sharpenAndNoise = ignore.crop = ignore.workingSpaceName = true;
    return Equals(other, ignore);
}

// Unlike the test above, this one does compare the crop.
bool ImageProcessParam::EqualsExceptSharpenNoiseAndSpace(const ImageProcessParam& other) const {
    Ignore ignore;
    ignore.sharpenAndNoise = ignore.outputSpaceMode = ignore.workingSpaceName = true;
    return Equals(other, ignore);
}

bool ImageProcessParam::ConvertCustomBalanceToClickBalance(ImageProcessParam& params) {
    if (params.balanceType != BalanceCustom) return false;
    params.balanceType = BalanceClick;
    // Must run before the custom triple is cleared, since it reads it. A custom (0, K, 0) sets the
    // white point here as well.
    params.SetClickBalance(params.customBalance[0], params.customBalance[1], params.customBalance[2]);
    std::fill(params.customBalance, params.customBalance + 3, uint16_t(0));
    return true;
}

void ImageProcessParam::CheckSharpenSettings(int32_t triple[3], const int32_t defaults[3]) {
    const bool valid =
        triple[0] >= 0 && triple[0] <= 20 && triple[1] >= 0 && triple[1] <= 100 && triple[2] >= 0 && triple[2] <= 255;
    // One bad member costs all three: (10, 50, 300) loses its good amount and radius too. The
    // defaults are copied unchecked.
    if (!valid) std::copy(defaults, defaults + 3, triple);
}

int ImageProcessParam::WholeDegrees(float rotation) {
    // Any turn is far inside this; the comparison fails for a NaN as well.
    constexpr float kBeyondAnyTurn = 1073741824.0f;
    if (!(rotation > -kBeyondAnyTurn && rotation < kBeyondAnyTurn)) return kNoWholeDegrees;
    // Truncates toward zero: 90.7 gives 90. A turn of -1.5 gives -1, the same number as
    // kNoWholeDegrees, and neither is a quarter turn.
    return int(rotation);
}

// No wrapping and no tolerance: 360, -90 and 89.99 all answer false.
bool ImageProcessParam::IsQuarterTurn(float rotation) {
    return rotation == 0.0f || rotation == 90.0f || rotation == 180.0f || rotation == 270.0f;
}

float ImageProcessParam::RoundLevel(float value) {
    if (value == 0.0f) return 0.0f;
    // Adding a half before the floor rounds halves upward: 0.25 becomes 0.3, but -0.25 becomes
    // -0.2.
    const double scaled = std::floor(double(value) * 10.0 + 0.5);
    // NaN, infinities and values whose tenths overflow 32 bits come back unrounded.
    if (!std::isfinite(scaled) || scaled > 2147483647.0 || scaled < -2147483648.0) return value;
    return float(int32_t(scaled)) / 10.0f;
}

float ImageProcessParam::SnapLevel(float level, const float (&references)[3]) {
    float snapped = RoundLevel(level);
    // Kept apart because snapped may change in the loop while each reference must be tested
    // against the rounded level. Level 12.3 with reference 12.34 gives 12.34; if several
    // references match, the last wins.
    const float rounded = snapped;
    for (float reference : references)
        if (RoundLevel(reference) == rounded) snapped = reference;
    return snapped;
}

int ImageProcessParam::ExposureTenths(float stops) {
    const double scaled = double(stops) * 10.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 2147483647.0) return 0;
    // -0.25 is -2.5 tenths and becomes -3.
    return int(std::lround(scaled));
}

float ImageProcessParam::SnapExposure(int tenths, float own) {
    // With 3 tenths, an own exposure of 0.333 is handed back as it is, while 0.5 gives 0.3. The
    // finite test is needed because ExposureTenths answers 0 for NaN, which would otherwise match
    // 0 tenths.
    return std::isfinite(own) && ExposureTenths(own) == tenths ? own : float(tenths) * 0.1f;
}

} // namespace NimbalCore
