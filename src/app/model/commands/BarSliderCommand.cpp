/*
 * Turns a slider reading into one change through DocumentAdjustTarget, under the undo and redo
 * texts that fit the slider. An unknown id returns before any scope is opened.
 */
#include "BarSliderCommand.h"

#include "DocumentAdjustTarget.h"
#include "ImageCommandRun.h"
#include "StringIds.h"

#include <algorithm>
#include <cstdint>

void BarSliderCommand::Run(ImageCommandDocument& document, int id, int value) {
    if (!document.HasMainWindow()) return;
    if (id != kExposureSlider && id != kWhitePointSlider) return;
    const bool exposure = id == kExposureSlider;
    // The setter takes the sheet's lock and wait cursor itself.
    ImageCommandScope scope(document, exposure ? IDS_UNDO_EXPOSURE_COMPENSATION : IDS_UNDO_WHITE_POINT,
                            exposure ? IDS_REDO_EXPOSURE_COMPENSATION : IDS_REDO_WHITE_POINT, true, false, false, true,
                            false);
    DocumentAdjustTarget target(document);
    // The white point is limited to the 16-bit range first: 70000 becomes 65535 and -5 becomes 0.
    if (exposure)
        target.SetExposureAndTone(value, nullptr);
    else
        target.SetWhitePoint(std::clamp(value, 0, int(UINT16_MAX)));
}
