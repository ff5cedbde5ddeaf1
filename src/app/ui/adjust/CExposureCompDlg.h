#pragma once
// The Exposure Compensation dialog: the slider in tenths of a stop with its
// value and range labels, the Auto Exposure picture button, Preview.
#include "CAdjustmentDlgBase.h"
#include "CExposureSliderRow.h"
#include "ExposureCompPresenter.h"

class wxStaticText;

class CExposureCompDlg : public CAdjustmentDlgBase {
public:
    CExposureCompDlg(ExposureCompPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

    // The Auto Exposure button's own picture (16 x 15).
    static wxBitmap AutoExposurePicture();

private:
    void InitControls() override;
    void Sync() override;
    void OnPreview(bool ticked) override { presenter_.OnPreviewClicked(ticked); }
    bool OnOK() override {
        presenter_.OnOK();
        return true;
    }

    ExposureCompPresenter& presenter_;
    CExposureSliderRow exposure_;
    wxStaticText* note_ = nullptr;
};
