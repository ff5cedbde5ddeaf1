#include "FrameMenuKeys.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textentry.h>

#include <memory>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

// The keys a text field edits with (with or without Ctrl): they stay with it.
bool IsEditingKey(const wxKeyEvent& event) {
    if (!event.ControlDown() && !event.AltDown()) return true;
    if (event.AltDown()) return false;
    switch (event.GetKeyCode()) {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
    case WXK_INSERT:
    case WXK_DELETE:
    case WXK_BACK:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_HOME:
    case WXK_END: return true;
    default: return false;
    }
}

bool MatchesKey(const wxAcceleratorEntry& entry, const wxKeyEvent& event) {
    const int flags = entry.GetFlags();
    return entry.GetKeyCode() == event.GetKeyCode() && ((flags & wxACCEL_CTRL) != 0) == event.ControlDown() &&
           ((flags & wxACCEL_ALT) != 0) == event.AltDown() && ((flags & wxACCEL_SHIFT) != 0) == event.ShiftDown();
}

// The menu item whose accelerator the key is, in the menu or its submenus;
// 0 when none.
int AcceleratorCommand(wxMenu* menu, const wxKeyEvent& event) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu()) {
            if (const int id = AcceleratorCommand(sub, event)) return id;
            continue;
        }
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && MatchesKey(*accel, event)) return item->GetId();
    }
    return 0;
}

// A key a menu item names as its own: its command runs, unless the frame
// disables it, as the frame would run it.
bool RunItemKey(wxFrame& frame, const wxKeyEvent& event) {
    wxMenuBar* menus = frame.GetMenuBar();
    if (!menus) return false;
    int command = 0;
    for (size_t i = 0; i < menus->GetMenuCount() && !command; ++i)
        command = AcceleratorCommand(menus->GetMenu(i), event);
    if (!command) return false;
    wxUpdateUIEvent update(command);
    update.SetEventObject(&frame);
    if (frame.ProcessWindowEvent(update) && update.GetSetEnabled() && !update.GetEnabled()) return true;
    wxCommandEvent run(wxEVT_MENU, command);
    run.SetEventObject(&frame);
    frame.ProcessWindowEvent(run);
    return true;
}

// The menus' access keys and the toolkit's keys of its own items live in
// the toolkit's menu bar, which answers only keys typed into the frame: the
// key being handled is handed to the frame's window there.
bool RunToolkitKey(wxFrame& frame) {
#ifdef __WXGTK__
    GtkWidget* top = frame.GetHandle();
    if (!top || !GTK_IS_WINDOW(top) || !frame.IsEnabled()) return false;
    GdkEvent* current = gtk_get_current_event();
    if (!current) return false;
    const bool taken =
        current->type == GDK_KEY_PRESS && gtk_window_activate_key(GTK_WINDOW(top), &current->key) != FALSE;
    gdk_event_free(current);
    return taken;
#else
    (void)frame;
    return false;
#endif
}

} // namespace

bool PassKeyToFrameMenus(wxFrame& frame, wxKeyEvent& event) {
    // Only a field the user types into edits: a read-only list (the bars'
    // combo boxes) takes none of those keys.
    const auto* entry = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
    if (entry && entry->IsEditable() && IsEditingKey(event)) return false;
    bool taken = RunItemKey(frame, event);
    // Those keys all come with Ctrl or Alt; the others stay with the control.
    if (!taken && (event.ControlDown() || event.AltDown())) taken = RunToolkitKey(frame);
    if (taken) event.Skip(false);
    return taken;
}
