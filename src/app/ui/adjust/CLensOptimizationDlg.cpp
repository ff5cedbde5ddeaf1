/*
 * Lays out a single strength row with Auto and At Capture buttons on top of CAdjustRowsDlg. The
 * buttons call the presenter through Handle, while slider scrolling reaches it through the
 * Scrolled override, which passes on the scroll code and thumb position. The presenter must be
 * initialized before the rows and range labels are filled from it.
 */
#include "CLensOptimizationDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CLensOptimizationDlg::CLensOptimizationDlg(LensOptimizationPresenter& presenter, wxWindow* parent,
                                           wxEvtHandler* cursorTarget)
    : CAdjustRowsDlg(presenter, parent, "Lens Optimization", cursorTarget), lens_(presenter) {
    RowControls& c = AddRow(0, LensOptimizationPresenter::kSlider, LensOptimizationPresenter::kEdit,
                            LensOptimizationPresenter::kSpin);
    minimum_ = new wxStaticText(this, LensOptimizationPresenter::kMinimumLabel, "0");
    maximum_ = new wxStaticText(this, LensOptimizationPresenter::kMaximumLabel, "99");
    // The fractions place the labels at the slider's two ends. The returned sizer carries the
    // slider as well, which is why only column is added to the row below.
    wxSizer* column = SliderWithScale(c, {{minimum_, 0.0}, {maximum_, 1.0}});
    auto* sliderRow = new wxBoxSizer(wxHORIZONTAL);
    sliderRow->Add(new wxStaticText(this, wxID_ANY, "Strength"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The proportion of 1 gives spare width to the slider; caption, edit and spin stay at their
    // own size.
    sliderRow->Add(column, 1, wxEXPAND);
    sliderRow->Add(c.edit, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    sliderRow->Add(c.spin, 0, wxALIGN_CENTER_VERTICAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sliderRow, 0, wxEXPAND);
    left->Add(MakeMessageLine(), 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(LensOptimizationPresenter::kPreview, {{LensOptimizationPresenter::kAuto, "Auto"},
                                                                {LensOptimizationPresenter::kAtCapture, "At Capture"}}),
             0, wxALL, 10);
    SetSizer(row);
    // Both extra buttons are made by ButtonColumn and reached here by id, as their events travel
    // up to the dialog.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { lens_.OnAuto(); }); },
        LensOptimizationPresenter::kAuto);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { lens_.OnAtCapture(); }); },
        LensOptimizationPresenter::kAtCapture);
}

void CLensOptimizationDlg::InitControls() {
    lens_.InitDialog();
    SetUpRows(lens_.tickFrequency);
    // The texts given in the constructor only stand in until the presenter's real limits are
    // known.
    minimum_->SetLabel(wxString::FromUTF8(lens_.rows[0].minimumLabel));
    maximum_->SetLabel(wxString::FromUTF8(lens_.rows[0].maximumLabel));
}
