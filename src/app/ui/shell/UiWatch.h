#pragma once
// Under LUMORA_UI_WATCH=FILE the program measures how long its user-interface
// thread stays in one piece of event handling before it is back in an event
// loop (the main one or a dialog's), and writes the longest such time to
// FILE. Left out: the time the thread, or the workers or the display server
// it waited for, waited for a processor, and the time it waited in poll for
// an answer of another process (so a busy machine does not count against
// the program), the time the watch takes to write its own file, and any
// stretch during which a progress window was up (its updates pump the
// events themselves). A test that drives the running program reads the
// figure; nothing is measured without the variable. A wait of the thread
// on a lock or a condition past half a second has every thread of the
// program tell where it stands in the stack reports (StackReport.h), when
// the program listens, so that a long event's figure comes with its cause.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class wxEvent;
class wxEvtHandler;

class UiWatch {
public:
    // The watch of this process; null unless the variable names a file.
    static UiWatch* Active();
    // Called on every thread; only the user-interface thread's count.
    void HandlerEntered();
    void HandlerLeft(const wxEvent& event, const wxEvtHandler* handler = nullptr);
    void LoopEntered();
    void LoopLeft();
    // A progress window appears or goes (any thread may ask; only the
    // user-interface thread shows one).
    static void ProgressWindowShown(bool shown);

    // Leaves the time of its scope out of the stretch it falls in: what the
    // program does only for a test that reads it (the window texts file).
    class Excluded {
    public:
        Excluded() : start_(std::chrono::steady_clock::now()) {}
        ~Excluded();
        Excluded(const Excluded&) = delete;
        Excluded& operator=(const Excluded&) = delete;

    private:
        std::chrono::steady_clock::time_point start_;
    };

private:
    explicit UiWatch(std::string path);
    bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }
    // Closes the stretch since the last mark; the event names the stretch.
    void Mark(const wxEvent* event, const wxEvtHandler* handler = nullptr);
    int64_t WaitedForProcessorNs(int64_t* ran = nullptr) const;
    static long MajorFaults();
    void SampleWorkers();
    void Write() const;

    std::string path_;
    std::thread::id uiThread_;
    int schedstat_ = -1;
    long uiTid_ = 0;
    std::atomic<int64_t> workersWaitedNs_{0};
    int64_t markWorkersWaited_ = 0;
    std::atomic<int64_t> serverWaitedNs_{0};
    int64_t markServerWaited_ = 0;
    std::atomic<int64_t> pollNs_{0};
    int64_t markPolled_ = 0;
    // Innermost last: true for an event handler, false for an event loop.
    std::vector<bool> frames_;
    std::chrono::steady_clock::time_point markTime_;
    int64_t markWaited_ = 0;
    int64_t markRan_ = 0;
    long markFaults_ = 0;
    bool progressDuringStretch_ = false;
    int64_t excludedNs_ = 0;
    int64_t longestMs_ = 0;
    std::string longestEvent_;
};
