#pragma once
// The exposure controls both exposure dialogs show: the value label with
// "EV", the Auto Exposure picture button, the slider in tenths of a stop
// and the range labels under it.
#include "ExposureSlider.h"

class wxBitmapButton;
class SliderScaleSizer;
class wxBoxSizer;
class wxSlider;
class wxStaticText;
class wxWindow;

struct CExposureSliderRow {
    // Makes the controls in parent; caption (may be null) stands before the
    // value.
    CExposureSliderRow(wxWindow* parent, const char* caption);
    // Range, ticks and labels, and the Auto Exposure button's state.
    void Init(const ExposureSlider& slider, bool autoEnabled);
    // The position and its value label.
    void Sync(const ExposureSlider& slider);

    wxBoxSizer* sizer = nullptr;
    wxSlider* slider = nullptr;
    wxStaticText* value = nullptr;
    wxStaticText* labels[4] = {};
    // The range labels' row, each label under its slider position.
    SliderScaleSizer* scale = nullptr;
    wxBitmapButton* autoExposure = nullptr;
};
