#pragma once
// String ids of the adjustment dialogs.
enum AdjustmentStringId : int {
    IDS_KELVIN_SUFFIX = 33153,
    IDS_SHARPEN_RADIUS_RANGE = 60059,
    IDS_SHARPEN_THRESHOLD_RANGE = 60060,
    IDS_SHARPEN_AMOUNT_RANGE = 60061,
    IDS_ENTER_NUMBER_RANGE = 62063,
    IDS_AUTO_EXPOSURE_TIP = 62068,
};
