#pragma once
// The texts the program shows in its windows, written to a file for the
// tests that drive the running program: the status bar's panes, the menu
// bar's items, the controls of every top-level window and the open items of
// its trees (the selected one with its place), the buttons of its toolbars
// with their places, the items of an open context menu, where the display
// has each top-level window and the shown sheet's slides, the window a drag holds the
// mouse in, whether a command is still under way, and the message boxes up.
// The status bar and the boxes draw their texts themselves and the program
// runs without the desktop's accessibility bridge, so nothing outside the
// program can read them.
// Inactive unless LUMORA_WINDOW_TEXTS names the file.
#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

class wxFrame;
class wxMenu;

class WindowTextDump {
public:
    // The file from the environment; inactive when it names none.
    WindowTextDump();
    bool IsActive() const { return !path_.empty(); }
    // Writes the texts when they differ from the last ones written (a whole
    // new file that takes the old one's place, so a reader never sees half).
    void Write(wxFrame& frame);

private:
    std::string path_;
    std::string last_;
    // The menus open now, outermost first: a reader waits for the one its
    // next key is meant for ("open menu Image/Lighting", a context menu's
    // "open context menu/Tools").
    std::vector<const wxMenu*> open_;
    // The context menus among them, with their paths.
    std::map<const wxMenu*, wxString> contextPaths_;
    // Their items ("context item/Tools | Rename"), read as they opened.
    std::map<const wxMenu*, std::string> contextItems_;
    bool watchingMenus_ = false;
};
