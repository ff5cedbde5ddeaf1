#include "WindowManagerCloses.h"

#include "NestedLoops.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace {

// The windows whose close waits for the nested loops to end; each is
// closed once, however often it was asked meanwhile.
std::vector<wxWeakRef<wxTopLevelWindow>>& Held() {
    static std::vector<wxWeakRef<wxTopLevelWindow>> held;
    return held;
}

// The program's top-level window (not a dialog) shown in the toolkit's
// window.
wxTopLevelWindow* WindowOf(GdkWindow* shown) {
    if (!shown) return nullptr;
    for (wxWindow* top : wxTopLevelWindows) {
        auto* window = dynamic_cast<wxTopLevelWindow*>(top);
        if (!window || dynamic_cast<wxDialog*>(top) || window->IsBeingDeleted()) continue;
        GtkWidget* widget = window->GetHandle();
        if (widget && gtk_widget_get_window(widget) == shown) return window;
    }
    return nullptr;
}

void CloseOnceNoneRuns(wxTopLevelWindow& window) {
    std::vector<wxWeakRef<wxTopLevelWindow>>& held = Held();
    std::erase_if(held, [](const wxWeakRef<wxTopLevelWindow>& w) { return !w; });
    if (std::any_of(held.begin(), held.end(), [&](const wxWeakRef<wxTopLevelWindow>& w) { return w == &window; }))
        return;
    held.emplace_back(&window);
    NestedLoops::WhenNoneRuns(window, [&window] {
        std::erase_if(Held(), [&](const wxWeakRef<wxTopLevelWindow>& w) { return !w || w == &window; });
        if (!window.IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(&window)) window.Close();
    });
}

// Sees every event of the display before the toolkit does (but inside a
// yield, below).
void TakeHeldCloses(GdkEvent* event, gpointer) {
    if (event->type == GDK_DELETE && NestedLoops::Running())
        if (wxTopLevelWindow* window = WindowOf(event->any.window)) {
            CloseOnceNoneRuns(*window);
            return;
        }
    gtk_main_do_event(event);
}

// The class library hands the display's events straight to the toolkit
// again after each of its yields: the handler is put back as each modal
// dialog or box begins, the loops in which the toolkit drops a close.
class HandlerAtEachModal : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override {
        gdk_event_handler_set(&TakeHeldCloses, nullptr, nullptr);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Inside a yield (a progress window's pump, a wait for a file) the class
// library hands the display's events to the toolkit past the handler
// above, and the progress window holds its owner disabled, a state in which
// the class library drops a close: the window's own first look at an event
// takes the close there.
gboolean TakeHeldCloseOfWindow(GtkWidget*, GdkEvent* event, gpointer) {
    if (event->type != GDK_DELETE || !NestedLoops::Running()) return FALSE;
    wxTopLevelWindow* window = WindowOf(event->any.window);
    if (!window) return FALSE;
    CloseOnceNoneRuns(*window);
    return TRUE;
}

constexpr const char* kWatchedKey = "lumora-held-closes";

void WatchCloses(wxWindow* shown) {
    auto* window = dynamic_cast<wxTopLevelWindow*>(shown);
    if (!window || dynamic_cast<wxDialog*>(shown)) return;
    GtkWidget* widget = window->GetHandle();
    if (!widget || g_object_get_data(G_OBJECT(widget), kWatchedKey)) return;
    g_object_set_data(G_OBJECT(widget), kWatchedKey, widget);
    g_signal_connect(widget, "event", G_CALLBACK(&TakeHeldCloseOfWindow), nullptr);
}

// Every top-level window, as it is made (its creation goes on to the
// application once the window's own handlers let it).
void OnWindowCreated(wxWindowCreateEvent& event) {
    event.Skip();
    WatchCloses(event.GetWindow());
}

} // namespace

namespace WindowManagerCloses {

void Install() {
    static HandlerAtEachModal hook;
    static bool installed = false;
    if (installed) return;
    installed = true;
    hook.Register();
    gdk_event_handler_set(&TakeHeldCloses, nullptr, nullptr);
    for (wxWindow* top : wxTopLevelWindows) WatchCloses(top);
    if (wxTheApp) wxTheApp->Bind(wxEVT_CREATE, &OnWindowCreated);
}

} // namespace WindowManagerCloses
