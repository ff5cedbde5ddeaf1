/*
 * Keeps an enabled mark in each item's client data and uses it for drawing and for checking
 * choices. lastText_ holds the last confirmed text; it is recorded when the list opens, when a
 * choice passes the check and when ChooseItem runs. A choice event first takes its normal course,
 * and the check that follows may put the earlier item back. The popup list shares this state as a
 * friend class.
 */
#include "CDisabledItemComboBox.h"

#include "CListBoxInsideComboBox.h"

#include <wx/dc.h>
#include <wx/settings.h>

CDisabledItemComboBox::CDisabledItemComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxString(), pos, size, 0, nullptr, wxCB_READONLY) {
    // The combo box takes ownership of the popup in SetPopupControl, so it is not deleted here.
    list_ = new CListBoxInsideComboBox;
    list_->SetOwnerCombo(this);
    SetPopupControl(list_);
    Bind(wxEVT_COMBOBOX, &CDisabledItemComboBox::OnChoice, this);
}

// Any index out of range, wxNOT_FOUND included, counts as disabled. The cast is needed because
// GetClientData is not a const method.
bool CDisabledItemComboBox::IsItemEnabled(int index) const {
    return index >= 0 && unsigned(index) < GetCount() &&
           const_cast<CDisabledItemComboBox*>(this)->GetClientData(unsigned(index)) == EnabledData();
}

int CDisabledItemComboBox::AppendItem(const wxString& text, bool enabled) {
    return Append(text, enabled ? EnabledData() : nullptr);
}

void CDisabledItemComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    if (item == wxNOT_FOUND) return;
    // Grey is used both for a disabled item and for all items of a disabled control.
    const bool enabled = IsThisEnabled() && IsItemEnabled(item);
    wxColour text = enabled ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT) : wxColour(128, 128, 128);
    if (enabled && (flags & wxODCB_PAINTING_SELECTED)) text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    dc.SetTextForeground(text);
    dc.DrawText(GetString(unsigned(item)), rect.x + 2, rect.y + 2);
}

void CDisabledItemComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const {
    // A disabled item is never shown highlighted.
    if (item != wxNOT_FOUND && !IsItemEnabled(item)) flags &= ~wxODCB_PAINTING_SELECTED;
    // Only an enabled item in an enabled control gets the toolkit's highlight; the rest are
    // painted in the plain window colour.
    if ((flags & wxODCB_PAINTING_SELECTED) && IsThisEnabled()) {
        wxOwnerDrawnComboBox::OnDrawBackground(dc, rect, item, flags);
        return;
    }
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
}

void CDisabledItemComboBox::OnChoice(wxCommandEvent& event) {
    event.Skip();
    // The check runs after the event, as a posted message would.
    CallAfter(&CDisabledItemComboBox::CheckConfirmedChoice);
}

void CDisabledItemComboBox::CheckConfirmedChoice() {
    // Items are looked up by exact text, so of two items with the same text the first one decides.
    const int found = FindString(GetValue(), true);
    if (found != wxNOT_FOUND && !IsItemEnabled(found)) {
        // If lastText_ matches no item this is wxNOT_FOUND: the selection is cleared and the
        // parent receives -1.
        const int back = FindString(lastText_, true);
        SetSelection(back);
        wxCommandEvent changed(wxEVT_COMBOBOX, GetId());
        changed.SetEventObject(this);
        changed.SetInt(back);
        // SetSelection sends no event, so the parent is told by hand. Going straight to the
        // parent's handler bypasses OnChoice, so no second check is started.
        if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(changed);
        return;
    }
    lastText_ = GetValue();
}

void CDisabledItemComboBox::ChooseItem(int index) {
    SetSelection(index);
    // Recorded before the parent is told, so its handler already sees the new choice in LastText.
    lastText_ = GetValue();
    wxCommandEvent changed(wxEVT_COMBOBOX, GetId());
    changed.SetEventObject(this);
    changed.SetInt(index);
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(changed);
}
