#include "LightingCommand.h"

#include "BalanceCommand.h"
#include "Image.h"
#include "ImageCommandRun.h"
#include "StringIds.h"

void LightingCommand::Run(ImageCommandDocument& document, int k) {
    ImageCommandRun::Run(document, IDS_UNDO_LIGHTING, IDS_REDO_LIGHTING,
                         [k](NimbalCore::Image& image, NimbalCore::ImageProcessParam& p) {
                             using P = NimbalCore::ImageProcessParam;
                             const P::BalanceType before = p.balanceType;
                             p.lighting = static_cast<P::Lighting>(k);
                             // A preset light is the one in force; the bars
                             // show it before a render reads it back.
                             p.lightingIndex = k;
                             // A preset balance follows the light; the auto,
                             // custom and click balances keep theirs.
                             if (before >= P::BalanceDaylight && before <= P::BalanceFlash) {
                                 // The presets number the lights as they do.
                                 p.balanceType = static_cast<P::BalanceType>(k);
                                 if (image.CanAdjustWhitePoint() && image.CanAdjustWhitePointForBalanceType(before))
                                     p.whitePoint = BalanceCommand::StandardWhitePoint(image, k);
                             }
                             return ImageCommandRun::Outcome::kApply;
                         });
}
