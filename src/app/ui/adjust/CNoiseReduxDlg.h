#pragma once
// The Noise Reduction dialog with a radius: the type list, a radius row and
// a strength row (or the expert strength alone), Low, Medium, High, At
// Capture and Preview.
#include "CAdjustRowsDlg.h"
#include "NoiseReductionPresenter.h"

#include <optional>

class wxChoice;

class CNoiseReduxDlg : public CAdjustRowsDlg {
public:
    CNoiseReduxDlg(NoiseReductionPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget);

private:
    void InitControls() override;
    void Sync() override;

    NoiseReductionPresenter& noise_;
    wxChoice* types_ = nullptr;
    wxStaticText* captions_[2] = {};
    wxStaticText* minimum_[2] = {};
    wxStaticText* maximum_[2] = {};
    wxStaticText* ticks_ = nullptr;
    // Empty until the rows first take a type's ranges.
    std::optional<NimbalCore::ImageProcessParam::NoiseReductionMode> configuredType_;
};
