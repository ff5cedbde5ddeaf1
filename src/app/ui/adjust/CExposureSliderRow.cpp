/*
 * Creates the value label, Auto Exposure button, slider and range labels once for both exposure
 * dialogs, and fills them from an ExposureSlider. The constructor uses placeholder texts and an
 * even range; Init then sets the real range, and Sync updates the position and value label. The
 * row binds no events itself: the owning dialog does that through the public pointers and adds
 * sizer to its own layout.
 */
#include "CExposureSliderRow.h"

#include "StringIds.h"
#include "CExposureCompDlg.h"
#include "CLumoraApp.h"
#include "ExposureCompPresenter.h"
#include "LocalizedText.h"
#include "SliderScaleSizer.h"
#include "WxCommandId.h"

#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {
constexpr int kRangeLabelIds[4] = {1100, 1101, 1102, 1103};
} // namespace

CExposureSliderRow::CExposureSliderRow(wxWindow* parent, const char* caption) {
    auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
    if (caption) valueRow->Add(new wxStaticText(parent, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // The fixed width without auto-resizing keeps the row steady while the value changes length.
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
    // Until the range is known: minimum, half of it, 0, half the maximum,
    // maximum of an even range.
    scale = new SliderScaleSizer;
    for (int i = 0; i < 4; ++i) labels[i] = new wxStaticText(parent, kRangeLabelIds[i], "");
    const double evenRange[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
    // The 0 label is not kept in labels, since its text does not change. It sits between labels[1]
    // and labels[2], so scale index 2 belongs to it.
    wxWindow* const inOrder[5] = {labels[0], labels[1], new wxStaticText(parent, 1322, "0"), labels[2], labels[3]};
    for (int i = 0; i < 5; ++i) scale->AddLabel(inOrder[i], evenRange[i]);

    sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(valueRow, 0, wxEXPAND | wxBOTTOM, 4);
    sizer->Add(slider, 0, wxEXPAND);
    sizer->Add(scale, 0, wxEXPAND);
}

void CExposureSliderRow::Init(const ExposureSlider& s, bool autoEnabled) {
    slider->SetRange(s.sliderMinimum, s.sliderMaximum);
    // The frequency is kept at 1 or more.
    slider->SetTickFreq(std::max(1, s.tickFrequency));
    slider->SetPageSize(1);
    for (int i = 0; i < 4; ++i) labels[i]->SetLabel(wxString::FromUTF8(s.rangeLabels[i]));
    // The labels' values in tenths, as the slider counts: each under its
    // own position, also for a range that is not even about 0.
    const double low = s.sliderMinimum, high = s.sliderMaximum;
    // An even range of -20 to 20 gives the fractions 0, 0.25, 0.5, 0.75 and 1. For -30 to 10 the
    // values -30, -15, 0, 5 and 10 give 0, 0.375, 0.75, 0.875 and 1, so the 0 moves right with the
    // slider's own zero.
    const double values[5] = {low, low / 2.0, 0.0, high / 2.0, high};
    // An empty range would divide by zero; the labels then keep their earlier fractions.
    if (high > low)
        for (size_t i = 0; i < 5; ++i) scale->SetFraction(i, (values[i] - low) / (high - low));
    // The new texts have other widths, so the labels are placed again.
    scale->Layout();
    // The application says whether the image has automatic settings.
    const CLumoraApp* app = TheLumoraApp();
    // The presenter's flag counts only when there is no application object.
    autoExposure->Enable(app ? app->GetAutoParamsAvailable() != 0 : autoEnabled);
}

void CExposureSliderRow::Sync(const ExposureSlider& s) {
    // Skipping an equal position leaves the slider alone while the user drags it.
    if (slider->GetValue() != s.position) slider->SetValue(s.position);
    value->SetLabel(wxString::FromUTF8(s.valueLabel));
}
