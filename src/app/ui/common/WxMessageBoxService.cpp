/*
 * Shows a modal wx message box and turns the button pressed into the service's own answer. Both
 * ways to show one end in ShowBox, which keeps each box listed in Boxes for as long as it is up,
 * so that BoxesUp can report it.
 */
#include "WxMessageBoxService.h"

#include <wx/msgdlg.h>
#include <wx/window.h>

namespace {

std::vector<std::pair<std::string, std::string>>& Boxes() {
    static std::vector<std::pair<std::string, std::string>> boxes;
    return boxes;
}

int ShowBox(const std::string& text, const std::string& caption, MessageBoxService::Buttons buttons, long iconStyle) {
    // Stays as it is for any button set not matched below, which gives a lone OK.
    long style = wxOK;
    if (buttons == MessageBoxService::kOkCancel) style = wxOK | wxCANCEL;
    if (buttons == MessageBoxService::kYesNo) style = wxYES_NO;
    if (buttons == MessageBoxService::kYesNoCancel) style = wxYES_NO | wxCANCEL;
    wxMessageDialog box(wxGetActiveWindow(), wxString::FromUTF8(text), wxString::FromUTF8(caption), style | iconStyle);
    // Listed before ShowModal, which returns only once the box is closed. Its event loop may open
    // another box meanwhile; that one closes first, so the last entry is this box's own again at
    // pop_back.
    Boxes().emplace_back(caption, text);
    const int shown = box.ShowModal();
    Boxes().pop_back();
    switch (shown) {
    case wxID_OK: return MessageBoxService::kAnswerOk;
    case wxID_YES: return MessageBoxService::kAnswerYes;
    case wxID_NO: return MessageBoxService::kAnswerNo;
    default: return MessageBoxService::kAnswerCancel;
    }
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& WxMessageBoxService::BoxesUp() { return Boxes(); }

int WxMessageBoxService::Show(const std::string& text, const std::string& caption, Buttons buttons) {
    return ShowBox(text, caption, buttons, wxICON_EXCLAMATION);
}

int WxMessageBoxService::ShowWithIcon(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
    long style = wxICON_NONE;
    if (icon == kStop) style = wxICON_ERROR;
    if (icon == kInformation) style = wxICON_INFORMATION;
    if (icon == kExclamation) style = wxICON_EXCLAMATION;
    return ShowBox(text, caption, buttons, style);
}
