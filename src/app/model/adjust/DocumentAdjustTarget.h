#pragma once
// The adjustment setters of both documents: each selected image (the
// preview's one image) gets a copy of its parameters with the dialog's
// values, applied through the document. A contact sheet holds its lock and
// wait cursor for the call and names the images that refused the values
// once at the end; the preview tells the user at once.
#include "AdjustmentTarget.h"
#include "ImageCommandDocument.h"

class DocumentAdjustTarget : public AdjustmentTarget {
public:
    explicit DocumentAdjustTarget(ImageCommandDocument& document) : document_(document) {}

    void SetExposureAndTone(int tenths, const float* levels) override;
    void SetWhitePoint(int kelvin) override;
    void SetColorBalance(const std::array<int16_t, 3>& triple) override;
    void SetLensOptimization(int strength) override;
    void SetSharpening(int amount, int radiusTenths, int threshold) override;
    void SetNoiseReduction(NimbalCore::ImageProcessParam::NoiseReductionMode type, int strength, int radiusPercent,
                           int expertStrength) override {
        ApplyNoiseReduction(type, strength, radiusPercent, expertStrength, RadiusTo::kImagesWithRadius);
    }
    // Which images take the radius percent: those whose types include a
    // radius type (a preview), every one (OK of the dialog with a radius) or none
    // (OK of the dialog without).
    enum class RadiusTo { kImagesWithRadius, kEvery, kNone };
    void ApplyNoiseReduction(NimbalCore::ImageProcessParam::NoiseReductionMode type, int strength, int radiusPercent,
                             int expertStrength, RadiusTo radiusTo);
    void RevertLastUndo(bool pop) override { document_.RevertLastUndo(pop); }

    // The moiré threshold: 0 switches noise reduction off, any other value
    // is the strength of moiré reduction.
    void SetMoireThreshold(int threshold);

private:
    ImageCommandDocument& document_;
};
