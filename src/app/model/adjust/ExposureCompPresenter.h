#pragma once
// The Exposure Compensation dialog's logic: one slider in tenths of a stop
// over the image's range, the value label, the range labels, the Auto
// Exposure button and previews through the document.
#include "AdjustmentSession.h"
#include "ExposureSlider.h"
#include "ImageCommandIds.h"

#include <string>

class ExposureCompPresenter {
public:
    enum Control : int {
        kSlider = 1001,
        kValueLabel = 1002,
        kNote = 1003,
        kAutoExposure = kCmdAutoExposure,
        kPreview = 1341,
    };

    // exposure, autoExposure in stops; the range in whole stops.
    ExposureCompPresenter(AdjustmentTarget* target, EnableTarget& dialog, float exposure, int minimum, int maximum,
                          float autoExposure, bool autoAvailable, bool mixedValues);

    // Sets every shown value; sends nothing.
    void InitDialog();
    // The thumb moved (no preview until it is released).
    void OnScroll(int position);
    void OnSliderReleased();
    void OnAutoExposure();
    void OnPreviewClicked(bool ticked);
    void OnOK();

    int Position() const { return slider.position; }

    AdjustmentSession session;
    ExposureSlider slider;
    std::string note;
    bool autoEnabled = false;

private:
    void SendPreview();

    float exposure_;
    int minimum_;
    int maximum_;
    float autoExposure_;
    bool mixedValues_;
};
