/*
 * Lays out the shared exposure slider row, a note line and the button column, and ties them to an
 * ExposureCompPresenter. Slider moves and the Auto Exposure button become presenter calls, and
 * Sync shows the resulting position, note and preview flag. The picture drawn here is also used by
 * the slider row for its button.
 */
#include "CExposureCompDlg.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CExposureCompDlg::CExposureCompDlg(ExposureCompPresenter& presenter, wxWindow* parent, wxEvtHandler* cursorTarget)
    : CAdjustmentDlgBase(parent, "Exposure Compensation", cursorTarget), presenter_(presenter),
      exposure_(this, nullptr) {
    UseSystemBeep(presenter_.session);
    note_ = new wxStaticText(this, ExposureCompPresenter::kNote, "");
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(exposure_.sizer, 0, wxEXPAND);
    left->Add(note_, 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(ExposureCompPresenter::kPreview, {}), 0, wxALL, 10);
    SetSizer(row);

    BindSlider(
        exposure_.slider, [this](int position) { presenter_.OnScroll(position); },
        [this](int) { presenter_.OnSliderReleased(); });
    exposure_.autoExposure->Bind(wxEVT_BUTTON,
                                 [this](wxCommandEvent&) { Handle([this] { presenter_.OnAutoExposure(); }); });
}

wxBitmap CExposureCompDlg::AutoExposurePicture() {
    // A frame split on its diagonal into light and dark: exposure.
    wxBitmap picture(16, 15);
    wxMemoryDC dc(picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    // A new bitmap's pixels are undefined until they are painted.
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    // The right angle is at (14, 13), so the lower right half becomes dark and the upper left
    // stays white.
    const wxPoint dark[3] = {{14, 1}, {14, 13}, {2, 13}};
    dc.DrawPolygon(3, dark);
    // Without the transparent brush the frame would be filled and cover the triangle. The frame
    // spans x 1 to 14 and y 0 to 14.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 0, 14, 15);
    // The bitmap has to leave the device context before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

void CExposureCompDlg::InitControls() {
    // Runs before the row is set up, because Init reads the slider's range and labels from the
    // presenter.
    presenter_.InitDialog();
    exposure_.Init(presenter_.slider, presenter_.autoEnabled);
    preview_->SetValue(presenter_.session.preview);
}

void CExposureCompDlg::Sync() {
    exposure_.Sync(presenter_.slider);
    note_->SetLabel(wxString::FromUTF8(presenter_.note));
    preview_->SetValue(presenter_.session.preview);
}
