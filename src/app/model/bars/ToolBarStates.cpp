/*
 * Works out button states as plain lists of (command, state) pairs and leaves it to the caller to
 * set them on the controls. The tools bar takes two inputs, the focused image and the frame's
 * current tool, and the tool can be corrected on the way. The automatic-settings bars depend on
 * the image alone, and the sound bar on the two states handed in. Nothing is kept between calls.
 */
#include "ToolBarStates.h"

#include "MainFrameState.h"
#include "ImageCommandIds.h"

#include <algorithm>

namespace {

// The pressed bit is added to a base state with OR: 4 becomes 5 and 16 becomes 17.
constexpr int kPressed = 1;

// The order the tool buttons are set in.
constexpr int kToolOrder[] = {MainFrameState::kToolSelect, MainFrameState::kToolCrop, MainFrameState::kToolClickBalance,
                              MainFrameState::kToolCloseUp, MainFrameState::kToolScrollingHand};

// The current tool (Select when the frame holds no tool); 0 without a frame.
int CurrentTool(int* currentTool) {
    if (!currentTool) return 0;
    // The correction is written through the pointer, so asking for the states can change the
    // frame's own tool.
    if (!MainFrameState::IsTool(*currentTool)) *currentTool = MainFrameState::kToolSelect;
    return *currentTool;
}

} // namespace

ButtonStates ToolsBarClearStates(int* currentTool) {
    const int current = CurrentTool(currentTool);
    ButtonStates states;
    for (int tool : kToolOrder) {
        int state = kButtonGreyed;
        // Click balance has nothing to press without an image.
        if (tool == current && tool != MainFrameState::kToolClickBalance) state = kButtonGreyedPressed;
        states.push_back({tool, state});
    }
    for (int command : {kCmdTag, kCmdUntag, kCmdRotateCw, kCmdRotateCcw}) states.push_back({command, kButtonGreyed});
    return states;
}

ButtonStates ToolsBarStatesFor(NimbalCore::Image& image, int* currentTool) {
    const int current = CurrentTool(currentTool);
    ButtonStates states;
    for (int tool : kToolOrder) {
        int state = kButtonEnabled;
        if (tool == MainFrameState::kToolClickBalance && !image.CanClickBalance()) state = kButtonGreyed;
        // A current click balance tool on an image that cannot use it ends as 16 | 1 = 17, whereas
        // ToolsBarClearStates leaves it at 16.
        if (tool == current) state |= kPressed;
        states.push_back({tool, state});
    }
    const int rotation = image.IsAvailable() ? kButtonEnabled : kButtonGreyed;
    states.push_back({kCmdTag, kButtonEnabled});
    states.push_back({kCmdUntag, kButtonEnabled});
    states.push_back({kCmdRotateCw, rotation});
    states.push_back({kCmdRotateCcw, rotation});
    return states;
}

ButtonStates AutoAtCaptureStatesFor(NimbalCore::Image& image) {
    const std::vector<NimbalCore::ImageProcessParam::BalanceType> types = image.GetSupportedBalanceTypes();
    // Either source is enough. OffersAutoScene in AutomaticSettingsCommand.cpp makes the same
    // test, so change both together or the button and its command will disagree.
    const bool autoScene =
        std::find(types.begin(), types.end(), NimbalCore::ImageProcessParam::BalanceAuto) != types.end() ||
        image.HasAutoParams();
    return {{kCmdAutoScene, autoScene ? kButtonEnabled : kButtonGreyed},
            {kCmdOriginalSettings, image.HasAtCaptureParams() ? kButtonEnabled : kButtonGreyed}};
}

ButtonStates AutoAtCaptureIndeterminate() {
    return {{kCmdAutoScene, kButtonGreyed}, {kCmdOriginalSettings, kButtonGreyed}};
}

ButtonStates AutoExposureStatesFor(NimbalCore::Image& image) {
    return {{kCmdAutoExposure, image.HasAutoParams() ? kButtonEnabled : kButtonGreyed}};
}

ButtonStates AutoExposureIndeterminate() { return {{kCmdAutoExposure, kButtonGreyed}}; }

ButtonStates SoundBarStates(int play, int stop) {
    // Only the low 16 bits are kept; 4 and 16 pass through unchanged.
    return {{kCmdPlaySounds, play & 0xFFFF}, {kCmdStopSounds, stop & 0xFFFF}};
}
