#pragma once
// The nested event loops of the user-interface thread: a modal dialog or
// message box, and the pump of a progress window. The code that runs one
// goes on with its document, its windows and its pictures once the loop
// ends, so a notice that would destroy them (a file changed on disk, slides
// that left the folder) waits until no nested loop runs.
#include <functional>

class wxEvtHandler;

namespace NestedLoops {

// From now on every modal dialog of the class library counts.
void Install();
bool Running();
// Runs call now when no nested loop runs; otherwise once the last one has
// ended, from target's queue (nothing when target is gone by then).
void WhenNoneRuns(wxEvtHandler& target, std::function<void()> call);

// One nested loop, for the time of the object.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace NestedLoops
