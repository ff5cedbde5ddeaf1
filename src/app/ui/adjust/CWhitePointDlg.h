#pragma once
// The White Point dialog: the slider in hundreds of kelvin with a tick at
// every 500 K, the kelvin label, Preview.
#include "CAdjustmentDlgBase.h"
#include "WhitePointPresenter.h"

class wxSlider;
class wxStaticText;

class CWhitePointDlg : public CAdjustmentDlgBase {
public:
    CWhitePointDlg(WhitePointPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

private:
    void InitControls() override;
    void Sync() override;
    void OnPreview(bool ticked) override { presenter_.OnPreviewClicked(ticked); }
    bool OnOK() override;

    WhitePointPresenter& presenter_;
    wxSlider* slider_ = nullptr;
    wxStaticText* value_ = nullptr;
    wxStaticText* note_ = nullptr;
    wxStaticText* lowest_ = nullptr;
    wxStaticText* standard_ = nullptr;
    wxStaticText* highest_ = nullptr;
};
