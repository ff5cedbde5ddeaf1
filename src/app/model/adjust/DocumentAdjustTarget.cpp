#include "DocumentAdjustTarget.h"

#include "Image.h"
#include "ImageCommandRun.h"
#include "NoiseReductionPresenter.h"

using NimbalCore::Image;
using NimbalCore::ImageProcessParam;

namespace {

void ApplyToSelection(ImageCommandDocument& document, const ImageCommandRun::Change& change) {
    // No step of its own: the dialog's command holds the step.
    ImageCommandRun::Run(document, 0, 0, change, ImageCommandRun::Step::kNone);
}

} // namespace

void DocumentAdjustTarget::SetExposureAndTone(int tenths, const float* levels) {
    const bool sheet = document_.CommandKind() == ImageCommandDocument::Kind::kSheet;
    std::array<float, 3> given{};
    if (levels) given = {levels[0], levels[1], levels[2]};
    const bool withLevels = levels != nullptr;
    ApplyToSelection(document_, [=](Image& image, ImageProcessParam& p) {
        // The image's own exposure handed back as the slider's tenths of it
        // (a driver may keep other steps) is no change.
        p.exposureCompensation = ImageProcessParam::SnapExposure(tenths, p.exposureCompensation);
        if (withLevels) {
            const bool tone = image.CanAdjustTone();
            // A sheet stores the levels also where the image cannot use
            // them yet; the preview only where it can.
            if (tone || sheet) {
                bool moved = false;
                for (int i = 0; i < 3; ++i) {
                    const float level = ImageProcessParam::SnapLevel(given[size_t(i)], p.referenceLevels);
                    moved |= level != p.levels[i];
                    p.levels[i] = level;
                }
                // The levels are put in force once the user sets them: the
                // ones the image has, handed back unmoved (a preview ticked,
                // OK after an exposure alone), leave the image as it was.
                if (tone && moved) p.levelsEnabled = true;
            }
        }
        return ImageCommandRun::Outcome::kApply;
    });
}

void DocumentAdjustTarget::SetWhitePoint(int kelvin) {
    ApplyToSelection(document_, [kelvin](Image&, ImageProcessParam& p) {
        p.whitePoint = uint16_t(kelvin);
        return ImageCommandRun::Outcome::kApply;
    });
}

void DocumentAdjustTarget::SetColorBalance(const std::array<int16_t, 3>& triple) {
    ApplyToSelection(document_, [triple](Image&, ImageProcessParam& p) {
        const int lighting = p.lightingIndex;
        if (lighting < 0 || lighting >= ImageProcessParam::kLightingTriples) return ImageCommandRun::Outcome::kFailure;
        for (int i = 0; i < 3; ++i) p.fineTuneBalance[lighting][i] = uint16_t(triple[size_t(i)]);
        return ImageCommandRun::Outcome::kApply;
    });
}

void DocumentAdjustTarget::SetLensOptimization(int strength) {
    ApplyToSelection(document_, [strength](Image&, ImageProcessParam& p) {
        p.lensOptimization = strength;
        return ImageCommandRun::Outcome::kApply;
    });
}

void DocumentAdjustTarget::SetSharpening(int amount, int radiusTenths, int threshold) {
    // A preview writes what OK writes: the mode is each image's own, also
    // in a sheet whose other images use another mode than the focused one.
    ApplyToSelection(document_, [=](Image&, ImageProcessParam& p) {
        p.sharpenAmount = amount;
        p.sharpenRadius = radiusTenths;
        p.sharpenThreshold = threshold;
        return ImageCommandRun::Outcome::kApply;
    });
}

void DocumentAdjustTarget::ApplyNoiseReduction(ImageProcessParam::NoiseReductionMode type, int strength,
                                               int radiusPercent, int expertStrength, RadiusTo radiusTo) {
    ApplyToSelection(document_, [=](Image& image, ImageProcessParam& p) {
        // The dialog offers the modes the image lists.
        p.SetNoiseReductionMode(type);
        if (type == ImageProcessParam::NoiseExpert) {
            p.SetBasicNoiseReductionStrength(expertStrength);
        } else {
            p.SetNoiseReductionStrength(strength);
            bool radius = radiusTo == RadiusTo::kEvery;
            if (radiusTo == RadiusTo::kImagesWithRadius) radius = NoiseReductionPresenter::OffersRadius(image);
            if (radius) p.SetNoiseReductionThreshold(radiusPercent);
        }
        return ImageCommandRun::Outcome::kApply;
    });
}

void DocumentAdjustTarget::SetMoireThreshold(int threshold) {
    ApplyToSelection(document_, [threshold](Image&, ImageProcessParam& p) {
        p.SetNoiseReductionMode(threshold != 0 ? ImageProcessParam::NoiseMoire : ImageProcessParam::NoiseOff);
        p.SetNoiseReductionStrength(threshold);
        return ImageCommandRun::Outcome::kApply;
    });
}
