/*
 * Carries out a presenter's requests on the controls of one wx dialog. Each call looks its control
 * up again through Item and picks the behaviour from the control's actual class, so a request for
 * a control that is missing changes nothing and a query gets an empty, false, zero or -1 answer.
 * The dialog is only pointed to, not owned, and must be alive whenever a method is called.
 */
#include "WxDialogView.h"

#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

wxWindow* WxDialogView::Item(int id) {
    const int wxId = id == 1 ? wxID_OK : id == 2 ? wxID_CANCEL : id;
    return dialog_->FindWindow(wxId);
}

std::string WxDialogView::GetItemText(int id) {
    wxWindow* w = Item(id);
    if (!w) return {};
    // The order decides what counts as the text: a text field gives its content, a list its
    // selected entry, and anything else, such as a button or a static text, its label.
    if (auto* text = dynamic_cast<wxTextCtrl*>(w)) return text->GetValue().utf8_string();
    if (auto* list = dynamic_cast<wxItemContainer*>(w)) {
        const int n = list->GetSelection();
        return n == wxNOT_FOUND ? std::string() : list->GetString(unsigned(n)).utf8_string();
    }
    return w->GetLabel().utf8_string();
}

void WxDialogView::SetItemText(int id, const std::string& value) {
    wxWindow* w = Item(id);
    if (!w) return;
    const wxString text = wxString::FromUTF8(value);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        // Replacing the text would disturb the caret and selection, so a field that already holds
        // this text is left alone.
        if (edit->GetValue() != text) edit->ChangeValue(text);
    } else if (w->GetLabel() != text) {
        w->SetLabel(text);
    }
}

void WxDialogView::EnableItem(int id, bool enable) {
    wxWindow* w = Item(id);
    if (!w) return;
    // A control that is disabled with the keyboard on it would leave the
    // dialog without one (GTK drops the focus of a disabled widget), and
    // then no key, not even Esc, reaches the dialog: the keyboard moves on
    // to the next control first.
    if (!enable && wxWindow::FindFocus() == w) w->Navigate();
    w->Enable(enable);
}

bool WxDialogView::IsItemEnabled(int id) {
    wxWindow* w = Item(id);
    // Asks for the control's own flag: one that is enabled itself still counts as enabled while
    // its dialog is disabled.
    return w && w->IsThisEnabled();
}

void WxDialogView::ShowItem(int id, bool show) {
    if (wxWindow* w = Item(id)) w->Show(show);
}

int WxDialogView::GetCheck(int id) {
    wxWindow* w = Item(id);
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) return box->GetValue() ? 1 : 0;
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) return radio->GetValue() ? 1 : 0;
    return 0;
}

void WxDialogView::SetCheck(int id, int check) {
    wxWindow* w = Item(id);
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) box->SetValue(check != 0);
    // A radio button cannot be cleared by itself in every toolkit: only set.
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        // Clearing acts only on a button that is selected; otherwise, choosing the hidden button
        // would wipe out another button's selection in the same group.
        if (check)
            radio->SetValue(true);
        else if (radio->GetValue()) {
            // Selecting the hidden button makes the toolkit deselect this one. The map holds plain
            // wxWindow pointers, so whatever SetRadioNone was given must be a wxRadioButton for
            // the cast below to hold.
            auto none = radioNone_.find(id);
            if (none != radioNone_.end())
                static_cast<wxRadioButton*>(none->second)->SetValue(true);
            else
                radio->SetValue(false);
        }
    }
}

void WxDialogView::FocusItem(int id) {
    if (wxWindow* w = Item(id)) w->SetFocus();
}

void WxDialogView::SetCaption(const std::string& caption) { dialog_->SetTitle(wxString::FromUTF8(caption)); }

void WxDialogView::ClearList(int id) {
    if (auto* list = dynamic_cast<wxItemContainer*>(Item(id))) list->Clear();
}

void WxDialogView::AddListItem(int id, const std::string& text) {
    if (auto* list = dynamic_cast<wxItemContainer*>(Item(id))) list->Append(wxString::FromUTF8(text));
}

int WxDialogView::GetListSelection(int id) {
    auto* list = dynamic_cast<wxItemContainer*>(Item(id));
    // wxNOT_FOUND is -1 too, so a missing list and a list with nothing selected give the same
    // answer.
    return list ? list->GetSelection() : -1;
}

void WxDialogView::SetListSelection(int id, int index) {
    auto* list = dynamic_cast<wxItemContainer*>(Item(id));
    if (!list) return;
    // An index outside the list clears the selection: with three entries, 2 selects the last,
    // while 3 and -1 select none.
    list->SetSelection(index >= 0 && unsigned(index) < list->GetCount() ? index : wxNOT_FOUND);
}

std::string WxDialogView::GetListItemText(int id, int index) {
    auto* list = dynamic_cast<wxItemContainer*>(Item(id));
    if (!list || index < 0 || unsigned(index) >= list->GetCount()) return {};
    return list->GetString(unsigned(index)).utf8_string();
}

int WxDialogView::GetListCount(int id) {
    auto* list = dynamic_cast<wxItemContainer*>(Item(id));
    return list ? int(list->GetCount()) : 0;
}

void WxDialogView::EndAsCancel() {
    // The lambda takes the dialog pointer rather than this, so it does not depend on the view
    // still existing when it runs.
    wxDialog* dialog = dialog_;
    // Ending is put off until the event loop comes round, so the handler that asked for it
    // finishes with the dialog still up. EndModal is valid only for a dialog shown modally; one
    // shown otherwise gets an ordinary close.
    dialog->CallAfter([dialog] {
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
        else
            dialog->Close();
    });
}
