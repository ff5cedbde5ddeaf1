#pragma once
// The desktop's account of presses, as the toolkit keeps it to tell clicks,
// double-clicks and triple-clicks apart, for tests that press the pointer.
//
// A press within the double-click time of the last press, near it (within
// the double-click distance, same button), ends a double-click; a press
// within twice that time of the first press of a double-click, near it,
// ends a triple-click, which a program gets as plain presses. So two
// clicks, or two double-clicks, that a test makes on one spot back to back
// on a quick machine would reach the program as something else. A test's
// pointer counts each press it makes here and, before a click of its own,
// waits as long as WaitBeforeClick says.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

struct MultiClickRule {
    std::chrono::milliseconds doubleClickTime{0};
    int doubleClickDistance = 0;
};

class MultiClickAccount {
public:
    using Clock = std::chrono::steady_clock;

    MultiClickAccount() = default;
    explicit MultiClickAccount(const MultiClickRule& rule) : rule_(rule) {}

    // A press of the button at the point, at the time given: the moment the
    // press was sent or later (the account then errs on the side of waiting).
    void Count(Clock::time_point at, int x, int y, int button) {
        const Press press{at, x, y, button};
        if (doubleStart_ && at < doubleStart_->at + 2 * rule_.doubleClickTime && Near(*doubleStart_, x, y, button)) {
            last_.reset();
            doubleStart_.reset();
        } else if (last_ && at < last_->at + rule_.doubleClickTime && Near(*last_, x, y, button)) {
            doubleStart_ = last_;
            last_ = press;
        } else {
            doubleStart_.reset();
            last_ = press;
        }
    }

    // How long from now a press of the button at the point must wait to
    // start a click of its own; margin covers what the clock of the display
    // server, which stamps the presses, may differ by from the test's.
    std::chrono::milliseconds WaitBeforeClick(Clock::time_point now, int x, int y, int button,
                                              std::chrono::milliseconds margin) const {
        Clock::time_point free = now;
        if (doubleStart_ && Near(*doubleStart_, x, y, button))
            free = std::max(free, doubleStart_->at + 2 * rule_.doubleClickTime + margin);
        if (last_ && Near(*last_, x, y, button)) free = std::max(free, last_->at + rule_.doubleClickTime + margin);
        return std::chrono::ceil<std::chrono::milliseconds>(free - now);
    }

private:
    struct Press {
        Clock::time_point at;
        int x = 0, y = 0, button = 0;
    };
    bool Near(const Press& press, int x, int y, int button) const {
        return press.button == button && std::abs(press.x - x) <= rule_.doubleClickDistance &&
               std::abs(press.y - y) <= rule_.doubleClickDistance;
    }

    MultiClickRule rule_;
    // The last press, which a next press near it soon would make a
    // double-click of; the first press of the last double-click, which a
    // next press would make a triple-click of.
    std::optional<Press> last_, doubleStart_;
};
