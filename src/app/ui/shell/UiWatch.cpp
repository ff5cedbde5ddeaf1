#include "UiWatch.h"

#include "StackReport.h"
#include "ToolkitCallback.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// Stretches below this are not written (the file would change at every
// new longest millisecond of the start).
constexpr int64_t kWriteFromMs = 20;
// A wait of the user-interface thread this long, on a lock or a condition,
// has every thread tell where it stands (when the program listens): half
// of what a journey lets one event take, so that the report of an event
// that went past it says what held the thread.
constexpr std::chrono::milliseconds kTellWaitsFrom{500};

int gProgressWindows = 0;

// Reads a thread's schedstat: the time it ran and the time it was ready to
// run but had no processor (ns); false where the kernel keeps none.
bool ReadSchedstat(const std::string& path, unsigned long long& running, unsigned long long& waiting) {
    std::ifstream in(path);
    return static_cast<bool>(in >> running >> waiting);
}

// How often the thread has been given a processor so far; 0 where the
// kernel does not say.
unsigned long long TimesRun(const std::string& path) {
    unsigned long long running = 0, waiting = 0, slices = 0;
    std::ifstream in(path);
    return in >> running >> waiting >> slices ? slices : 0;
}

// The process of the display server (an X server on this machine), by
// the credentials of a connection to its socket; 0 when there is none.
pid_t DisplayServerProcess() {
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return 0;
    const std::string number(display + 1, display + 1 + std::strspn(display + 1, "0123456789"));
    if (number.empty()) return 0;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    pid_t pid = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) pid = credentials.pid;
    }
    close(fd);
    return pid;
}

} // namespace

// While the user-interface thread waits for the worker threads (a render
// it handed them), their wait for a processor delays it as well. A thread of
// its own adds up, every twentieth of a second, the longest wait for a
// processor of any one worker: work handed to all of them ends with the
// last, so the one held back longest is what a busy machine cost it (their
// mean left most of it counted where one worker shared a core with a busy
// loop and the others had cores to themselves). The same for the display
// server, which the thread waits for at each question to it; and the time
// the thread sat in poll (inside a handler that is a question to the
// display server or another desktop process, whose answer a busy machine
// delays), looked at each time.
void UiWatch::SampleWorkers() {
    using Times = std::pair<unsigned long long, unsigned long long>;
    std::map<std::string, Times> last;
    const std::string ui = std::to_string(uiTid_), self = std::to_string(syscall(SYS_gettid));
    const pid_t server = DisplayServerProcess();
    const std::string serverStat = server > 0 ? "/proc/" + std::to_string(server) + "/schedstat" : "";
    unsigned long long serverRan = 0, serverWaited = 0;
    if (!serverStat.empty()) ReadSchedstat(serverStat, serverRan, serverWaited);
    const std::string uiSyscall = "/proc/self/task/" + ui + "/syscall";
    auto looked = std::chrono::steady_clock::now();
    // Since when the thread waits on a lock or a condition, with no look in
    // between that saw it elsewhere; whether its threads told of this wait.
    const std::string uiSchedstat = "/proc/self/task/" + ui + "/schedstat";
    auto waitingSince = looked;
    bool waiting = false, told = false, justTold = false;
    unsigned long long uiRuns = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto at = std::chrono::steady_clock::now();
        long call = -1;
        if (std::ifstream in(uiSyscall); in) {
            // The number of the call the thread is blocked in: poll, ppoll.
            if (in >> call && (call == SYS_poll || call == SYS_ppoll))
                pollNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(at - looked).count();
        }
        looked = at;
        // One wait: the thread has not run since the last look (a wait for
        // a file that pumps the events runs between its short waits).
        // Its own telling runs it once.
        const unsigned long long runs = TimesRun(uiSchedstat);
        const bool uiRan = runs != uiRuns && !std::exchange(justTold, false);
        uiRuns = runs;
        if (call != SYS_futex || uiRan) {
            waiting = told = false;
        } else if (!waiting) {
            waiting = true;
            waitingSince = at;
        } else if (!told && at - waitingSince >= kTellWaitsFrom && lumora::StackReport::Listening()) {
            // Where every thread stands while the window's waits: the one
            // it waits for among them.
            told = justTold = true;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - waitingSince).count();
            lumora::StackReport::Note(
                ("the window's thread has waited " + std::to_string(ms) + " ms in one wait; where each thread stands:")
                    .c_str());
            lumora::StackReport::TellEveryThread();
        }
        std::map<std::string, Times> now;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            const std::string tid = task.path().filename().string();
            if (tid == ui || tid == self) continue;
            unsigned long long running = 0, waiting = 0;
            if (ReadSchedstat(task.path().string() + "/schedstat", running, waiting)) now[tid] = {running, waiting};
        }
        unsigned long long waited = 0;
        for (const auto& [tid, times] : now) {
            const auto it = last.find(tid);
            if (it == last.end()) continue;
            waited = std::max(waited, times.second - std::min(times.second, it->second.second));
        }
        workersWaitedNs_ += static_cast<int64_t>(waited);
        unsigned long long ran = 0, waiting = 0;
        if (!serverStat.empty() && ReadSchedstat(serverStat, ran, waiting)) {
            serverWaitedNs_ += static_cast<int64_t>(waiting - std::min(waiting, serverWaited));
            serverWaited = waiting;
        }
        last = std::move(now);
    }
}

