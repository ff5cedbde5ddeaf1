#pragma once
// Undoing a step's own part on the way out of a scope: `ScopeFail` runs its
// action only when an exception leaves the scope, `ScopeExit` however the
// scope is left. Either is declared right after the step it undoes, so that
// what the scope made later is let go first.
//
// The action runs in a destructor. A failure of ScopeFail's action is
// dropped: the failure that left the scope is the one the caller is told
// about. ScopeExit takes only an action that cannot fail (noexcept).
#include <exception>
#include <type_traits>
#include <utility>

namespace lumora {

template <class Action> class ScopeFail {
public:
    explicit ScopeFail(Action action) : action_(std::move(action)), uncaught_(std::uncaught_exceptions()) {}
    ~ScopeFail() {
        if (std::uncaught_exceptions() <= uncaught_) return;
        try {
            action_();
        } catch (...) {
            // The failure that left the scope is the one to report.
        }
    }

    ScopeFail(const ScopeFail&) = delete;
    ScopeFail& operator=(const ScopeFail&) = delete;

private:
    Action action_;
    int uncaught_;
};

template <class Action> class ScopeExit {
    static_assert(std::is_nothrow_invocable_v<Action&>, "a scope's exit action runs in a destructor: noexcept");

public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }

    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

} // namespace lumora
