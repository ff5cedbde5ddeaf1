#pragma once
// The nested event loops of the user-interface thread: a modal dialog or
// message box (the toolkit's print among them, its dialog and its pages),
// a popup menu (each is shown through PopUpMenu), and the pump of a
// progress window. The code that runs one goes on with its document, its
// windows and its pictures once the loop ends, so whatever would destroy
// them waits until no nested loop runs: a notice (a file changed on disk,
// slides that left the folder) and the user's own close (File > Close, the
// Window menu, a tab's close button, the window manager, quitting). It
// waits as well while a window holds the mouse with a button down (a drag
// on the tab strip, a band on a sheet, a crop in a preview): the toolkit
// must never destroy a window that holds the mouse. A window that holds it
// with no button down lets it go before anything is closed.
#include <functional>

class wxCloseEvent;
class wxEvent;
class wxEvtHandler;
class wxWindow;

namespace NestedLoops {

// From now on every modal dialog of the class library counts (and the
// calls that wait for the mouse are looked at when the program is idle).
void Install();
bool Running();
// Runs call now when no nested loop runs and no window holds the mouse;
// otherwise once the last loop has ended and the button is let go, from
// target's queue (nothing when target is gone by then).
void WhenNoneRuns(wxEvtHandler& target, std::function<void()> call);
// A command that closes documents or their windows, given while a nested
// loop runs or a window holds the mouse: call waits as WhenNoneRuns has it.
// Whether it waits (false: the command goes ahead as usual).
bool HoldCommand(wxEvtHandler& target, std::function<void()> call);
// The close of a window that holds documents (a document's window, the
// main frame), asked while a nested loop runs or a window holds the mouse,
// and refusable: refused, and asked again once neither is so. Whether it
// was held (false: the close goes ahead as usual, the mouse let go first).
bool HoldClose(wxWindow& window, wxCloseEvent& event);

// The toolkit callback every handler of the event runs in, as the guard
// names it, or null. These events come from inside the toolkit's own work,
// which goes on with its objects once the handler returns: a menu's open,
// close or highlight and the states its items are given then, the drawing
// and sizing of a window, a timer and the idle pass. A loop begun there
// could close that menu, window or timer under the toolkit's feet.
const char* CallbackOf(const wxEvent& event);

// Runs one handler of the event. Inside a toolkit callback (CallbackOf) it
// is marked for the guard, and an error of the program's that leaves it is
// told once the callback is over (the box is a nested loop too); any other
// error goes on to the toolkit as it would.
void CallHandler(const wxEvent& event, const std::function<void()>& call);

// One nested loop, for the time of the object. One that begins inside a
// toolkit callback is reported (ToolkitCallback), with its kind.
class Scope {
public:
    explicit Scope(const char* kind = "a nested loop");
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace NestedLoops