UiWatch* UiWatch::Active() {
    static UiWatch* watch = [] {
        const char* path = std::getenv("LUMORA_UI_WATCH");
        return path && *path ? new UiWatch(path) : nullptr;
    }();
    return watch;
}

UiWatch::UiWatch(std::string path) : path_(std::move(path)), uiThread_(std::this_thread::get_id()) {
    // The kernel counts, per thread, the time it was ready to run but had no
    // processor; where it does not, the wall time counts whole.
    uiTid_ = static_cast<long>(syscall(SYS_gettid));
    const std::string task = "/proc/self/task/" + std::to_string(uiTid_);
    schedstat_ = open((task + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    std::thread([this] { SampleWorkers(); }).detach();
    markTime_ = std::chrono::steady_clock::now();
    markWaited_ = WaitedForProcessorNs(&markRan_);
    markFaults_ = MajorFaults();
    Write();
    // A test makes sure that a blocked thread is caught: the first idle
    // time then holds the thread for so many milliseconds.
    if (const char* block = std::getenv("LUMORA_UI_WATCH_TEST_BLOCK_MS"); block && wxTheApp) {
        const int ms = std::atoi(block);
        auto done = std::make_shared<bool>(false);
        wxTheApp->Bind(wxEVT_IDLE, [ms, done](wxIdleEvent& event) {
            const ToolkitCallback::Scope callback("an idle handler");
            event.Skip();
            if (*done) return;
            *done = true;
            // Held as a lock held elsewhere would hold it: in a wait that
            // nothing ends before its time.
            std::mutex lock;
            std::condition_variable never;
            std::unique_lock<std::mutex> hold(lock);
            never.wait_for(hold, std::chrono::milliseconds(ms), [] { return false; });
        });
    }
}

// The major page faults of the calling thread so far (a read of a file's
// page from the disk); 0 where the kernel does not say.
long UiWatch::MajorFaults() {
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_majflt : 0;
}

int64_t UiWatch::WaitedForProcessorNs(int64_t* ran) const {
    if (schedstat_ < 0) return 0;
    char text[128];
    const ssize_t n = pread(schedstat_, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
    if (ran) *ran = static_cast<int64_t>(running);
    return static_cast<int64_t>(waiting);
}

void UiWatch::Mark(const wxEvent* event, const wxEvtHandler* handler) {
    const auto now = std::chrono::steady_clock::now();
    int64_t ran = 0;
    const int64_t waited = WaitedForProcessorNs(&ran), workersWaited = workersWaitedNs_.load(),
                  serverWaited = serverWaitedNs_.load(), polled = pollNs_.load();
    const long faults = MajorFaults();
    bool write = false;
    if (!frames_.empty() && frames_.back() && !progressDuringStretch_) {
        // The machine's share: the thread's own wait for a processor, and
        // of the time it was blocked, up to the longer wait for one of the
        // workers or the display server it may have waited for.
        const int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now - markTime_).count();
        const int64_t own = waited - markWaited_;
        const int64_t blocked = std::max<int64_t>(0, wall - own - (ran - markRan_));
        const int64_t others =
            std::max({workersWaited - markWorkersWaited_, serverWaited - markServerWaited_, polled - markPolled_});
        const int64_t ns = wall - own - std::min(blocked, others) - excludedNs_;
        const int64_t ms = ns / 1000000;
        if (ms > longestMs_) {
            longestMs_ = ms;
            longestEvent_ = event && event->GetClassInfo()
                                ? wxString(event->GetClassInfo()->GetClassName()).utf8_string()
                                : std::string("a handler up to a nested event");
            if (event) longestEvent_ += " " + std::to_string(event->GetEventType());
            if (handler && handler->GetClassInfo())
                longestEvent_ += " to " + wxString(handler->GetClassInfo()->GetClassName()).utf8_string();
            // Where a long stretch's time went, for the test that reports it.
            const auto msOf = [](int64_t value) { return std::to_string(value / 1000000); };
            longestEvent_ += " (of " + msOf(wall) + " ms: ran " + msOf(ran - markRan_) + ", waited for a processor " +
                             msOf(own) + ", blocked " + msOf(blocked) + ", others waited " + msOf(others) +
                             ", pages read from disk " + std::to_string(faults - markFaults_) + ")";
            write = longestMs_ >= kWriteFromMs;
        }
    }
    markTime_ = now;
    markWaited_ = waited;
    markRan_ = ran;
    markFaults_ = faults;
    excludedNs_ = 0;
    markWorkersWaited_ = workersWaited;
    markServerWaited_ = serverWaited;
    markPolled_ = polled;
    progressDuringStretch_ = gProgressWindows > 0;
    if (write) {
        // The figure's own file is the watch's doing, not the program's: a
        // disk busy with other writers can hold its creation a second, and
        // that second fell to whatever handler came next.
        const Excluded writing;
        Write();
    }
}

void UiWatch::HandlerEntered() {
    if (!OnUiThread()) return;
    Mark(nullptr);
    frames_.push_back(true);
}

void UiWatch::HandlerLeft(const wxEvent& event, const wxEvtHandler* handler) {
    if (!OnUiThread()) return;
    Mark(&event, handler);
    if (!frames_.empty()) frames_.pop_back();
}

void UiWatch::LoopEntered() {
    Mark(nullptr);
    frames_.push_back(false);
}

void UiWatch::LoopLeft() {
    Mark(nullptr);
    if (!frames_.empty()) frames_.pop_back();
}

UiWatch::Excluded::~Excluded() {
    UiWatch* watch = Active();
    if (!watch || !watch->OnUiThread()) return;
    watch->excludedNs_ +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
}

void UiWatch::ProgressWindowShown(bool shown) {
    gProgressWindows += shown ? 1 : -1;
    if (UiWatch* watch = Active()) watch->progressDuringStretch_ = true;
}

void UiWatch::Write() const {
    // A test makes the disk slow: each write of the figure takes so long.
    static const int slowMs = [] {
        const char* ms = std::getenv("LUMORA_UI_WATCH_TEST_WRITE_MS");
        return ms ? std::atoi(ms) : 0;
    }();
    if (slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    // A whole new file takes the old one's place, so a reader never sees half.
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << longestMs_ << " ms " << longestEvent_ << "\n";
    }
    std::rename(temporary.c_str(), path_.c_str());
}
