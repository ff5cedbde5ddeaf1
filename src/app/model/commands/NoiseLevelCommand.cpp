/*
 * Turns a noise menu id into a noise-reduction mode and sets it through ImageCommandRun. The mode
 * is chosen inside the callback because the low level depends on what the image passed in offers.
 */
#include "NoiseLevelCommand.h"

#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageCommandRun.h"

#include <algorithm>

void NoiseLevelCommand::Run(ImageCommandDocument& document, int id) {
    // Captured by value for the callback: outside a sheet, low stays NoiseBasic even when the
    // image offers NoiseBasicRadius.
    const bool sheet = document.CommandKind() == ImageCommandDocument::Kind::kSheet;
    ImageCommandRun::Run(
        document, 0, 0,
        [id, sheet](NimbalCore::Image& image, NimbalCore::ImageProcessParam& p) {
            using P = NimbalCore::ImageProcessParam;
            // An id that is neither low nor medium ends up as off.
            P::NoiseReductionMode mode = P::NoiseOff;
            if (id == kCmdNoiseLow) {
                // The newest cameras' basic reduction takes the place of
                // the older one in a sheet that holds both kinds.
                const std::vector<P::NoiseReductionMode> modes = image.GetNoiseReductionModes();
                mode = sheet && std::find(modes.begin(), modes.end(), P::NoiseBasicRadius) != modes.end()
                           ? P::NoiseBasicRadius
                           : P::NoiseBasic;
            } else if (id == kCmdNoiseMedium) {
                mode = P::NoiseAdvanced;
            }
            p.SetNoiseReductionMode(mode);
            return ImageCommandRun::Outcome::kApply;
        },
        ImageCommandRun::Step::kNone);
}
