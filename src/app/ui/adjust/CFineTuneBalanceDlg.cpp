/*
 * Arranges three slider, edit and spin rows between pairs of opposite colors, with one shared
 * scale below them. The row handling comes from CAdjustRowsDlg; this class supplies the layout,
 * the At Capture button and the initial setup. InitControls lets the presenter initialize first,
 * then sets up the rows and labels from it.
 */
#include "CFineTuneBalanceDlg.h"

#include "SliderScaleSizer.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// The same presenter goes to the base, which works with it as a row presenter, and to balance_,
// which gives access to the color balance calls.
CFineTuneBalanceDlg::CFineTuneBalanceDlg(ColorBalancePresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget)
    : CAdjustRowsDlg(presenter, parent, "Color Balance", cursorTarget), balance_(presenter) {
    const char* lefts[3] = {"Cyan", "Magenta", "Yellow"};
    const char* rights[3] = {"Red", "Green", "Blue"};
    auto* grid = new wxFlexGridSizer(5, 4, 6);
    // Column 1 holds the sliders, so they take up extra width while the labels, edits and spins
    // keep theirs.
    grid->AddGrowableCol(1);
    for (size_t i = 0; i < 3; ++i) {
        // AddRow makes the controls under the presenter's ids; placing them in the grid is left to
        // this loop, in column order.
        RowControls& c = AddRow(i, ColorBalancePresenter::kSliders[i], ColorBalancePresenter::kEdits[i],
                                ColorBalancePresenter::kSpins[i]);
        grid->Add(new wxStaticText(this, wxID_ANY, lefts[i]), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
        grid->Add(c.slider, 1, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, rights[i]), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(c.edit, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(c.spin, 0, wxALIGN_CENTER_VERTICAL);
    }
    // Under the sliders, in their column: each label under its position.
    auto* scale = new SliderScaleSizer;
    minimum_ = new wxStaticText(this, ColorBalancePresenter::kMinimumLabel, "-100");
    maximum_ = new wxStaticText(this, ColorBalancePresenter::kMaximumLabel, "+100");
    scale->AddLabel(minimum_, 0.0);
    scale->AddLabel(new wxStaticText(this, 1276, "0"), 0.5);
    scale->AddLabel(maximum_, 1.0);
    // Three rows of five fill 15 cells. The spacer takes the 16th, under the left names, so that
    // the scale falls into the slider column.
    grid->AddSpacer(0);
    grid->Add(scale, 0, wxEXPAND);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(grid, 0, wxEXPAND);
    left->Add(MakeMessageLine(), 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(ColorBalancePresenter::kPreview, {{ColorBalancePresenter::kAtCapture, "At Capture"}}), 0,
             wxALL, 10);
    SetSizer(row);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { balance_.OnAtCapture(); }); },
        ColorBalancePresenter::kAtCapture);
}

void CFineTuneBalanceDlg::InitControls() {
    balance_.InitDialog();
    SetUpRows(balance_.tickFrequency);
    // One scale serves all three sliders, so the labels of row 0 stand for the others too; this
    // needs the three rows to share one range.
    minimum_->SetLabel(wxString::FromUTF8(balance_.rows[0].minimumLabel));
    maximum_->SetLabel(wxString::FromUTF8(balance_.rows[0].maximumLabel));
}
