#pragma once
// The commands that open the adjustment dialogs, in either document: the
// undo step around the dialog (Cancel takes the images back, OK applies the
// final values and closes it), the document marked while the dialog is
// open, and whether each command's item is enabled.
#include "ImageCommandDocument.h"
#include "ImageCommandIds.h"
#include "ImageCommandRules.h"

#include <optional>
#include <vector>

class AdjustmentCommands {
public:
    enum Command : int {
        kMoireThresholdControl = 1104,
        kExposureCompensation = 32806,
        kMoireThreshold = kCmdNoiseMoire,
        kSharpening = 33149,
        kNoiseReduction = 33150,
        kWhitePoint = 33152,
        kColorBalance = 33183,
        kExposureAndTone = 33187,
        kLensOptimization = 33197,
    };

    // The ids of the dialogs built so far.
    static const std::vector<int>& Ids();
    static bool Handles(int id);
    // Opens the dialog of that id; false for another id.
    static bool Run(ImageCommandDocument& document, int id);
    // The item's state; none where the item stays as it is.
    static std::optional<ImageCommandState> Update(ImageCommandDocument& document, int id);
};
