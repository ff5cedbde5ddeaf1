#pragma once
// The Moiré Threshold dialog: one slider from 0 to 100 with its value and
// five range labels; no Preview box.
#include "CAdjustmentDlgBase.h"
#include "MoireThresholdPresenter.h"

class wxSlider;
class wxStaticText;

class CMoireThresholdDlg : public CAdjustmentDlgBase {
public:
    CMoireThresholdDlg(MoireThresholdPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

private:
    void InitControls() override;
    void Sync() override;
    bool OnOK() override;

    MoireThresholdPresenter& presenter_;
    wxSlider* slider_ = nullptr;
    wxStaticText* value_ = nullptr;
    wxStaticText* note_ = nullptr;
    wxStaticText* labels_[5] = {};
};
