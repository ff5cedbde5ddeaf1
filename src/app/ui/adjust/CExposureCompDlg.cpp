#include "CExposureCompDlg.h"

#include "AdjustmentStrings.h"
#include "CLumoraApp.h"
#include "LocalizedText.h"
#include "WxCommandId.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {
constexpr int kRangeLabelIds[4] = {1100, 1101, 1102, 1103};
}

CExposureCompDlg::CExposureCompDlg(ExposureCompPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget)
    : CAdjustmentDlgBase(parent, "Exposure Compensation", cursorTarget), presenter_(presenter) {
    UseSystemBeep(presenter_.session);
    auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
    value_ = new wxStaticText(this, ExposureCompPresenter::kValueLabel, "+2.0", wxDefaultPosition, wxSize(50, -1),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    valueRow->Add(value_, 0, wxALIGN_CENTER_VERTICAL);
    valueRow->Add(new wxStaticText(this, wxID_ANY, "EV"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    valueRow->AddStretchSpacer();
    auto_ = new wxBitmapButton(this, ToWxId(ExposureCompPresenter::kAutoExposure), AutoExposurePicture());
    auto_->SetToolTip(wxString::FromUTF8(LoadTranslatedString(IDS_AUTO_EXPOSURE_TIP)));
    valueRow->Add(auto_, 0, wxALIGN_CENTER_VERTICAL);

    slider_ = new wxSlider(this, ExposureCompPresenter::kSlider, 0, -20, 20, wxDefaultPosition, wxSize(320, -1),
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
    note_ = new wxStaticText(this, ExposureCompPresenter::kNote, "");

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(valueRow, 0, wxEXPAND | wxBOTTOM, 4);
    left->Add(slider_, 0, wxEXPAND);
    left->Add(labels, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    left->Add(note_, 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(ExposureCompPresenter::kPreview, {}), 0, wxALL, 10);
    SetSizer(row);

    BindSlider(
        slider_, [this](int position) { presenter_.OnScroll(position); },
        [this](int) { presenter_.OnSliderReleased(); });
    auto_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { presenter_.OnAutoExposure(); }); });
}

wxBitmap CExposureCompDlg::AutoExposurePicture() {
    // A frame split on its diagonal into light and dark: exposure.
    wxBitmap picture(16, 15);
    wxMemoryDC dc(picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    const wxPoint dark[3] = {{14, 1}, {14, 13}, {2, 13}};
    dc.DrawPolygon(3, dark);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 0, 14, 15);
    dc.SelectObject(wxNullBitmap);
    return picture;
}

void CExposureCompDlg::InitDialog() {
    presenter_.InitDialog();
    const ExposureSlider& s = presenter_.slider;
    slider_->SetRange(s.sliderMinimum, s.sliderMaximum);
    slider_->SetTickFreq(std::max(1, s.tickFrequency));
    slider_->SetPageSize(1);
    for (int i = 0; i < 4; ++i) labels_[i]->SetLabel(wxString::FromUTF8(s.rangeLabels[i]));
    preview_->SetValue(presenter_.session.preview);
    // The application says whether the image has automatic settings.
    const CLumoraApp* app = TheLumoraApp();
    auto_->Enable(app ? app->GetAutoParamsAvailable() != 0 : presenter_.autoEnabled);
}

void CExposureCompDlg::Sync() {
    if (slider_->GetValue() != presenter_.Position()) slider_->SetValue(presenter_.Position());
    value_->SetLabel(wxString::FromUTF8(presenter_.slider.valueLabel));
    note_->SetLabel(wxString::FromUTF8(presenter_.note));
    preview_->SetValue(presenter_.session.preview);
}
