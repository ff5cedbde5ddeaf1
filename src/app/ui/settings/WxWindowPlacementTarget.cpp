#include "WxWindowPlacementTarget.h"

#include <gtk/gtk.h>

namespace {
// The rectangle the window manager gave the window, its border included.
// The toolkit's own rectangle counts the border as the toolkit guessed it
// before the manager told; a manager that answered late (a loaded desktop)
// left the guess in it, and the saved placement was a border's width off
// the window the user saw. The server knows the real one once the window
// shows.
wxRect ShownRect(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    GdkWindow* shown = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!shown || !window.IsShown() || window.IsIconized() || !gdk_window_is_visible(shown)) return window.GetRect();
    GdkRectangle r;
    gdk_window_get_frame_extents(shown, &r);
    return wxRect(r.x, r.y, r.width, r.height);
}
} // namespace

WindowPlacement WxWindowPlacementTarget::GetPlacement() {
    WindowPlacement p;
    p.showCmd = window_->IsIconized()    ? WindowPlacement::kShowMinimized
                : window_->IsMaximized() ? WindowPlacement::kShowMaximized
                : window_->IsShown()     ? WindowPlacement::kShowNormal
                                         : WindowPlacement::kHide;
    const wxRect r = ShownRect(*window_);
    p.normal = {r.x, r.y, r.x + r.width, r.y + r.height};
    return p;
}

void WxWindowPlacementTarget::SetPlacement(const WindowPlacement& p) {
    window_->SetSize(p.normal.left, p.normal.top, p.normal.right - p.normal.left, p.normal.bottom - p.normal.top);
    if (p.showCmd == WindowPlacement::kShowMaximized)
        window_->Maximize(true);
    else if (p.showCmd == WindowPlacement::kShowMinimized)
        window_->Iconize(true);
}
