/*
 * Switches images to another balance type and keeps light, type and white point consistent with
 * each other. Run hands ImageCommandRun a function that edits one image's parameters, and the two
 * white-point helpers ask the image for the kelvin range of the new type.
 */
#include "BalanceCommand.h"

#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageCommandRun.h"
#include "StringIds.h"

uint16_t BalanceCommand::StandardWhitePoint(NimbalCore::Image& image,
                                            NimbalCore::ImageProcessParam::BalanceType balanceType) {
    uint16_t low = 0, standard = 0, high = 0;
    image.GetBalanceKelvinRange(balanceType, &low, &standard, &high);
    return standard;
}

uint16_t BalanceCommand::ClampWhitePoint(NimbalCore::Image& image,
                                         NimbalCore::ImageProcessParam::BalanceType balanceType, uint16_t whitePoint) {
    uint16_t low = 0, standard = 0, high = 0;
    image.GetBalanceKelvinRange(balanceType, &low, &standard, &high);
    // With a range of 2500 to 10000, for example, 2000 becomes 2500, 12000 becomes 10000 and 5000
    // stays.
    if (whitePoint < low) return low;
    if (whitePoint > high) return high;
    return whitePoint;
}

void BalanceCommand::Run(ImageCommandDocument& document, int id) {
    using Outcome = ImageCommandRun::Outcome;
    ImageCommandRun::Run(
        document, IDS_UNDO_BALANCE, IDS_REDO_BALANCE, [id](NimbalCore::Image& image, NimbalCore::ImageProcessParam& p) {
            using P = NimbalCore::ImageProcessParam;
            if (id == kCmdBalancePreset) {
                // The preset of the light in force: the
                // presets number the lights as they do.
                const int k = p.lightingIndex;
                // An index outside daylight to flash has no preset, so the image fails with its
                // parameters untouched.
                if (k < P::TripleIndexOf(P::LightingDaylight) || k > P::TripleIndexOf(P::LightingFlash))
                    return Outcome::kFailure;
                // The order matters: the light gives the preset type, and the type gives the white
                // point.
                p.lighting = P::LightingOfTriple(k);
                p.balanceType = P::PresetBalanceOf(p.lighting);
                p.whitePoint = StandardWhitePoint(image, p.balanceType);
                return Outcome::kApply;
            }
            // An id that is neither Preset, Auto nor Click is treated as Custom.
            const P::BalanceType type = id == kCmdBalanceAuto    ? P::BalanceAuto
                                        : id == kCmdBalanceClick ? P::BalanceClick
                                                                 : P::BalanceCustom;
            p.balanceType = type;
            p.lighting = P::LightingOfTriple(p.lightingIndex);
            // The previous white point is kept where the new type allows it, unlike Preset, which
            // resets it to the standard value.
            p.whitePoint = ClampWhitePoint(image, type, p.whitePoint);
            // The range check guards the array index; with an index outside it, the fine tuning is
            // left alone.
            if (type == P::BalanceClick && p.lightingIndex >= 0 &&
                p.lightingIndex < NimbalCore::ImageProcessParam::kLightingTriples)
                for (auto& value : p.fineTuneBalance[p.lightingIndex]) value = 0;
            return Outcome::kApply;
        });
}
