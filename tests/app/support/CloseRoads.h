#pragma once
// Every way a photographer (or the desktop) asks the program to close a
// document's window, close every document or end: one table, so that a test
// of what a close must wait for tries each of them, and a road added to the
// program is added here once for every such test.
#include "CMainFrame.h"
#include "GuiTest.h"
#include "ProgramFrame.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menu.h>

#include <dlfcn.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gui {

// What a close asks to close: the active document's window alone, every
// document, or the program.
enum class Closes { kTheWindow, kAll, kProgram };

struct CloseRoad {
    const char* name;
    Closes closes;
    // frame: the program's frame; documentWindow: the window of the
    // document the close is meant for (the active one).
    std::function<void(CMainFrame& frame, wxWindow& documentWindow)> ask;
};

// Ctrl+W typed on the keyboard, through the display's test extension. The
// class library's simulator runs the program's events until the keys have
// come back, which would run any loop the close is meant to wait for to its
// end first.
inline void TypeCtrlW() {
    using XDisplay = void* (*)(GdkDisplay*);
    using KeyCode = unsigned char (*)(void*, unsigned long);
    using FakeKey = int (*)(void*, unsigned, int, unsigned long);
    using Flush = int (*)(void*);
    static auto* xdisplay = reinterpret_cast<XDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
    static auto* keycode = reinterpret_cast<KeyCode>(dlsym(RTLD_DEFAULT, "XKeysymToKeycode"));
    static auto* fake = reinterpret_cast<FakeKey>(dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"));
    static auto* flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
    ASSERT_TRUE(xdisplay && keycode && fake && flush);
    void* x = xdisplay(gdk_display_get_default());
    constexpr unsigned long kControlL = 0xffe3, kW = 0x0077;
    for (const auto& [key, down] : {std::pair{kControlL, 1}, {kW, 1}, {kW, 0}, {kControlL, 0}})
        fake(x, keycode(x, key), down, 0);
    flush(x);
}

// An item of the Window menu the notebook of document windows adds, chosen
// by its text.
inline void ChooseWindowMenuItem(CMainFrame& frame, const char* label) {
    wxMenu* menu = frame.GetWindowMenu();
    const int id = menu ? menu->FindItem(label) : wxNOT_FOUND;
    ASSERT_NE(id, wxNOT_FOUND) << label;
    SendToolkitMenuCommand(frame, id);
}

// Every road, each named for a test's parameter.
inline std::vector<CloseRoad> EveryCloseRoad() {
    return {
        // The window manager's close of the program's frame.
        {"WindowManager", Closes::kProgram,
         [](CMainFrame& frame, wxWindow&) { ASSERT_TRUE(WindowManagerClose(frame)); }},
        // Ctrl+W typed into the frame: the toolkit's key of File > Close.
        {"CtrlW", Closes::kTheWindow,
         [](CMainFrame& frame, wxWindow&) {
             gtk_window_present(GTK_WINDOW(frame.GetHandle()));
             TypeCtrlW();
         }},
        {"FileClose", Closes::kTheWindow,
         [](CMainFrame& frame, wxWindow&) { SendToolkitMenuCommand(frame, wxID_CLOSE); }},
        {"WindowClose", Closes::kTheWindow, [](CMainFrame& frame, wxWindow&) { ChooseWindowMenuItem(frame, "Close"); }},
        {"WindowCloseAll", Closes::kAll,
         [](CMainFrame& frame, wxWindow&) { ChooseWindowMenuItem(frame, "Close All"); }},
        // The toolkit's own command, as a key or another window sends it.
        {"CloseAllCommand", Closes::kAll,
         [](CMainFrame& frame, wxWindow&) { SendToolkitMenuCommand(frame, wxID_CLOSE_ALL); }},
        // The tab's close button closes the document's window.
        {"TabClose", Closes::kTheWindow, [](CMainFrame&, wxWindow& documentWindow) { documentWindow.Close(); }},
        {"FileExit", Closes::kProgram, [](CMainFrame& frame, wxWindow&) { SendToolkitMenuCommand(frame, wxID_EXIT); }},
        // What the program's own code asks of the frame (the quit of a
        // later start's request, the session's end).
        {"FrameClose", Closes::kProgram, [](CMainFrame& frame, wxWindow&) { frame.Close(); }},
    };
}

inline std::string CloseRoadName(const ::testing::TestParamInfo<CloseRoad>& info) { return info.param.name; }

} // namespace gui
