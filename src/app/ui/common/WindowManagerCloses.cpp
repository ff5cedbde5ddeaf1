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

// Sees every event of the display before the toolkit does.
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

} // namespace

namespace WindowManagerCloses {

void Install() {
    static HandlerAtEachModal hook;
    static bool installed = false;
    if (installed) return;
    installed = true;
    hook.Register();
    gdk_event_handler_set(&TakeHeldCloses, nullptr, nullptr);
}

} // namespace WindowManagerCloses
