/*
 * Lays out the print preferences and leaves their logic to the presenter, which reaches the
 * controls through view_ by their ids. The presenter fills the controls on the first ShowModal,
 * and OK lets it act before the dialog ends.
 */
#include "CPrintPreferences.h"

#include "CMainFrame.h"
#include "FitAndCentre.h"
#include "TranslateWindow.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

// The presenter is given view_, so view_ must stay declared before presenter_ in the class:
// members are constructed in that order.
CPrintPreferences::CPrintPreferences(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Printing Preferences"), view_(this), presenter_(view_) {
    auto* sizeGroup = new wxStaticBoxSizer(wxVERTICAL, this, "Print Size");
    wxStaticBox* sizeBox = sizeGroup->GetStaticBox();
    const std::pair<int, const char*> sizes[] = {{kPrintSizeSameAsView, "Same as View"},
                                                 {kPrintSizeSmall, "Small"},
                                                 {kPrintSizeMedium, "Medium"},
                                                 {kPrintSizeLarge, "Large"}};
    // The first button carries wxRB_GROUP and opens the group; those created after it, the hidden
    // one included, join it.
    for (const auto& [id, text] : sizes)
        sizeGroup->Add(new wxRadioButton(sizeBox, id, text, wxDefaultPosition, wxDefaultSize,
                                         id == kPrintSizeSameAsView ? wxRB_GROUP : 0),
                       0, wxALL, 4);
    // Selected when a stored size names none of the four: a radio group
    // always has a choice.
    auto* noSize = new wxRadioButton(sizeBox, wxID_ANY, wxString());
    noSize->Hide();
    for (const auto& [id, text] : sizes) view_.SetRadioNone(id, noSize);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sizeGroup, 0, wxEXPAND | wxBOTTOM, 8);
    left->Add(new wxCheckBox(this, kPrintAllowDocking, "Allow docking of tool windows"), 0);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL, 10);
    row->Add(buttons, 0, wxALL, 10);
    SetSizer(row);

    presenter_.SetDockingApplier([](int allowDocking) {
        // Nothing is applied when the application's top window is not the main frame.
        wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        if (auto* frame = dynamic_cast<CMainFrame*>(top)) frame->ApplyDockingSetting(allowDocking);
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            presenter_.OnOK();
            EndModal(wxID_OK);
        },
        wxID_OK);
}

int CPrintPreferences::ShowModal() {
    // The controls are filled once only, so a second ShowModal does not fill them again here.
    // Translation comes before fitting because translated texts can differ in width.
    if (!initialised_) {
        initialised_ = true;
        presenter_.InitDialog();
        TranslateWindowText(this, false);
        FitAndCentre(*this);
    }
    return wxDialog::ShowModal();
}
