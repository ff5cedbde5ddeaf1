/*
 * Keeps a NestedLoops::Scope alive across the toolkit's menu call, so the menu counts as a nested
 * loop until that call returns.
 */
#include "PopUpMenu.h"

#include "NestedLoops.h"

#include <wx/menu.h>
#include <wx/window.h>

bool PopUpMenu(wxWindow& window, wxMenu& menu, const wxPoint& at) {
    NestedLoops::Scope nested("a popup menu");
    return window.PopupMenu(&menu, at);
}

int PopUpMenuSelection(wxWindow& window, wxMenu& menu, const wxPoint& at) {
    NestedLoops::Scope nested("a popup menu");
    return window.GetPopupMenuSelectionFromUser(menu, at);
}
