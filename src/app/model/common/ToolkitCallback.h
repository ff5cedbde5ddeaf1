#pragma once
// The callbacks of the toolkit in which no nested event loop may begin: a
// connection's exchanges (its object goes when the other side hangs up,
// and the other side waits for the answer), timer and idle handlers, a
// drop target's calls (the drag's source waits for them), the folder
// watcher's notices (the document they reach may close meanwhile), and
// the toolkit's own work on a menu or a window's paint and size, which
// goes on with them once the handler returns. Each
// marks itself for its time; a nested loop that begins while one is marked
// is a fault, and so is one that begins while the thread holds a lock
// (HeldLocks: the camera interface's table, the image pool's, an image's,
// a sheet's, the folder watcher's...), which the guard reports: a line on stderr, or with
// LUMORA_NESTED_LOOP_GUARD=abort (the tests' runs of the program) the end
// of the process; tests of their own set a handler.
#include <functional>
#include <string>

namespace ToolkitCallback {

class Scope {
public:
    // name: the callback, as the report names it; a literal.
    explicit Scope(const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* outer_;
};

// The innermost marked callback running now; null when none runs.
const char* Current();

// A nested loop (its kind, as the report names it) begins: the guard's
// failure when a marked callback runs, and when the thread holds a lock.
void LoopBegins(const char* loop);

// Any other fault of the program's the tests must not miss (a check of the
// toolkit's that failed): reported as the guard reports its failures.
void Fail(const std::string& text);

// What a failure does from now on (empty: the default above); the handler
// given before. The text names the loop and the callback, or the fault.
using Failure = std::function<void(const std::string& text)>;
Failure SetFailure(Failure failure);

} // namespace ToolkitCallback
