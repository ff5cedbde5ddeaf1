#pragma once
// The Sharpening dialog: amount, radius and threshold rows, the None, Low,
// Medium and High presets, At Capture and Preview.
#include "CAdjustRowsDlg.h"
#include "SharpenPresenter.h"

class CSharpenDlg : public CAdjustRowsDlg {
public:
    CSharpenDlg(SharpenPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

private:
    void InitControls() override;
    void Sync() override;

    SharpenPresenter& sharpen_;
    wxStaticText* labels_[6] = {};
};
