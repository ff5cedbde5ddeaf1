#pragma once
// String ids of the adjustment dialogs.
enum AdjustmentStringId : int {
    IDS_KELVIN_SUFFIX = 33153,
    IDS_ENTER_NUMBER_RANGE = 62063,
    IDS_AUTO_EXPOSURE_TIP = 62068,
};
