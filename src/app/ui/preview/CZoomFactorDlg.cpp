/*
 * Builds the small zoom dialog in code and checks the typed text when OK is pressed. The accepted
 * value lives in percent_, apart from the text in the edit field, so GetPercent keeps giving the
 * last accepted or set value while the user types, after a refused entry and after Cancel.
 */
#include "CZoomFactorDlg.h"

#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "PreviewGeometry.h"
#include "StringIds.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CZoomFactorDlg::CZoomFactorDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Scale View") {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Scale view by:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    edit_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", percent_));
    row->Add(edit_, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxStaticText(this, wxID_ANY, "%"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);
    auto* all = new wxBoxSizer(wxHORIZONTAL);
    all->Add(row, 0, wxALL, 10);
    all->Add(buttons, 0, wxALL, 10);
    SetSizerAndFit(all);
    Bind(wxEVT_BUTTON, &CZoomFactorDlg::OnOk, this, wxID_OK);
    TranslateWindowText(this, false);
    CentreOnParent();
}

// The value is taken without a range check, which only OnOk makes. ChangeValue, unlike SetValue,
// sends no text event.
void CZoomFactorDlg::SetPercent(int percent) {
    percent_ = percent;
    edit_->ChangeValue(wxString::Format("%d", percent));
}

void CZoomFactorDlg::OnOk(wxCommandEvent&) {
    // Parsing goes into a local, so a refused entry leaves percent_ as it was.
    int percent = 0;
    if (!PreviewGeometry::ParseScalePercent(edit_->GetValue().utf8_string(), percent)) {
        MessageBoxService::Current().Show("Please enter an integer between " +
                                              std::to_string(PreviewGeometry::kLeastScalePercent) + " and " +
                                              std::to_string(PreviewGeometry::kMostScalePercent) + ".",
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
        edit_->SetFocus();
        edit_->SelectAll();
        return;
    }
    percent_ = percent;
    // EndModal may only be called while the dialog runs modally; a dialog opened with Show gets
    // its return code set and is hidden instead.
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}
