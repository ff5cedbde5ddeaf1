#include "LightingCommand.h"

#include "BalanceCommand.h"
#include "Image.h"
#include "ImageCommandRun.h"
#include "StringIds.h"

void LightingCommand::Run(ImageCommandDocument& document, NimbalCore::ImageProcessParam::Lighting lighting) {
    ImageCommandRun::Run(document, IDS_UNDO_LIGHTING, IDS_REDO_LIGHTING,
                         [lighting](NimbalCore::Image& image, NimbalCore::ImageProcessParam& p) {
                             using P = NimbalCore::ImageProcessParam;
                             const P::BalanceType before = p.balanceType;
                             // A preset light is the one in force; the bars
                             // show it before a render reads it back.
                             p.SetLighting(lighting);
                             // A preset balance follows the light; the auto,
                             // custom and click balances keep theirs.
                             if (before >= P::BalanceDaylight && before <= P::BalanceFlash) {
                                 p.balanceType = P::PresetBalanceOf(lighting);
                                 if (image.CanAdjustWhitePoint() && image.CanAdjustWhitePointForBalanceType(before))
                                     p.whitePoint = BalanceCommand::StandardWhitePoint(image, p.balanceType);
                             }
                             return ImageCommandRun::Outcome::kApply;
                         });
}
