/*
 * Shows a colour temperature slider with a text value beside it and leaves the decisions to the
 * presenter. The constructor builds the controls with provisional values, and InitControls
 * replaces them with the presenter's range, ticks and position. Slider movement and release go to
 * the presenter through BindSlider, and Sync copies its state back into the controls. OnOK hands
 * over the final thumb position before the presenter finishes.
 */
#include "CWhitePointDlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

CWhitePointDlg::CWhitePointDlg(WhitePointPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget)
    : CAdjustmentDlgBase(parent, "White Point", cursorTarget), presenter_(presenter) {
    UseSystemBeep(presenter_.session);
    // The text and the slider's start agree, 50 standing for 5000 K, but both are replaced once
    // the presenter's values arrive. The fixed width and wxST_NO_AUTORESIZE keep the slider from
    // shifting when the text changes length.
    value_ = new wxStaticText(this, WhitePointPresenter::kValueLabel, "5000\u00b0 K", wxDefaultPosition, wxSize(70, -1),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    slider_ = new wxSlider(this, WhitePointPresenter::kSlider, 50, 20, 75, wxDefaultPosition, wxSize(360, -1),
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    auto* sliderRow = new wxBoxSizer(wxHORIZONTAL);
    sliderRow->Add(value_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    sliderRow->Add(slider_, 1, wxEXPAND);
    auto* under = new wxBoxSizer(wxHORIZONTAL);
    under->Add(new wxStaticText(this, wxID_ANY, "Cool"));
    under->AddStretchSpacer();
    under->Add(new wxStaticText(this, wxID_ANY, "Warm"));
    // The range's kelvins are kept in hidden labels.
    lowest_ = new wxStaticText(this, WhitePointPresenter::kLowestLabel, "");
    standard_ = new wxStaticText(this, WhitePointPresenter::kStandardLabel, "");
    highest_ = new wxStaticText(this, WhitePointPresenter::kHighestLabel, "");
    for (wxStaticText* hidden : {lowest_, standard_, highest_}) hidden->Hide();
    note_ = new wxStaticText(this, WhitePointPresenter::kNote, "Slider does not reflect setting for all images.");

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sliderRow, 0, wxEXPAND);
    // The 78 pixel indent is the value label's width of 70 plus its gap of 8, so that "Cool"
    // begins under the slider's left end. Change it together with those two.
    left->Add(under, 0, wxEXPAND | wxLEFT, 78);
    left->Add(note_, 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(WhitePointPresenter::kPreview, {}), 0, wxALL, 10);
    SetSizer(row);

    // Movement passes the thumb's position on, while release only tells the presenter that the
    // drag is over.
    BindSlider(
        slider_, [this](int position) { presenter_.OnScroll(position); },
        [this](int) { presenter_.OnSliderReleased(); });
}

void CWhitePointDlg::InitControls() {
    presenter_.InitDialog();
    // The range goes in before SetValue at the end: a position outside the provisional 20 to 75
    // could not be taken by the slider until the range allows it.
    slider_->SetRange(presenter_.sliderMinimum, presenter_.sliderMaximum);
    slider_->ClearTicks();
    for (int tick : presenter_.ticks) slider_->SetTick(tick);
    slider_->SetPageSize(1);
    lowest_->SetLabel(wxString::FromUTF8(presenter_.lowestLabel));
    standard_->SetLabel(wxString::FromUTF8(presenter_.standardLabel));
    highest_->SetLabel(wxString::FromUTF8(presenter_.highestLabel));
    preview_->SetValue(presenter_.session.preview);
    slider_->SetValue(presenter_.position);
}

// Copies the presenter's state into the controls. The thumb is written only when it differs, so a
// position that came from the slider itself is not set again.
void CWhitePointDlg::Sync() {
    // The thumb stands on the range; the label says what is stored.
    if (slider_->GetValue() != presenter_.position) slider_->SetValue(presenter_.position);
    value_->SetLabel(wxString::FromUTF8(presenter_.valueLabel));
    note_->SetLabel(wxString::FromUTF8(presenter_.note));
    preview_->SetValue(presenter_.session.preview);
}

// The thumb is read once more before the presenter's OnOK, so that it works with the position on
// screen even if no scroll was reported for it. There is no path that returns false.
bool CWhitePointDlg::OnOK() {
    presenter_.position = slider_->GetValue();
    presenter_.OnOK();
    return true;
}
