#pragma once
// The exporter's progress reaching a batch's progress window. Following the
// strips (one image saved): the bar shows the percent and Cancel ends the
// rendering. Otherwise the window only stays painted and hears its Cancel
// button, which the batch reads between images, so the image being written
// is always finished or removed.
#include "ProgressCB.h"
#include "SendImageUI.h"

class ProgressWindowCB : public NimbalCore::ProgressCB {
public:
    ProgressWindowCB(SendImageUI::Progress& window, bool followStrips) : window_(window), follow_(followStrips) {}
    bool Progress(int percent) override {
        if (follow_) return window_.Follow(percent);
        window_.KeepResponsive();
        return true;
    }

private:
    SendImageUI::Progress& window_;
    bool follow_;
};
