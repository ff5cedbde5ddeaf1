#pragma once
// Every adjustment of one image held as a value (sharpening, noise
// reduction, exposure, lighting and balance, the look, rotation and crop,
// tone levels, lens optimisation and the output space). Sets are copied
// whole or by group and compared by several equality tests, each blind to
// what its caller does not care about.
#include "NbRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NimbalCore {

class ImageProcessParam {
public:
    enum ParamGroup : int {
        GroupCrop = 0,
        GroupRotation = 1,
        GroupExposure = 2,
        GroupTone = 3,
        GroupBalance = 4,
        GroupLook = 5,
        GroupNoise = 6,
        GroupSharpen = 7,
        GroupIPTC = 8,
        GroupTagging = 9,
        GroupLensOptimization = 10,
    };

    // An image's answer to a set that does not fit it; 0 is valid.
    enum ValidationCodes : int {
        Valid = 0,
        AutoLightingUnsupported = 1,
        NoAtCaptureParams = 2,
        CannotClickBalance = 3,
        ZeroBalanceTriple = 4,
        LightingUnsupported = 5,
        AutoLightingWithClickBalance = 6,
        AsShotWithClickBalance = 7,
        CannotSharpen = 8,
        NoiseModeUnsupported = 9,
        CannotAdjustExposure = 10,
        ExposureOutOfRange = 11,
        RotationNotWhole = 12,
        RotationNotQuarter = 13,
        CropOutside = 14,
        // The older raw kind's crops lie on even pixels.
        CropMisaligned = 15,
        LookUnavailable = 16,
        BalanceFromOtherCamera = 17,
        BalanceTypeRejected = 18,
        MonochromeOnColor = 19,
        CannotAdjustWhitePoint = 20,
        CheckFailed = 21,
        CannotAdjustColorBalance = 22,
        ColorBalanceOutOfLimits = 23,
        CannotAdjustTone = 24,
        LevelsTooClose = 26,
        LevelsOutOfOrder = 27,
        ShadowTooLow = 28,
        ShadowTooHigh = 29,
        MidtoneTooLow = 30,
        MidtoneTooHigh = 31,
        HighlightTooLow = 32,
        HighlightTooHigh = 33,
        LensOptimizationOutOfRange = 34,
        CannotOptimizeLens = 35,
    };

    // The modes below are scoped, so a bare number is refused where a mode
    // belongs; `using enum` keeps their names reachable through the class
    // (ImageProcessParam::LightingDaylight). g++ 12 stops with an internal
    // error on such a name inside a generic lambda: name the lambda's
    // parameter type there.

    // `lighting`: the four presets, the lighting as shot (needs the
    // at-capture set), auto, and none (monochrome images).
    enum class Lighting : int32_t {
        LightingDaylight = 0,
        LightingTungsten = 1,
        LightingFluorescent = 2,
        LightingFlash = 3,
        LightingAsShot = 4,
        LightingAuto = 5,
        LightingNone = 6,
    };
    using enum Lighting;

    // `balanceType`: below BalanceCustom a preset (the preset is `lighting`),
    // then the camera's custom and auto balances, a click balance, and no
    // balance at all (monochrome images).
    enum class BalanceType : int32_t {
        BalanceDaylight = 0,
        BalanceTungsten = 1,
        BalanceFluorescent = 2,
        BalanceFlash = 3,
        BalanceCustom = 4,
        BalanceAuto = 5,
        BalanceClick = 6,
        BalanceNone = 7,
    };
    using enum BalanceType;

    // `colorMode`; linear output has no look and no sharpening. Finished
    // files also render in their own profile's space.
    enum class ImageColorMode : int32_t {
        ColorModeColor = 0,
        ColorModeLinear = 1,
        ColorModeGrayscale = 2,
        ColorModeFileProfile = 3,
    };
    using enum ImageColorMode;

    // `outputSpaceMode`: the named working space, or the fixed default space.
    enum class OutputSpaceMode : int32_t {
        OutputSpaceWorking = 0,
        OutputSpaceDefault = 1,
    };
    using enum OutputSpaceMode;

    // `noiseReductionMode`: off, or one of the modes an image lists. The
    // radius modes keep a level (radius) beside the strength.
    enum class NoiseReductionMode : int32_t {
        NoiseOff = 0,
        NoiseBasic = 1,
        NoiseAdvanced = 2,
        NoiseMoire = 3,
        NoiseAdvancedRadius = 4,
        NoiseMoireRadius = 5,
        NoiseExpert = 6,
        NoiseBasicRadius = 7,
        NoiseNone = 8, // a finished file's: no raw kind offers it
    };
    using enum NoiseReductionMode;

    // `sharpenMode`: off, or the image kind's own sharpening. Finished files
    // keep a mode of their own that no raw kind offers.
    enum class SharpenMode : int32_t {
        SharpenOff = 0,
        SharpenOwn = 1,
        SharpenFinishedFile = 3,
    };
    using enum SharpenMode;

    static constexpr int kLightingTriples = 7;
    // The smallest crop, in pixels across and down: a picture smaller than
    // this has no crop an image's check takes.
    static constexpr int kSmallestCropSide = 8;
    // A lighting's fine-tune triple is the one at its own number, and the
    // other way round.
    static constexpr int32_t TripleIndexOf(Lighting lighting) { return static_cast<int32_t>(lighting); }
    static constexpr Lighting LightingOfTriple(int32_t index) { return static_cast<Lighting>(index); }
    // The preset balance of a preset lighting (daylight to flash): the
    // presets number alike in both.
    static constexpr BalanceType PresetBalanceOf(Lighting lighting) { return static_cast<BalanceType>(lighting); }
    // A lighting, and the fine-tune triple in force with it.
    void SetLighting(Lighting value) {
        lighting = value;
        lightingIndex = TripleIndexOf(value);
    }

