#include "NestedLoops.h"

#include "ToolkitCallback.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>
#include <wx/window.h>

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

void Leave() {
    if (depth > 0) --depth;
    if (depth > 0) return;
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
}

bool Running() { return depth > 0; }

void WhenNoneRuns(wxEvtHandler& target, std::function<void()> call) {
    if (depth == 0) {
        call();
        return;
    }
    WaitingCalls().push_back({wxWeakRef<wxEvtHandler>(&target), std::move(call)});
}

bool HoldCommand(wxEvtHandler& target, std::function<void()> call) {
    if (depth == 0) return false;
    WhenNoneRuns(target, std::move(call));
    return true;
}

bool HoldClose(wxWindow& window, wxCloseEvent& event) {
    if (depth == 0 || !event.CanVeto()) return false;
    event.Veto();
    // Asked twice meanwhile, the window may be on its way out by then.
    WhenNoneRuns(window, [&window] {
        if (!window.IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(&window)) window.Close();
    });
    return true;
}

Scope::Scope(const char* kind) { Enter(kind); }

Scope::~Scope() { Leave(); }

} // namespace NestedLoops
