#pragma once
// The Noise Reduction dialog without a radius: the type list and the
// threshold row, usable for the moiré type.
#include "CAdjustRowsDlg.h"
#include "NoiseThresholdPresenter.h"

class wxChoice;

class CNoiseReduxNoRadiusDlg : public CAdjustRowsDlg {
public:
    CNoiseReduxNoRadiusDlg(NoiseThresholdPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

private:
    void InitControls() override;
    void Sync() override;

    NoiseThresholdPresenter& noise_;
    wxChoice* types_ = nullptr;
    wxStaticText* minimum_ = nullptr;
    wxStaticText* maximum_ = nullptr;
};