    ImageProcessParam() = default;
    ImageProcessParam(const ImageProcessParam&) = default;
    ImageProcessParam& operator=(const ImageProcessParam&) = default;
    virtual ~ImageProcessParam() = default;

    virtual float GetExposureCompensation() const { return exposureCompensation; }
    virtual uint16_t GetWhitePoint() const { return whitePoint; }

    NbRect GetCropRect() const { return crop; }
    std::string GetLookName() const { return lookName; }
    void SetBalanceName(const std::string& name) { balanceSource = name; }
    std::string GetWorkingSpaceName() const { return workingSpaceName; }

    void SetNoiseReductionMode(NoiseReductionMode mode) { noiseReductionMode = mode; }
    // Values outside 0..100 leave the member as it is.
    void SetNoiseReductionStrength(int value);
    void SetNoiseReductionThreshold(int value);
    void SetBasicNoiseReductionStrength(int value);

    // A grayscale look switches the set to grayscale, any other to colour.
    void SetLook(const std::string& name);
    static bool IsGrayscaleLook(const std::string& name);
    // (0, K, 0) also names the white point K.
    void SetClickBalance(uint16_t a, uint16_t b, uint16_t c);
    void CopyGroups(const ImageProcessParam& source, const std::vector<int>& groups);

    bool operator==(const ImageProcessParam& other) const;
    bool operator!=(const ImageProcessParam& other) const { return !(*this == other); }
    bool EqualsExceptCrop(const ImageProcessParam& other) const;
    bool EqualsExceptCropAndNames(const ImageProcessParam& other) const;
    bool EqualsExceptSharpenAndNoise(const ImageProcessParam& other) const;
    bool EqualsExceptSharpenNoiseAndSpace(const ImageProcessParam& other) const;

    // A custom balance becomes the same click balance; true when it did.
    static bool ConvertCustomBalanceToClickBalance(ImageProcessParam& params);
    // An (amount, radius, threshold) triple outside 0..20, 0..100, 0..255
    // is replaced whole by the defaults.
    static void CheckSharpenSettings(int32_t triple[3], const int32_t defaults[3]);
    // A level kept to one decimal (0 stays 0).
    static float RoundLevel(float value);
    // A level kept to one decimal, or a reference level at its full
    // precision when the level is that reference's one-decimal form: the
    // level then means the reference, not a number near it.
    static float SnapLevel(float level, const float (&references)[3]);
    // An exposure compensation in tenths of a stop, rounded half away from
    // zero (0 for a value no tenths can hold).
    static int ExposureTenths(float stops);
    // An exposure given in tenths of a stop: the image's own exposure when
    // the tenths are its nearest (a driver may keep exposure in other steps,
    // and handing its own value back is no change), else the tenths.
    static float SnapExposure(int tenths, float own);
    // A rotation in whole degrees, truncated as a conversion to int would,
    // for switching on quarter turns. A value that is not a number or lies
    // past what any turn could be (a float no int holds among them) answers
    // kNoWholeDegrees, no quarter turn and safe to count with, instead of a
    // conversion that overflows.
    static constexpr int kNoWholeDegrees = -1;
    static int WholeDegrees(float rotation);
    // Whether a rotation is one of the quarter turns a parameter set may
    // hold: 0, 90, 180 or 270 degrees exactly.
    static bool IsQuarterTurn(float rotation);

    SharpenMode sharpenMode = SharpenOwn;
    int32_t sharpenAmount = 67;
    int32_t sharpenRadius = 0;
    int32_t sharpenThreshold = 0;
    NoiseReductionMode noiseReductionMode = NoiseOff;
    int32_t noiseReductionStrength = 0;
    int32_t noiseReductionThreshold = 0;
    int32_t basicNoiseReductionStrength = 0;
    float exposureCompensation = 0.0f;
    Lighting lighting = LightingDaylight;
    int32_t lightingIndex = 0;
    std::string lookName;
    ImageColorMode colorMode = ColorModeColor;
    float rotation = 0.0f;
    BalanceType balanceType = BalanceDaylight;
    uint16_t whitePoint = 0;
    uint16_t autoBalance[3] = {0, 0, 0};
    uint16_t clickBalance[3] = {0, 0, 0};
    uint16_t customBalance[3] = {0, 0, 0};
    uint16_t fineTuneBalance[kLightingTriples][3] = {};
    NbRect crop;
    std::string balanceSource;
    OutputSpaceMode outputSpaceMode = OutputSpaceWorking;
    std::string workingSpaceName;
    float levels[3] = {0.0f, 0.0f, 0.0f};
    float referenceLevels[3] = {0.0f, 0.0f, 0.0f};
    bool levelsEnabled = false;
    int32_t lensOptimization = -1;

private:
    // What one equality test leaves out.
    struct Ignore {
        bool crop = false;
        bool balanceSource = false;
        bool outputSpaceMode = false;
        bool workingSpaceName = false;
        bool sharpenAndNoise = false;
    };
    bool Equals(const ImageProcessParam& other, const Ignore& ignore) const;
    bool SameSharpenAndNoise(const ImageProcessParam& other) const;
    bool SameBalance(const ImageProcessParam& other) const;
};

} // namespace NimbalCore
