#include "NestedLoops.h"

#include "HandlerFailure.h"
#include "ToolkitCallback.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <exception>
#include <utility>
#include <vector>

namespace {

struct Waiting {
    wxWeakRef<wxEvtHandler> target;
    std::function<void()> call;
};

int depth = 0;

std::vector<Waiting>& WaitingCalls() {
    static std::vector<Waiting> calls;
    return calls;
}

void Enter(const char* kind) {
    ToolkitCallback::LoopBegins(kind);
    ++depth;
}

// A window holds the mouse while a button is down: a drag under way, whose
// window may be the one a close would destroy.
bool PointerHeld() {
    if (!wxWindow::GetCapture()) return false;
    const wxMouseState mouse = wxGetMouseState();
    return mouse.LeftIsDown() || mouse.MiddleIsDown() || mouse.RightIsDown() || mouse.Aux1IsDown() ||
           mouse.Aux2IsDown();
}

bool MustWait() { return depth > 0 || PointerHeld(); }

// A window that still holds the mouse with no button down (its release
// never reached it) lets it go before anything is closed: the toolkit never
// destroys a window that holds the mouse.
void LetThePointerGo() {
    for (int held = 0; held < 8; ++held) {
        wxWindow* holder = wxWindow::GetCapture();
        if (!holder) return;
        holder->ReleaseMouse();
    }
}

void RunWaitingCalls() {
    std::vector<Waiting> calls = std::move(WaitingCalls());
    WaitingCalls().clear();
    for (Waiting& waiting : calls) {
        wxEvtHandler* target = waiting.target.get();
        if (!target) continue;
        // From the queue, once the code that ran the loop has returned; a
        // loop that runs by then again puts the call back.
        target->CallAfter([target, call = std::move(waiting.call)]() mutable {
            NestedLoops::WhenNoneRuns(*target, std::move(call));
        });
    }
}

void Leave() {
    if (depth > 0) --depth;
    if (depth == 0) RunWaitingCalls();
}

// The calls that waited for the mouse go once the button is let go: the
// program is idle after the release.
void OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (!WaitingCalls().empty() && !MustWait()) RunWaitingCalls();
}

class ModalCounter : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override {
        ::Enter("a modal dialog");
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { ::Leave(); }
};

} // namespace

namespace NestedLoops {

void Install() {
    static ModalCounter counter;
    static bool registered = false;
    if (registered) return;
    registered = true;
    counter.Register();
    if (wxTheApp) wxTheApp->Bind(wxEVT_IDLE, &OnIdle);
}

bool Running() { return depth > 0; }

void WhenNoneRuns(wxEvtHandler& target, std::function<void()> call) {
    if (!MustWait()) {
        LetThePointerGo();
        call();
        return;
    }
    WaitingCalls().push_back({wxWeakRef<wxEvtHandler>(&target), std::move(call)});
}

bool HoldCommand(wxEvtHandler& target, std::function<void()> call) {
    if (!MustWait()) {
        LetThePointerGo();
        return false;
    }
    WhenNoneRuns(target, std::move(call));
    return true;
}

bool HoldClose(wxWindow& window, wxCloseEvent& event) {
    if (!MustWait() || !event.CanVeto()) {
        LetThePointerGo();
        return false;
    }
    event.Veto();
    // Asked twice meanwhile, the window may be on its way out by then.
    WhenNoneRuns(window, [&window] {
        if (!window.IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(&window)) window.Close();
    });
    return true;
}

const char* CallbackOf(const wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU_OPEN) return "a menu's open";
    if (type == wxEVT_MENU_CLOSE) return "a menu's close";
    if (type == wxEVT_MENU_HIGHLIGHT) return "a menu item's highlight";
    if (type == wxEVT_UPDATE_UI) return "an update of a menu's or bar's states";
    if (type == wxEVT_PAINT || type == wxEVT_ERASE_BACKGROUND) return "a window's paint";
    if (type == wxEVT_SIZE) return "a window's size";
    if (type == wxEVT_TIMER) return "a timer";
    if (type == wxEVT_IDLE) return "an idle handler";
    return nullptr;
}

void CallHandler(const wxEvent& event, const std::function<void()>& call) {
    const char* callback = CallbackOf(event);
    if (!callback) return call();
    std::exception_ptr failure;
    {
        const ToolkitCallback::Scope marked(callback);
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
            if (!IsProgramFailure(failure) || !wxTheApp) throw;
        }
    }
    if (failure) wxTheApp->CallAfter([failure] { ReportHandlerFailure(failure); });
}

Scope::Scope(const char* kind) { Enter(kind); }

Scope::~Scope() { Leave(); }

} // namespace NestedLoops
