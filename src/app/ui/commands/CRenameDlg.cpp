/*
 * Lays out the rename fields and links their events to the presenter, which checks the input and
 * writes the preview and the problem text. Every edit goes to the presenter first and then rewraps
 * the message, since the presenter may have replaced it. The first ShowModal does the filling,
 * translating and sizing, in that order. The dialog closes as accepted only when the presenter
 * agrees.
 */
#include "CRenameDlg.h"

#include "CHostFolderEdit.h"
#include "CNumericEdit.h"
#include "FitAndCentre.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {
// Used both as the width of the message control and as its wrapping limit; the two must stay equal
// or lines are cut off or break too early.
constexpr int kMessageWidth = 420;
}

// The view and field adapters are built before the presenter that uses them. The controls come
// later, in the body, so the presenter can reach them only from InitDialog on.
CRenameDlg::CRenameDlg(int imageCount, const std::string& name, const std::string& extension, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Rename"), view_(this), fields_(this),
      presenter_(view_, fields_, imageCount, name, extension) {
    auto* baseGroup = new wxStaticBoxSizer(wxVERTICAL, this, "Base Name");
    baseGroup->Add(
        new CHostFolderEdit(baseGroup->GetStaticBox(), kRenameBaseName, wxString(), wxDefaultPosition, wxSize(240, -1)),
        0, wxEXPAND | wxALL, 4);

    auto* numberBox = new wxStaticBox(this, kRenameNumberGroup, "Sequence Number");
    auto* numberGroup = new wxStaticBoxSizer(numberBox, wxVERTICAL);
    // Two columns, label and field, with gaps of 4 pixels; the order of the Add calls fills it row
    // by row.
    auto* grid = new wxFlexGridSizer(2, 4, 4);
    grid->Add(new wxStaticText(numberBox, kRenameDigitsLabel, "Number of Digits:"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(new CNumericEdit(numberBox, kRenameDigits, wxDefaultPosition, wxSize(50, -1)), 0);
    grid->Add(new wxStaticText(numberBox, kRenameStartLabel, "Start From:"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(new CNumericEdit(numberBox, kRenameStart, wxDefaultPosition, wxSize(110, -1)), 0);
    numberGroup->Add(grid, 0, wxALL, 4);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(baseGroup, 1, wxEXPAND | wxRIGHT, 8);
    top->Add(numberGroup, 0, wxEXPAND);

    // Without automatic resizing the control keeps its 420 by 64 pixels when the text changes, so
    // the layout does not jump as problems come and go.
    message_ = new wxStaticText(this, kRenameMessage, wxString(), wxDefaultPosition, wxSize(kMessageWidth, 64),
                                wxST_NO_AUTORESIZE);
    message_->SetForegroundColour(*wxRED);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "Rename"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(message_, 1, wxRIGHT, 8);
    bottom->Add(buttons, 0, wxALIGN_BOTTOM);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxEXPAND | wxALL, 10);
    sizer->Add(new wxStaticText(this, kRenamePreviewLabel, "The first image in the selection will be named:"), 0,
               wxLEFT | wxRIGHT, 10);
    sizer->Add(new wxTextCtrl(this, kRenamePreview, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY), 0,
               wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(bottom, 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    // Shown only for several images.
    for (int id : {kRenameNumberGroup, kRenameDigitsLabel, kRenameDigits, kRenameStartLabel, kRenameStart,
                   kRenamePreviewLabel, kRenamePreview})
        FindWindow(id)->Hide();
    // Only a starting point: the first ShowModal moves the focus to the base name field.
    FindWindow(wxID_OK)->SetFocus();
    // Enter in a field presses Rename.
    static_cast<wxButton*>(FindWindow(wxID_OK))->SetDefault();

    // Text events travel up from the field to the dialog, so they can be bound here by id,
    // although the field sits inside a static box.
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) {
            presenter_.OnBaseNameChanged();
            RewrapMessage();
        },
        kRenameBaseName);
    for (int id : {kRenameDigits, kRenameStart})
        Bind(
            wxEVT_TEXT,
            [this](wxCommandEvent&) {
                presenter_.OnNumberChanged();
                RewrapMessage();
            },
            id);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // When the presenter refuses the input the dialog stays open, and the user can correct
            // it.
            if (presenter_.OnOK()) EndModal(wxID_OK);
        },
        wxID_OK);
}

// Wrap puts line breaks into the label itself, so it has to run again after each new text. An
// empty label has nothing to wrap.
void CRenameDlg::RewrapMessage() {
    if (!message_->GetLabel().empty()) message_->Wrap(kMessageWidth);
}

int CRenameDlg::ShowModal() {
    if (!initialised_) {
        initialised_ = true;
        presenter_.InitDialog();
        TranslateWindowText(this, false);
        // Follows both the presenter and the translation, as either may have set the text, and
        // precedes the fit, which needs the final layout.
        RewrapMessage();
        FitAndCentre(*this);
        if (wxWindow* base = FindWindow(kRenameBaseName)) base->SetFocus();
    }
    return wxDialog::ShowModal();
}
