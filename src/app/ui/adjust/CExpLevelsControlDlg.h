#pragma once
// The Exposure and Tone dialog: the exposure slider with its labels and the
// Auto Exposure button, the three level edits, the histogram with its
// handles, At Capture, Preview and the message line.
#include "CAdjustmentDlgBase.h"
#include "CExposureSliderRow.h"
#include "ExposureTonePresenter.h"

class CExpHistogramView;
class wxTextCtrl;

class CExpLevelsControlDlg : public CAdjustmentDlgBase {
public:
    CExpLevelsControlDlg(ExposureTonePresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

    CExpHistogramView* Histogram() const { return histogram_; }
    wxTextCtrl* LevelEdit(size_t level) const { return edits_[level]; }

private:
    void InitControls() override;
    void Sync() override;
    void OnPreview(bool ticked) override { presenter_.OnPreviewClicked(ticked); }
    bool OnOK() override {
        presenter_.OnOK();
        return true;
    }

    ExposureTonePresenter& presenter_;
    CExposureSliderRow exposure_;
    wxTextCtrl* edits_[3] = {};
    CExpHistogramView* histogram_ = nullptr;
};
