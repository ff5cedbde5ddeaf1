/*
 * Finds out and changes which widget of a top-level window has the keyboard. Under GTK it works on
 * the GtkWindow's own focus widget, which is kept even while that window is inactive; elsewhere it
 * relies on wx's focus. GiveWindowKeyboard ends by asking HoldsWindowKeyboard, so it returns what
 * the toolkit did, not what was asked of it.
 */
#include "WindowKeyboard.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

GtkWindow* TopLevelOf(const wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (!widget) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    // For a widget not yet placed in a window GTK returns the topmost ancestor, which need not be
    // a window, hence the type check.
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

} // namespace

bool HoldsWindowKeyboard(const wxWindow& window) {
    GtkWindow* top = TopLevelOf(window);
    GtkWidget* focus = top ? gtk_window_get_focus(top) : nullptr;
    GtkWidget* widget = window.GetHandle();
    // A null widget leaves focus null as well, so the ancestor test is never reached with it.
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

bool GiveWindowKeyboard(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (!widget || !gtk_widget_is_sensitive(widget)) return false;
    // The toolkit's own hand-over, which the program learns of as the
    // window's focus event once the top-level window is active.
    if (gtk_widget_get_can_focus(widget))
        gtk_widget_grab_focus(widget);
    else if (GTK_IS_CONTAINER(widget))
        gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
    return HoldsWindowKeyboard(window);
}

#else

bool HoldsWindowKeyboard(const wxWindow& window) {
    // Climbs from the focused window through its parents, so a focused child counts for each
    // window around it.
    for (const wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
        if (focus == &window) return true;
    return false;
}

bool GiveWindowKeyboard(wxWindow& window) {
    if (!window.IsEnabled()) return false;
    window.SetFocus();
    return HoldsWindowKeyboard(window);
}

#endif
