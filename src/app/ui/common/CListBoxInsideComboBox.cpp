/*
 * Filters mouse and key input of a combo box's drop-down list so that disabled items are passed
 * over. Input to the open list arrives in OnMouse and OnKeyDown, while keys pressed in the combo
 * box arrive in the OnCombo methods. All of them ask the owner whether an item is enabled; without
 * an owner the toolkit's own behaviour applies.
 */
#include "CListBoxInsideComboBox.h"

#include "CDisabledItemComboBox.h"
#include "ComboNavigation.h"

namespace {

// Sets out only when it returns true; callers must not read it otherwise.
bool NavigationKey(int key, ComboKey& out) {
    switch (key) {
    case WXK_PAGEUP: out = ComboKey::PageUp; return true;
    case WXK_HOME: out = ComboKey::Home; return true;
    case WXK_PAGEDOWN: out = ComboKey::PageDown; return true;
    case WXK_END: out = ComboKey::End; return true;
    case WXK_UP: out = ComboKey::Up; return true;
    case WXK_LEFT: out = ComboKey::Left; return true;
    case WXK_DOWN: out = ComboKey::Down; return true;
    case WXK_RIGHT: out = ComboKey::Right; return true;
    default: return false;
    }
}

} // namespace

// The handlers are bound here and not in a constructor because the list window exists only after
// the base class has created it.
bool CListBoxInsideComboBox::Create(wxWindow* parent) {
    if (!wxVListBoxComboPopup::Create(parent)) return false;
    // Bound handlers run before the list's own.
    Bind(wxEVT_MOTION, &CListBoxInsideComboBox::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &CListBoxInsideComboBox::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CListBoxInsideComboBox::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CListBoxInsideComboBox::OnKeyDown, this);
    return true;
}

// Records the text that CheckConfirmedChoice goes back to if a disabled item gets confirmed.
void CListBoxInsideComboBox::OnPopup() {
    // The choice the list may replace.
    if (owner_) owner_->lastText_ = owner_->GetValue();
    wxVListBoxComboPopup::OnPopup();
}

void CListBoxInsideComboBox::OnMouse(wxMouseEvent& event) {
    const int item = VirtualHitTest(event.GetPosition().y);
    // The hit test looks at the height only, so the rectangle test also rules out positions beside
    // the list. Returning without Skip keeps the event from the list's own handlers.
    if (owner_ && item != wxNOT_FOUND && GetClientRect().Contains(event.GetPosition()) && !owner_->IsItemEnabled(item))
        return; // pointing at or clicking a disabled item does nothing
    event.Skip();
}

// Moves the selection inside the open list without sending the parent an event. Other keys, such
// as Enter and Escape, keep their usual effect.
void CListBoxInsideComboBox::OnKeyDown(wxKeyEvent& event) {
    ComboKey key;
    if (!owner_ || !NavigationKey(event.GetKeyCode(), key)) {
        event.Skip();
        return;
    }
    const int next =
        NavigateEnabledItem(key, GetSelection(), int(GetCount()), [this](int i) { return owner_->IsItemEnabled(i); });
    if (next >= 0) {
        SetSelection(next);
        Refresh();
    }
}

void CListBoxInsideComboBox::OnComboKeyEvent(wxKeyEvent& event) {
    ComboKey key;
    if (!owner_ || !NavigationKey(event.GetKeyCode(), key)) {
        wxVListBoxComboPopup::OnComboKeyEvent(event);
        return;
    }
    const int next = NavigateEnabledItem(key, owner_->GetSelection(), int(owner_->GetCount()),
                                         [this](int i) { return owner_->IsItemEnabled(i); });
    // Unlike in the open list, a move here is a confirmed choice at once. A negative result or the
    // current item changes nothing, so the parent gets no needless event.
    if (next >= 0 && next != owner_->GetSelection()) owner_->ChooseItem(next);
}

void CListBoxInsideComboBox::OnComboCharEvent(wxKeyEvent& event) {
    if (!owner_) {
        wxVListBoxComboPopup::OnComboCharEvent(event);
        return;
    }
    // The base class does the search for the typed character, so the result is judged afterwards
    // by comparing selections. If item 2 was selected and the search lands on a disabled item 5,
    // the -2 answer leads back to item 2.
    const int before = owner_->GetSelection();
    wxVListBoxComboPopup::OnComboCharEvent(event);
    const int found = owner_->GetSelection();
    if (found == before) return;
    if (CharToEnabledItem(found, [this](int i) { return owner_->IsItemEnabled(i); }) == -2)
        owner_->SetSelection(before);
}
