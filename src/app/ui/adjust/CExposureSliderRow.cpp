#include "CExposureSliderRow.h"

#include "AdjustmentStrings.h"
#include "CExposureCompDlg.h"
#include "CLumoraApp.h"
#include "ExposureCompPresenter.h"
#include "LocalizedText.h"
#include "WxCommandId.h"

#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {
constexpr int kRangeLabelIds[4] = {1100, 1101, 1102, 1103};
}

CExposureSliderRow::CExposureSliderRow(wxWindow* parent, const char* caption) {
    auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
    if (caption) valueRow->Add(new wxStaticText(parent, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    value = new wxStaticText(parent, ExposureCompPresenter::kValueLabel, "+2.0", wxDefaultPosition, wxSize(50, -1),
                             wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    valueRow->Add(value, 0, wxALIGN_CENTER_VERTICAL);
    valueRow->Add(new wxStaticText(parent, wxID_ANY, "EV"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    valueRow->AddStretchSpacer();
    autoExposure = new wxBitmapButton(parent, ToWxId(ExposureCompPresenter::kAutoExposure),
                                      CExposureCompDlg::AutoExposurePicture());
    autoExposure->SetToolTip(wxString::FromUTF8(LoadTranslatedString(IDS_AUTO_EXPOSURE_TIP)));
    valueRow->Add(autoExposure, 0, wxALIGN_CENTER_VERTICAL);

    slider = new wxSlider(parent, ExposureCompPresenter::kSlider, 0, -20, 20, wxDefaultPosition, wxSize(320, -1),
                          wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    auto* under = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 4; ++i) labels[i] = new wxStaticText(parent, kRangeLabelIds[i], "");
    under->Add(labels[0]);
    under->AddStretchSpacer();
    under->Add(labels[1]);
    under->AddStretchSpacer();
    under->Add(new wxStaticText(parent, 1322, "0"));
    under->AddStretchSpacer();
    under->Add(labels[2]);
    under->AddStretchSpacer();
    under->Add(labels[3]);

    sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(valueRow, 0, wxEXPAND | wxBOTTOM, 4);
    sizer->Add(slider, 0, wxEXPAND);
    sizer->Add(under, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
}

void CExposureSliderRow::Init(const ExposureSlider& s, bool autoEnabled) {
    slider->SetRange(s.sliderMinimum, s.sliderMaximum);
    slider->SetTickFreq(std::max(1, s.tickFrequency));
    slider->SetPageSize(1);
    for (int i = 0; i < 4; ++i) labels[i]->SetLabel(wxString::FromUTF8(s.rangeLabels[i]));
    // The application says whether the image has automatic settings.
    const CLumoraApp* app = TheLumoraApp();
    autoExposure->Enable(app ? app->GetAutoParamsAvailable() != 0 : autoEnabled);
}

void CExposureSliderRow::Sync(const ExposureSlider& s) {
    if (slider->GetValue() != s.position) slider->SetValue(s.position);
    value->SetLabel(wxString::FromUTF8(s.valueLabel));
}
