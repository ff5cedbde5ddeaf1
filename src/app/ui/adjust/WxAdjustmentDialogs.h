#pragma once
// The adjustment dialogs over real windows: each runs modally over the
// document's frame and reports the cursor to the document's first view.
#include "AdjustmentDialogs.h"
#include <wx/window.h>

#include "WxEnableTarget.h"

class wxWindow;
class wxEvtHandler;

class WxAdjustmentDialogs : public AdjustmentDialogs {
public:
    bool Run(ImageCommandDocument& document, ExposureCompPresenter& presenter) override;
    bool Run(ImageCommandDocument& document, ExposureTonePresenter& presenter) override;
    bool Run(ImageCommandDocument& document, WhitePointPresenter& presenter) override;
    bool Run(ImageCommandDocument& document, ColorBalancePresenter& presenter) override;
    bool Run(ImageCommandDocument& document, LensOptimizationPresenter& presenter) override;
    bool Run(ImageCommandDocument& document, MoireThresholdPresenter& presenter) override;
    bool Run(ImageCommandDocument& document, SharpenPresenter& presenter) override;
    bool Run(ImageCommandDocument& document, NoiseReductionPresenter& presenter) override;
    bool Run(ImageCommandDocument& document, NoiseThresholdPresenter& presenter) override;
    EnableTarget& DialogWindow() override { return window_; }

    // Makes the real dialogs the ones in use, once.
    static void Install();

private:
    template <class Dialog, class Presenter> bool Show(ImageCommandDocument& document, Presenter& presenter);

    WxEnableTarget window_;
};
