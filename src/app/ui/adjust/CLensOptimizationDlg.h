#pragma once
// The Lens Optimization dialog: the strength row, Auto, At Capture and
// Preview.
#include "CAdjustRowsDlg.h"
#include "LensOptimizationPresenter.h"

class CLensOptimizationDlg : public CAdjustRowsDlg {
public:
    CLensOptimizationDlg(LensOptimizationPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

private:
    void InitControls() override;
    void Scrolled(size_t, int code, int thumb) override { lens_.OnScroll(code, thumb); }

    LensOptimizationPresenter& lens_;
    wxStaticText* minimum_ = nullptr;
    wxStaticText* maximum_ = nullptr;
};
