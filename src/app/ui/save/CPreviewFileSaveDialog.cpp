/*
 * Extends the file tree dialog with a row for Open With and Options. The constructor builds the
 * row, lets presenter_ set it up, then sends its clicks there; TypeChanged passes on changes of
 * file type.
 */
#include "CPreviewFileSaveDialog.h"

#include "COutputOptionsDlg.h"
#include "LocalizedText.h"
#include "SaveSelectedPresenter.h"
#include "StringIds.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

CPreviewFileSaveDialog::CPreviewFileSaveDialog(wxWindow* parent, const std::string& initialFolder,
                                               const std::string& proposedName, int type)
    : FileTreeDialog(parent, "Save As", "Save", LoadTranslatedString(IDS_PREVIEW_SAVE_FILTER), initialFolder, type),
      view_(this), presenter_(view_) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxCheckBox(this, kSaveOpenWithBox, "Open With"), 1, wxALIGN_CENTRE_VERTICAL);
    row->Add(new wxButton(this, kSaveOptionsButton, "Options..."), 0);
    // The row's controls already exist here, so the presenter can reach them through view_.
    presenter_.InitDialog(type);
    TranslateWindowTextByHandle(this, false);
    AddNewFolderButton();
    AddTemplate(row);
    // ChangeValue, unlike SetValue, sends no text event for the proposed name.
    if (name_) name_->ChangeValue(wxString::FromUTF8(proposedName));

    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { presenter_.OpenWithClicked(); }, kSaveOpenWithBox);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The presenter supplies the file type, and the options dialog lives only for this
            // call.
            presenter_.OptionsClicked([this](int fileType) {
                COutputOptionsDlg options(this);
                options.SetInitialFormat(fileType);
                options.ShowModal();
            });
        },
        kSaveOptionsButton);
}
