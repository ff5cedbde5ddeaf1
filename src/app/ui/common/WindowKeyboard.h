#pragma once
// Which window of a top-level window gets the keys typed into it, active or
// not. The toolkit keeps one such window for each top-level window (the
// floating bars are top-level windows of their own) and hands the keys to it
// whenever that top-level window is the active one. wxWindow::FindFocus
// answers for the active top-level window alone, and wxWindow::SetFocus
// names its window the focus even where the toolkit gave it none (a list
// that has once shown its items takes no keyboard from it).
class wxWindow;

// Whether the window, or a window inside it, gets the keys of its top-level
// window.
bool HoldsWindowKeyboard(const wxWindow& window);

// Gives the window the keys of its top-level window: at once when that
// top-level window is active, from its next activation otherwise. A window
// the toolkit lets take no keys itself hands them to its first child that
// can. Whether the window holds them now: a disabled window, or one that
// takes no keys at all, is given none.
bool GiveWindowKeyboard(wxWindow& window);
