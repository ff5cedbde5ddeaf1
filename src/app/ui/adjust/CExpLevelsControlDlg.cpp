#include "CExpLevelsControlDlg.h"

#include "AdjustmentStrings.h"
#include "CExpHistogramView.h"
#include "CExposureCompDlg.h"
#include "CLumoraApp.h"
#include "LocalizedText.h"
#include "WxCommandId.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
constexpr int kRangeLabelIds[4] = {1100, 1101, 1102, 1103};
// The histogram's area in 96-dpi units.
const wxSize kHistogramSize(280, 160);
const wxColour kMessageRed(230, 0, 0);
} // namespace

CExpLevelsControlDlg::CExpLevelsControlDlg(ExposureTonePresenter& presenter, wxWindow* parent,
                                           wxEvtHandler* cursorTarget)
    : CAdjustmentDlgBase(parent, "Exposure and Tone", cursorTarget), presenter_(presenter) {
    UseSystemBeep(presenter_.session);
    auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
    valueRow->Add(new wxStaticText(this, wxID_ANY, "Exposure Compensation"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    value_ = new wxStaticText(this, ExposureTonePresenter::kValueLabel, "+2.0", wxDefaultPosition, wxSize(50, -1),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    valueRow->Add(value_, 0, wxALIGN_CENTER_VERTICAL);
    valueRow->Add(new wxStaticText(this, wxID_ANY, "EV"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    valueRow->AddStretchSpacer();
    auto_ = new wxBitmapButton(this, ToWxId(ExposureTonePresenter::kAutoExposure),
                               CExposureCompDlg::AutoExposurePicture());
    auto_->SetToolTip(wxString::FromUTF8(LoadTranslatedString(IDS_AUTO_EXPOSURE_TIP)));
    valueRow->Add(auto_, 0, wxALIGN_CENTER_VERTICAL);

    slider_ = new wxSlider(this, ExposureTonePresenter::kSlider, 0, -20, 20, wxDefaultPosition, wxSize(320, -1),
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    auto* labels = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 4; ++i) labels_[i] = new wxStaticText(this, kRangeLabelIds[i], "");
    labels->Add(labels_[0]);
    labels->AddStretchSpacer();
    labels->Add(labels_[1]);
    labels->AddStretchSpacer();
    labels->Add(new wxStaticText(this, 1322, "0"));
    labels->AddStretchSpacer();
    labels->Add(labels_[2]);
    labels->AddStretchSpacer();
    labels->Add(labels_[3]);

    auto* levels = new wxFlexGridSizer(3, 4, 6);
    const char* names[3] = {"Shadow", "Midtone", "Highlight"};
    for (size_t i = 0; i < 3; ++i) {
        edits_[i] = new wxTextCtrl(this, ExposureTonePresenter::kLevelEdits[i], "0.0", wxDefaultPosition,
                                   wxSize(60, -1), wxTE_RIGHT);
        levels->Add(new wxStaticText(this, wxID_ANY, names[i]), 0, wxALIGN_CENTER_VERTICAL);
        levels->Add(edits_[i], 0, wxALIGN_CENTER_VERTICAL);
        levels->Add(new wxStaticText(this, wxID_ANY, "EV"), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* edit = edits_[i];
        edit->Bind(wxEVT_TEXT, [this, i, edit](wxCommandEvent&) {
            const std::string typed = edit->GetValue().utf8_string();
            Handle([&] {
                if (!presenter_.OnLevelTextUpdate(i, typed)) {
                    const long caret = std::max(0L, edit->GetInsertionPoint() - 1);
                    edit->ChangeValue(wxString::FromUTF8(presenter_.levelTexts[i]));
                    edit->SetInsertionPoint(std::min(caret, edit->GetLastPosition()));
                    return;
                }
                presenter_.OnLevelTextChange(i);
            });
        });
        edit->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& event) {
            Handle([&] { presenter_.OnLevelKillFocus(i); });
            event.Skip();
        });
    }

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(valueRow, 0, wxEXPAND | wxBOTTOM, 4);
    left->Add(slider_, 0, wxEXPAND);
    left->Add(labels, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    left->Add(levels, 0, wxTOP, 10);
    left->Add(new wxStaticText(this, wxID_ANY, "Exposure Histogram"), 0, wxTOP, 10);
    histogram_ = new CExpHistogramView(this, presenter_, kHistogramSize, [this](std::function<void()> call) {
        Handle([&] { call(); });
    });
    left->Add(histogram_, 0, wxTOP, 4);
    message_ = new wxStaticText(this, ExposureTonePresenter::kMessage, "", wxDefaultPosition, wxSize(400, -1),
                                wxST_NO_AUTORESIZE);
    message_->SetForegroundColour(kMessageRed);
    left->Add(message_, 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(ExposureTonePresenter::kPreview, {{ExposureTonePresenter::kAtCapture, "At Capture"}}), 0,
             wxALL, 10);
    SetSizer(row);

    BindSlider(
        slider_, [this](int position) { presenter_.OnScroll(position); },
        [this](int) { presenter_.OnSliderReleased(); });
    auto_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { presenter_.OnAutoExposure(); }); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { presenter_.OnAtCapture(); }); },
         ExposureTonePresenter::kAtCapture);
}

void CExpLevelsControlDlg::InitDialog() {
    const wxSize client = histogram_->GetClientSize();
    presenter_.InitDialog(int(client.x / histogram_->ScaleX()), int(client.y / histogram_->ScaleY()));
    const ExposureSlider& s = presenter_.slider;
    slider_->SetRange(s.sliderMinimum, s.sliderMaximum);
    slider_->SetTickFreq(std::max(1, s.tickFrequency));
    slider_->SetPageSize(1);
    for (int i = 0; i < 4; ++i) labels_[i]->SetLabel(wxString::FromUTF8(s.rangeLabels[i]));
    const CLumoraApp* app = TheLumoraApp();
    auto_->Enable(app ? app->GetAutoParamsAvailable() != 0 : presenter_.autoEnabled);
}

void CExpLevelsControlDlg::Sync() {
    if (slider_->GetValue() != presenter_.Position()) slider_->SetValue(presenter_.Position());
    value_->SetLabel(wxString::FromUTF8(presenter_.slider.valueLabel));
    for (size_t i = 0; i < 3; ++i) {
        const wxString text = wxString::FromUTF8(presenter_.levelTexts[i]);
        if (edits_[i]->GetValue() != text) {
            const long caret = edits_[i]->GetInsertionPoint();
            edits_[i]->ChangeValue(text);
            edits_[i]->SetInsertionPoint(std::min(caret, edits_[i]->GetLastPosition()));
        }
    }
    message_->SetLabel(wxString::FromUTF8(presenter_.message));
    ok_->Enable(presenter_.okEnabled);
    preview_->SetValue(presenter_.session.preview);
    if (presenter_.repaint) histogram_->Refresh(false);
}
