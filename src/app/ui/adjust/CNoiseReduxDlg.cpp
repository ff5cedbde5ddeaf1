/*
 * Builds a type list, two slider rows, three presets and At Capture around a
 * NoiseReductionPresenter. Choosing a type changes what the rows mean, so Sync does more than copy
 * values: it gives the sliders new ranges when the type has changed, lets the base show the row
 * values, then updates captions and limits and hides the controls the type does not use.
 * InitControls fills the list once and leaves the ranges that depend on the type to Sync.
 */
#include "CNoiseReduxDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
constexpr int kMinimumLabels[2] = {1233, 1235};
constexpr int kMaximumLabels[2] = {1234, 1236};
} // namespace

CNoiseReduxDlg::CNoiseReduxDlg(NoiseReductionPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget)
    : CAdjustRowsDlg(presenter, parent, "Noise Reduction", cursorTarget), noise_(presenter) {
    auto* typeRow = new wxBoxSizer(wxHORIZONTAL);
    typeRow->Add(new wxStaticText(this, wxID_ANY, "Type"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    types_ = new wxChoice(this, NoiseReductionPresenter::kTypeCombo);
    typeRow->Add(types_, 1);
    auto* grid = new wxFlexGridSizer(4, 4, 6);
    grid->AddGrowableCol(1);
    const int captionIds[2] = {NoiseReductionPresenter::kFirstCaption, NoiseReductionPresenter::kStrengthCaption};
    for (size_t i = 0; i < 2; ++i) {
        RowControls& c = AddRow(i, NoiseReductionPresenter::kSliders[i], NoiseReductionPresenter::kEdits[i],
                                NoiseReductionPresenter::kSpins[i]);
        // The width of 70 holds the caption column open while a caption is empty or short.
        captions_[i] = new wxStaticText(this, captionIds[i], "", wxDefaultPosition, wxSize(70, -1));
        grid->Add(captions_[i], 0, wxALIGN_CENTER_VERTICAL);
        minimum_[i] = new wxStaticText(this, kMinimumLabels[i], "");
        maximum_[i] = new wxStaticText(this, kMaximumLabels[i], "");
        if (i == 0) {
            // The radius levels between the ends.
            ticks_ = new wxStaticText(this, 1245, "", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTER_HORIZONTAL);
            // All the levels share one label centered at 0.5, so the first row has a third scale
            // entry that the second lacks.
            grid->Add(SliderWithScale(c, {{minimum_[i], 0.0}, {ticks_, 0.5}, {maximum_[i], 1.0}}), 1, wxEXPAND);
        } else {
            grid->Add(SliderWithScale(c, {{minimum_[i], 0.0}, {maximum_[i], 1.0}}), 1, wxEXPAND);
        }
        grid->Add(c.edit, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(c.spin, 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* presets = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> presetButtons[3] = {{NoiseReductionPresenter::kLow, "Low"},
                                                          {NoiseReductionPresenter::kMedium, "Medium"},
                                                          {NoiseReductionPresenter::kHigh, "High"}};
    for (int index = 0; index < 3; ++index) {
        const auto& [id, text] = presetButtons[index];
        presets->Add(new wxButton(this, id, text), 0, wxRIGHT, 6);
        // The index is captured by value because the handler outlives the loop. The presenter gets
        // 0 for Low, 1 for Medium and 2 for High.
        Bind(
            wxEVT_BUTTON, [this, index](wxCommandEvent&) { Handle([&] { noise_.OnPreset(index); }); }, id);
    }
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(typeRow, 0, wxEXPAND | wxBOTTOM, 10);
    left->Add(grid, 0, wxEXPAND);
    left->Add(presets, 0, wxTOP, 10);
    left->Add(MakeMessageLine(), 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(NoiseReductionPresenter::kPreview, {{NoiseReductionPresenter::kAtCapture, "At Capture"}}), 0,
             wxALL, 10);
    SetSizer(row);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { noise_.OnAtCapture(); }); },
        NoiseReductionPresenter::kAtCapture);
    types_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        // The selection is read from the event before the presenter call, which may lead to the
        // list being updated.
        const int index = event.GetSelection();
        Handle([&] { noise_.OnTypeSelected(index); });
    });
}

void CNoiseReduxDlg::InitControls() {
    noise_.InitDialog();
    for (const std::string& text : noise_.typeTexts) types_->Append(wxString::FromUTF8(text));
    // A tick frequency of 1 serves only as a start; Sync sets each row's own frequency for the
    // type.
    SetUpRows(1);
}

void CNoiseReduxDlg::Sync() {
    // An empty optional differs from any type, so the first Sync sets the ranges too. Later calls
    // with the same type skip this block.
    if (configuredType_ != noise_.type) {
        // The rows take the new type's ranges before their values.
        configuredType_ = noise_.type;
        for (size_t i = 0; i < 2; ++i) {
            const IntegerRow& r = noise_.rows[i];
            // The range is kept at least one step wide: limits of 3 and 3 give 3 to 4.
            Slider(i)->SetRange(r.minimum, std::max(r.minimum + 1, r.maximum));
            Slider(i)->SetPageSize(std::max(1, r.pageSize));
            SetRowTicks(i, noise_.tickFrequency[i]);
        }
    }
    // Must follow the range block, since the base writes the row values into the sliders.
    CAdjustRowsDlg::Sync();
    if (types_->GetSelection() != noise_.selection) types_->SetSelection(noise_.selection);
    wxString ticks;
    // Labels 1, 2 and 3 become "1    2    3"; Trim takes off the gap left after the last one. No
    // labels give an empty text.
    for (const std::string& label : noise_.tickLabels) ticks += wxString::FromUTF8(label) + "    ";
    ticks_->SetLabel(ticks.Trim());
    for (size_t i = 0; i < 2; ++i) {
        captions_[i]->SetLabel(wxString::FromUTF8(noise_.captions[i]));
        minimum_[i]->SetLabel(wxString::FromUTF8(noise_.rows[i].minimumLabel));
        maximum_[i]->SetLabel(wxString::FromUTF8(noise_.rows[i].maximumLabel));
        Slider(i)->Show(noise_.sliderShown[i]);
        Edit(i)->Show(noise_.editShown[i]);
        // The spin button is looked up by the id AddRow was given. It follows the edit's flag, as
        // the two belong together.
        FindWindow(NoiseReductionPresenter::kSpins[i])->Show(noise_.editShown[i]);
    }
    // Sizers leave out hidden controls, so the layout is redone after the changes in visibility
    // and text.
    Layout();
}
