#pragma once
// Shows the adjustment dialogs: the user interface gives each presenter its
// window and runs it modally over the document's window; true when the
// dialog ended with OK. Tests answer in its place.
class EnableTarget;
class ImageCommandDocument;
class ColorBalancePresenter;
class ExposureCompPresenter;
class ExposureTonePresenter;
class LensOptimizationPresenter;
class MoireThresholdPresenter;
class NoiseReductionPresenter;
class NoiseThresholdPresenter;
class SharpenPresenter;
class WhitePointPresenter;

class AdjustmentDialogs {
public:
    virtual ~AdjustmentDialogs() = default;
    virtual bool Run(ImageCommandDocument& document, ExposureCompPresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, ExposureTonePresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, WhitePointPresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, ColorBalancePresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, LensOptimizationPresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, MoireThresholdPresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, SharpenPresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, NoiseReductionPresenter& presenter) = 0;
    virtual bool Run(ImageCommandDocument& document, NoiseThresholdPresenter& presenter) = 0;

    // The window the presenters disable while they preview.
    virtual EnableTarget& DialogWindow() = 0;

    // The dialogs in use; null before the user interface sets them.
    static AdjustmentDialogs* Current();
    static void SetCurrent(AdjustmentDialogs* dialogs);
};
