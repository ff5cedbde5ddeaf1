#pragma once
// The Exposure Compensation dialog: the slider in tenths of a stop with its
// value and range labels, the Auto Exposure picture button, Preview.
#include "CAdjustmentDlgBase.h"
#include "ExposureCompPresenter.h"

class wxSlider;
class wxStaticText;
class wxBitmapButton;

class CExposureCompDlg : public CAdjustmentDlgBase {
public:
    CExposureCompDlg(ExposureCompPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

    // The Auto Exposure button's own picture (16 x 15).
    static wxBitmap AutoExposurePicture();

private:
    void InitDialog() override;
    void Sync() override;
    void OnPreview(bool ticked) override { presenter_.OnPreviewClicked(ticked); }
    bool OnOK() override {
        presenter_.OnOK();
        return true;
    }

    ExposureCompPresenter& presenter_;
    wxSlider* slider_ = nullptr;
    wxStaticText* value_ = nullptr;
    wxStaticText* note_ = nullptr;
    wxStaticText* labels_[4] = {};
    wxBitmapButton* auto_ = nullptr;
};
