#include "ToolkitCallback.h"

#include "HeldLocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The user-interface thread's: every callback and loop runs there.
const char* current = nullptr;

ToolkitCallback::Failure& TheFailure() {
    static ToolkitCallback::Failure failure;
    return failure;
}

void DefaultFailure(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    const char* mode = std::getenv("LUMORA_NESTED_LOOP_GUARD");
    if (mode && std::strcmp(mode, "abort") == 0) std::abort();
}

} // namespace

namespace ToolkitCallback {

Scope::Scope(const char* name) : outer_(current) { current = name; }

Scope::~Scope() { current = outer_; }

const char* Current() { return current; }

void LoopBegins(const char* loop) {
    if (current) Fail(std::string("A nested loop (") + loop + ") began inside " + current + ".");
    // An event the loop runs may wait for a lock held here on behalf of a
    // thread that waits for this one: the window would never answer again.
    if (lumora::HeldLocks::Count() > 0)
        Fail(std::string("A nested loop (") + loop + ") began holding " + lumora::HeldLocks::Names() + ".");
}

void Fail(const std::string& text) {
    if (TheFailure())
        TheFailure()(text);
    else
        DefaultFailure(text);
}

Failure SetFailure(Failure failure) { return std::exchange(TheFailure(), std::move(failure)); }

} // namespace ToolkitCallback
