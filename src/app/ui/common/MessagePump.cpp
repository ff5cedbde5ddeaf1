#include "MessagePump.h"

#include "FileDoor.h"
#include "HeldLocks.h"
#include "NestedLoops.h"
#include "ScopeGuard.h"
#include "StackReport.h"
#include "ToolkitCallback.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

// How many pumps are under way, one inside another: a progress window's,
// and the waits for file work begun inside it or inside each other.
int pumping = 0;

} // namespace

bool PumpingMessages() { return pumping > 0; }

void PumpMessages() {
    if (pumping > 0 || !wxTheApp) return;
    ++pumping;
    // A handler that threw ends the pump too: what waits for the pump's end
    // must not wait for good.
    const lumora::ScopeExit over([]() noexcept { --pumping; });
    NestedLoops::Scope nested("a progress window's pump");
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

namespace {

// How long the window's thread waits for an answer before its loop begins.
constexpr std::chrono::milliseconds kBeforeTheLoop{150};

class PumpingWaiter final : public FileDoor::Waiter {
public:
    bool WaitFor(const std::function<bool()>& answered, std::chrono::milliseconds bound) override {
        const auto end = std::chrono::steady_clock::now() + bound;
        wxEventLoopBase* const loop = wxEventLoopBase::GetActive();
        // A wait begun inside another pump (a command the user gave while an
        // earlier one waits for its file) pumps in turn: blocked, the window
        // would wait on the file work it keeps from the window's thread.
        if (!loop || !wxThread::IsMain() || ToolkitCallback::Current() || lumora::HeldLocks::Count() > 0) {
            TellWhyItBlocks(loop);
            std::unique_lock<std::mutex> hold(lock_);
            while (!answered()) {
                if (std::chrono::steady_clock::now() >= end) return false;
                woken_.wait_for(hold, std::chrono::milliseconds(20));
            }
            return true;
        }
        ++pumping;
        const lumora::ScopeExit over([]() noexcept { --pumping; });
        NestedLoops::Scope nested("a wait for a file");
        std::unique_lock<std::mutex> hold(lock_);
        while (!answered()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            // What is waiting runs, as in a progress window's pump: input,
            // paints, timers and posted calls.
            hold.unlock();
            loop->YieldFor(wxEVT_CATEGORY_ALL);
            hold.lock();
            if (!answered()) woken_.wait_for(hold, std::chrono::milliseconds(20));
        }
        return true;
    }
    bool GuardsThisThread() const override { return wxThread::IsMain(); }
    bool AnsweredAtOnce(const std::function<bool()>& answered) override {
        // Most answers come at once: the window's paints would show a
        // command half done (a preview's title before its picture), and
        // the input meant for after it would run inside it. Only an answer
        // that keeps the window longer than a ping's patience starts the
        // loop.
        std::unique_lock<std::mutex> hold(lock_);
        return woken_.wait_for(hold, kBeforeTheLoop, answered);
    }
    void Wake() override {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            woken_.notify_all();
        }
        wxWakeUpIdle();
    }

private:
    // For a test's reader: a wait on the window's thread that cannot run
    // the loop says why, the window being held as long as the file work.
    static void TellWhyItBlocks(const wxEventLoopBase* loop) {
        if (!wxThread::IsMain() || !lumora::StackReport::Listening()) return;
        const char* callback = ToolkitCallback::Current();
        const std::string why = !loop      ? std::string("no event loop")
                                : callback ? std::string("inside ") + callback
                                           : "holding " + lumora::HeldLocks::Names();
        lumora::StackReport::Note(("a wait for a file holds the window's thread: " + why).c_str());
    }

    std::mutex lock_;
    std::condition_variable woken_;
};

} // namespace

void InstallFileDoorWaiter() {
    // Never destroyed: work let go may wake it until the process ends.
    static auto* waiter = new PumpingWaiter;
    FileDoor::Install(waiter);
}
