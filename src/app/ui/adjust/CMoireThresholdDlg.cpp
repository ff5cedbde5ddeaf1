/*
 * Shows one slider with a value, five range labels and a note, driven by a
 * MoireThresholdPresenter. Each scroll reports the position to the presenter, Sync shows the state
 * that results, and OnOK stores the final slider position there.
 */
#include "CMoireThresholdDlg.h"

#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

CMoireThresholdDlg::CMoireThresholdDlg(MoireThresholdPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget)
    : CAdjustmentDlgBase(parent, wxString::FromUTF8("Moir\u00e9 Threshold"), cursorTarget), presenter_(presenter) {
    slider_ = new wxSlider(this, MoireThresholdPresenter::kSlider, 0, 0, 100, wxDefaultPosition, wxSize(320, -1),
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    // Width 40 stays fixed however many digits are shown; the right margin of the label row below
    // depends on it.
    value_ = new wxStaticText(this, MoireThresholdPresenter::kValueLabel, "100", wxDefaultPosition, wxSize(40, -1),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    auto* sliderRow = new wxBoxSizer(wxHORIZONTAL);
    sliderRow->Add(slider_, 1, wxEXPAND);
    sliderRow->Add(value_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    auto* labels = new wxBoxSizer(wxHORIZONTAL);
    const char* texts[5] = {"0", "25", "50", "75", "100"};
    for (int i = 0; i < 5; ++i) {
        labels_[i] = new wxStaticText(this, MoireThresholdPresenter::kRangeLabels[i], texts[i]);
        // A stretching gap goes before each label but the first: four gaps spread five labels
        // evenly.
        if (i) labels->AddStretchSpacer();
        labels->Add(labels_[i]);
    }
    note_ = new wxStaticText(this, MoireThresholdPresenter::kNote, "Slider does not reflect setting for all images.");
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sliderRow, 0, wxEXPAND);
    // The margin of 46 is the value's width of 40 plus its gap of 6, so the last label ends where
    // the slider ends.
    left->Add(labels, 0, wxEXPAND | wxRIGHT, 46);
    left->Add(note_, 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    // No preview id and no extra buttons are passed here.
    row->Add(ButtonColumn(0, {}), 0, wxALL, 10);
    SetSizer(row);

    // Releasing the slider needs no action of its own, as each move has been reported already.
    BindSlider(
        slider_, [this](int position) { presenter_.OnScroll(position); }, [](int) {});
}

void CMoireThresholdDlg::InitControls() {
    presenter_.InitDialog();
    slider_->SetRange(presenter_.sliderMinimum, presenter_.sliderMaximum);
    slider_->SetTickFreq(std::max(1, presenter_.tickFrequency));
    slider_->SetPageSize(1);
    // Set after the range, because a slider limits its value to the range it has at that moment.
    slider_->SetValue(presenter_.position);
    // The numbers are padded to three characters: keep the columns even.
    wxFont fixed = value_->GetFont();
    fixed.SetFamily(wxFONTFAMILY_TELETYPE);
    value_->SetFont(fixed);
    for (int i = 0; i < 5; ++i) labels_[i]->SetLabel(wxString::FromUTF8(presenter_.rangeLabels[i]));
}

void CMoireThresholdDlg::Sync() {
    if (slider_->GetValue() != presenter_.position) slider_->SetValue(presenter_.position);
    value_->SetLabel(wxString::FromUTF8(presenter_.valueLabel));
    note_->SetLabel(wxString::FromUTF8(presenter_.note));
}

bool CMoireThresholdDlg::OnOK() {
    // Reads the control itself, so the accepted value is what the slider shows, whatever scroll
    // events came before.
    presenter_.position = slider_->GetValue();
    return true;
}
