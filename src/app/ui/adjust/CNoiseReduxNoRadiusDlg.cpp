/*
 * Combines a type list with one threshold row, driven by a NoiseThresholdPresenter. A choice in
 * the list goes to the presenter through Handle, and Sync lets the base show the row before
 * matching the list to the presenter's selection. The range and its labels are set once in
 * InitControls, after the presenter has initialized, and do not change with the type.
 */
#include "CNoiseReduxNoRadiusDlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CNoiseReduxNoRadiusDlg::CNoiseReduxNoRadiusDlg(NoiseThresholdPresenter& presenter, wxWindow* parent,
                                               wxEvtHandler* cursorTarget)
    : CAdjustRowsDlg(presenter, parent, "Noise Reduction", cursorTarget), noise_(presenter) {
    auto* typeRow = new wxBoxSizer(wxHORIZONTAL);
    typeRow->Add(new wxStaticText(this, wxID_ANY, "Type"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    types_ = new wxChoice(this, NoiseThresholdPresenter::kTypeCombo);
    typeRow->Add(types_, 1);
    RowControls& c =
        AddRow(0, NoiseThresholdPresenter::kSlider, NoiseThresholdPresenter::kEdit, NoiseThresholdPresenter::kSpin);
    minimum_ = new wxStaticText(this, NoiseThresholdPresenter::kMinimumLabel, "");
    maximum_ = new wxStaticText(this, NoiseThresholdPresenter::kMaximumLabel, "");
    auto* sliderRow = new wxBoxSizer(wxHORIZONTAL);
    sliderRow->Add(new wxStaticText(this, wxID_ANY, "Threshold"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The scale labels have no text yet, but their fractions already fix them to the slider's two
    // ends.
    sliderRow->Add(SliderWithScale(c, {{minimum_, 0.0}, {maximum_, 1.0}}), 1, wxEXPAND);
    sliderRow->Add(c.edit, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    sliderRow->Add(c.spin, 0, wxALIGN_CENTER_VERTICAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(typeRow, 0, wxEXPAND | wxBOTTOM, 10);
    left->Add(sliderRow, 0, wxEXPAND);
    left->Add(MakeMessageLine(), 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    // Only the preview id is passed; this dialog asks for no extra buttons.
    row->Add(ButtonColumn(NoiseThresholdPresenter::kPreview, {}), 0, wxALL, 10);
    SetSizer(row);
    types_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        const int index = event.GetSelection();
        // The closure borrows index by reference, so it has to run before this handler returns.
        Handle([&] { noise_.OnTypeSelected(index); });
    });
}

void CNoiseReduxNoRadiusDlg::InitControls() {
    noise_.InitDialog();
    // Entries are appended in the presenter's order, because the list's index is what
    // OnTypeSelected receives and what Sync compares with selection. The list must be filled
    // before Sync can select in it.
    for (const std::string& text : noise_.typeTexts) types_->Append(wxString::FromUTF8(text));
    const IntegerRow& r = noise_.rows[0];
    // A range of 0 to 0 still gives the slider somewhere to stand.
    Slider(0)->SetRange(r.minimum, std::max(r.minimum + 1, r.maximum));
    SetRowTicks(0, 10);
    // A page size of 0 is raised to 1, so paging still moves the slider.
    Slider(0)->SetPageSize(std::max(1, r.pageSize));
    minimum_->SetLabel(wxString::FromUTF8(r.minimumLabel));
    maximum_->SetLabel(wxString::FromUTF8(r.maximumLabel));
    preview_->SetValue(noise_.session.preview);
}

void CNoiseReduxNoRadiusDlg::Sync() {
    CAdjustRowsDlg::Sync();
    // The list is touched only when it differs, so a choice the user has just made is not set
    // again.
    if (types_->GetSelection() != noise_.selection) types_->SetSelection(noise_.selection);
}
