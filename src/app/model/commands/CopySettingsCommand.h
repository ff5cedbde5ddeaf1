#pragma once
// Copy Settings: the focused image's parameters, tag and IPTC record become
// the program's copied settings, which every document pastes from. A crop
// covering the whole image is kept as the empty rectangle, so that a paste
// gives each target its own full frame.
#include "MainFrameState.h"
#include "SettingsDocument.h"

class CopySettingsCommand {
public:
    // Nothing without the frame's state or a focused image.
    static void Run(SettingsDocument& document, MainFrameState* frame);
};
