#pragma once
// The main frame's menu keys from the program's other top-level windows. A
// floating bar and a close-up window are windows of their own, and a key
// typed there that their focused control does not use goes on to the
// frame's menus as it would from the frame itself: a menu item's key
// (Ctrl+F, Delete, ...), a menu's access key (Alt+F opens the File menu)
// and the keys the toolkit gives its own items (Ctrl+W closes the window).
class wxFrame;
class wxKeyEvent;

// For the window's key hook, before its focused control has the key:
// whether the frame took it (the event is then no longer skipped). The keys
// a text field edits with stay with a focused field that takes typing.
bool PassKeyToFrameMenus(wxFrame& frame, wxKeyEvent& event);
