/*
 * Shows a message without waiting for an answer and keeps the owner window disabled while it is
 * up. Create and DestroyWindow form a pair, with ownerDisabled_ recording whether the owner has to
 * be enabled again. The destructor closes a box that is still open.
 */
#include "CModelessMsgBox.h"

#include "LocalizedText.h"
#include "StringIds.h"
#include "TranslateWindow.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CModelessMsgBox::CModelessMsgBox(int id) : textId(id) {}

CModelessMsgBox::~CModelessMsgBox() { DestroyWindow(); }

bool CModelessMsgBox::Create(wxWindow* parent) {
    wxWindow* owner = parent ? wxGetTopLevelParent(parent) : wxTheApp->GetTopWindow();
    owner_.Set(owner);
    // An owner that was already disabled is left alone, so closing this box does not enable it
    // against someone else's wish.
    if (owner && owner->IsEnabled()) {
        owner->Enable(false);
        ownerDisabled_ = true;
    }
    // With only a caption the box has no close button; the program itself takes it down.
    if (!wxDialog::Create(owner, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxCAPTION)) {
        if (ownerDisabled_) owner_.Enable(true);
        ownerDisabled_ = false;
        return false;
    }
    created_ = true;
    SetTitle(wxString::FromUTF8(LoadTranslatedString(IDS_APP_TITLE)));
    text = LoadTranslatedString(textId);
    auto* label = new wxStaticText(this, kModelessMsgText, wxString::FromUTF8(text), wxDefaultPosition, wxSize(320, -1),
                                   wxALIGN_CENTRE_HORIZONTAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 1, wxEXPAND | wxALL, 24);
    SetSizerAndFit(sizer);
    TranslateWindowText(this, false);
    CentreOnParent();
    Show();
    return true;
}

// Returns false if the box is not open, which makes repeated calls harmless. It hides the window,
// which itself lasts as long as the object.
bool CModelessMsgBox::DestroyWindow() {
    if (!created_) return false;
    created_ = false;
    // The owner is enabled before the box is hidden, so that it can take the activation back; a
    // disabled window cannot.
    if (ownerDisabled_) owner_.Enable(true);
    ownerDisabled_ = false;
    Hide();
    return true;
}
