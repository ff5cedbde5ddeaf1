#pragma once
// A popup menu shown over a window, waited for as the class library waits
// for one, but counted as a nested loop (NestedLoops): the code that shows
// it goes on with its view and document once it is gone, so a notice that
// would close them (the image's file removed meanwhile) waits until then.
// A window destroyed under its own popup leaves the class library waiting
// for ever for the menu's end, though the menu goes: the program answers,
// but can never quit.
#include <wx/gdicmn.h>

class wxMenu;
class wxWindow;

// Shows the menu at the point, in the window's client coordinates (the
// pointer when the point is wxDefaultPosition); a chosen item is sent to
// the window as a menu command. Whether the menu was shown.
bool PopUpMenu(wxWindow& window, wxMenu& menu, const wxPoint& at = wxDefaultPosition);

// Shows the menu as PopUpMenu does, without sending the chosen item; the
// identifier of the item chosen, wxID_NONE when none was.
int PopUpMenuSelection(wxWindow& window, wxMenu& menu, const wxPoint& at = wxDefaultPosition);
