/*
 * Builds the sharpening dialog on the row handling of its base class and ties the preset and
 * capture buttons to the presenter. The constructor creates and lays out the controls with empty
 * range labels. InitControls then has the presenter prepare itself and copies its tick spacing,
 * range texts and button state into the windows. Clicks bound here reach the presenter through
 * Handle, while the rows' own controls are registered with AddRow.
 */
#include "CSharpenDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// Minimum and maximum label of each row.
constexpr int kLabelIds[6] = {1227, 1228, 1229, 1230, 1231, 1232};
} // namespace

// The base and sharpen_ refer to the same presenter; sharpen_ keeps the full type, through which
// the presets, ticks and capture state are reached. It is held by reference, so it must outlive
// the dialog.
CSharpenDlg::CSharpenDlg(SharpenPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget)
    : CAdjustRowsDlg(presenter, parent, "Sharpening", cursorTarget), sharpen_(presenter) {
    const char* names[3] = {"Amount", "Radius", "Threshold"};
    auto* grid = new wxFlexGridSizer(4, 4, 6);
    grid->AddGrowableCol(1);
    for (size_t i = 0; i < 3; ++i) {
        RowControls& c =
            AddRow(i, SharpenPresenter::kSliders[i], SharpenPresenter::kEdits[i], SharpenPresenter::kSpins[i]);
        grid->Add(new wxStaticText(this, wxID_ANY, names[i]), 0, wxALIGN_CENTER_VERTICAL);
        auto* sliderColumn = new wxBoxSizer(wxVERTICAL);
        sliderColumn->Add(c.slider, 0, wxEXPAND);
        auto* labels = new wxBoxSizer(wxHORIZONTAL);
        // Row i owns labels 2i (minimum) and 2i + 1 (maximum). Threshold, i = 2, gets entries 4
        // and 5, with ids 1231 and 1232. InitControls relies on the same pairing.
        labels_[2 * i] = new wxStaticText(this, kLabelIds[2 * i], "");
        labels_[2 * i + 1] = new wxStaticText(this, kLabelIds[2 * i + 1], "");
        labels->Add(labels_[2 * i]);
        labels->AddStretchSpacer();
        labels->Add(labels_[2 * i + 1]);
        sliderColumn->Add(labels, 0, wxEXPAND);
        grid->Add(sliderColumn, 1, wxEXPAND);
        grid->Add(c.edit, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(c.spin, 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* presets = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> presetButtons[4] = {{SharpenPresenter::kNone, "None"},
                                                          {SharpenPresenter::kLow, "Low"},
                                                          {SharpenPresenter::kMedium, "Medium"},
                                                          {SharpenPresenter::kHigh, "High"}};
    // OnPreset receives the button's place in this array, not its window id: None passes 0 and
    // High passes 3. Reordering the array therefore changes what each button asks for. The handler
    // copies index because it runs long after the loop has ended.
    for (int index = 0; index < 4; ++index) {
        const auto& [id, text] = presetButtons[index];
        presets->Add(new wxButton(this, id, text), 0, wxRIGHT, 6);
        Bind(
            wxEVT_BUTTON, [this, index](wxCommandEvent&) { Handle([&] { sharpen_.OnPreset(index); }); }, id);
    }
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(grid, 0, wxEXPAND);
    left->Add(presets, 0, wxTOP, 10);
    left->Add(MakeMessageLine(), 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(SharpenPresenter::kPreview, {{SharpenPresenter::kAtCapture, "At Capture"}}), 0, wxALL, 10);
    SetSizer(row);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { sharpen_.OnAtCapture(); }); },
        SharpenPresenter::kAtCapture);
}

void CSharpenDlg::InitControls() {
    // Must stay ahead of the reads below, which copy the presenter's fields once and do not follow
    // later changes.
    sharpen_.InitDialog();
    SetUpRows(1);
    for (size_t i = 0; i < 3; ++i) {
        SetRowTicks(i, sharpen_.tickFrequency[i]);
        labels_[2 * i]->SetLabel(wxString::FromUTF8(sharpen_.rows[i].minimumLabel));
        labels_[2 * i + 1]->SetLabel(wxString::FromUTF8(sharpen_.rows[i].maximumLabel));
    }
    // The button was made by ButtonColumn in the constructor and has no member of its own, so it
    // is found by id. The result is used directly, so the button has to stay in that call.
    FindWindow(SharpenPresenter::kAtCapture)->Enable(sharpen_.atCaptureEnabled);
}

void CSharpenDlg::Sync() { CAdjustRowsDlg::Sync(); }
