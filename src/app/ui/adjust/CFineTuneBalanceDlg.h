#pragma once
// The Color Balance dialog: three rows, cyan-red, magenta-green and
// yellow-blue, At Capture and Preview.
#include "CAdjustRowsDlg.h"
#include "ColorBalancePresenter.h"

class CFineTuneBalanceDlg : public CAdjustRowsDlg {
public:
    CFineTuneBalanceDlg(ColorBalancePresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

private:
    void InitControls() override;

    ColorBalancePresenter& balance_;
    wxStaticText* minimum_ = nullptr;
    wxStaticText* maximum_ = nullptr;
};
