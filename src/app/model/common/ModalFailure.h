#pragma once
// Carries an exception out of a modal dialog's event handlers: an exception
// must not cross the toolkit's event dispatch, so the handler's failure ends
// the dialog as Cancel and the code that showed the dialog rethrows it once
// the modal loop is over.
#include <exception>
#include <utility>

class ModalFailure {
public:
    // Runs the handler; on an exception keeps it and calls endDialog.
    template <class Handler, class EndDialog> void Run(Handler handler, EndDialog endDialog) {
        try {
            handler();
        } catch (...) {
            // Whatever the handler throws is kept for after the dialog ends.
            failure_ = std::current_exception();
            endDialog();
        }
    }
    bool Failed() const { return failure_ != nullptr; }
    // After the modal loop: the kept exception goes on, once.
    void RethrowIfFailed() {
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    std::exception_ptr failure_;
};
