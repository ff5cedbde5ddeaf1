#include "ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lumora::ScopeExit;
using lumora::ScopeFail;

// The undo runs only when a failure leaves the scope, after what the scope
// made later is gone, and the caller still hears the first failure even when
// the undo fails too.
TEST(ScopeGuard, FailUndoesOnlyAFailedScopeAndKeepsTheFirstFailure) {
    struct Case {
        const char* name;
        bool fail, undoFails;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"passes", false, false, {"step", "later gone"}},
        {"fails", true, false, {"step", "later gone", "undo"}},
        {"fails and so does the undo", true, true, {"step", "later gone", "undo"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> steps;
        std::string caught;
        try {
            steps.push_back("step");
            const ScopeFail undo([&] {
                steps.push_back("undo");
                if (c.undoFails) throw std::runtime_error("undo");
            });
            const ScopeExit later([&steps]() noexcept { steps.push_back("later gone"); });
            if (c.fail) throw std::runtime_error("step");
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(caught, c.fail ? "step" : "") << c.name;
    }
}

// A guard made while another failure is on its way (in a destructor that
// unwinding runs) undoes only for a failure of its own scope.
TEST(ScopeGuard, FailCountsOnlyFailuresBeginningInsideItsScope) {
    int undone = 0;
    struct Cleanup {
        int& undone;
        bool fail;
        ~Cleanup() {
            try {
                const ScopeFail undo([this] { ++undone; });
                if (fail) throw std::runtime_error("inner");
            } catch (const std::runtime_error&) {
            }
        }
    };
    for (bool inner : {false, true}) {
        undone = 0;
        try {
            Cleanup cleanup{undone, inner};
            throw std::runtime_error("outer");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(undone, inner ? 1 : 0) << inner;
    }
}

} // namespace
