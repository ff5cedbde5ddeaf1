/*
 * Shows rendering progress through a per-thread chain of scopes: construction makes a scope the
 * innermost one and destruction restores the one outside it, so scopes have to end in reverse
 * order on the thread that made them.
 */
#include "ZynRenderProgressScope.h"

#include "HeldLocks.h"
#include "ProgressCB.h"

namespace NimbalCore {

namespace {

thread_local ZynRenderProgressScope* tScope = nullptr;

} // namespace

ZynRenderProgressScope::ZynRenderProgressScope(ProgressCB* progress) : progress_(progress), outer_(tScope) {
    tScope = this;
}

ZynRenderProgressScope::~ZynRenderProgressScope() { tScope = outer_; }

bool ZynRenderProgressScope::Step(int percent) {
    ZynRenderProgressScope* scope = tScope;
    if (!scope || !scope->progress_) return true;
    if (lumora::HeldLocks::Count() > 0) {
        scope->kept_ = percent;
        return !scope->cancelled_;
    }
    scope->kept_ = -1;
    return scope->Show(percent);
}

bool ZynRenderProgressScope::Deliver() {
    if (kept_ < 0 || !progress_) return !cancelled_;
    const int percent = kept_;
    // Cleared before showing, so a second Deliver, or one entered while the window runs its
    // events, does not show this step again.
    kept_ = -1;
    if (lumora::HeldLocks::Count() > 0) {
        // Still inside a stretch: the enclosing scope shows it after.
        if (outer_ && outer_->progress_ == progress_) outer_->kept_ = percent;
        return !cancelled_;
    }
    return Show(percent);
}

bool ZynRenderProgressScope::Show(int percent) {
    if (!progress_->Progress(percent)) cancelled_ = true;
    return !cancelled_;
}

} // namespace NimbalCore
