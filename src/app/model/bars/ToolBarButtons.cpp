/*
 * Holds the fixed button tables of four toolbars, each handed out by its own function. A table is
 * a local static, built on the first call and shared by reference afterwards, so callers can keep
 * the reference for as long as the program runs.
 */
#include "ToolBarButtons.h"

#include "ImageCommandIds.h"

namespace {

using S = ToolBarButton::Style;
// Separators are entries of the table too and count in its second number: the first table's 11 are
// nine buttons and two separators.
constexpr ToolBarButton kSeparator{0, 0, S::kSeparator};

} // namespace

// The first number of each button runs on across separators, so 5 follows 4 although a separator
// stands between them.
const ToolBarTable& ToolsBarTable() {
    static const ToolBarTable table{146,
                                    11,
                                    16,
                                    15,
                                    0,
                                    0,
                                    {{0, kCmdSelectTool, S::kCheckGroup},
                                     {1, kCmdCropTool, S::kCheckGroup},
                                     {2, kCmdClickBalanceTool, S::kCheckGroup},
                                     {3, kCmdCloseUpTool, S::kCheckGroup},
                                     {4, kCmdHandTool, S::kCheckGroup},
                                     kSeparator,
                                     {5, kCmdTag, S::kButton},
                                     {6, kCmdUntag, S::kButton},
                                     kSeparator,
                                     {7, kCmdRotateCw, S::kButton},
                                     {8, kCmdRotateCcw, S::kButton}}};
    return table;
}

const ToolBarTable& SoundBarTable() {
    static const ToolBarTable table{
        164, 2, 28, 24, 0, 0, {{0, kCmdPlaySounds, S::kButton}, {1, kCmdStopSounds, S::kButton}}};
    return table;
}

const ToolBarTable& AutoAtCaptureBarTable() {
    static const ToolBarTable table{
        254, 3, 40, 40, 32, 32, {{0, kCmdAutoScene, S::kButton}, kSeparator, {1, kCmdOriginalSettings, S::kButton}}};
    return table;
}

const ToolBarTable& AutoExposureBarTable() {
    static const ToolBarTable table{253, 1, 16, 15, 0, 0, {{0, kCmdAutoExposure, S::kButton}}};
    return table;
}
