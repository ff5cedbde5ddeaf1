#pragma once
// A named pipe with another program's writer waiting at it, as a recorder or
// a tethering tool leaves one in a folder: a thread opens the pipe for
// writing (which waits for a reader) and then writes one line. Whoever opens
// the pipe only to look at it wakes that writer, and once the look has let
// its end go the writer's line fails with a broken pipe. The test reads the
// line itself in the end (Answer) and learns whether anybody came before;
// the writer's state as the system shows it tells that without a wait for
// any length of time.
#include "ThreadState.h"
#include "WaitUntil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lumora::test {

class WaitingWriter {
public:
    static constexpr const char* kLine = "a line\n";

    struct Outcome {
        // The writer's open returned before the test came to read.
        bool wokenEarlier = false;
        // errno of the writer's line; 0 when it was written.
        int writeError = 0;
        // What the test read of the line.
        std::string read;
        bool done = false;
        // The look came back on its own, the pipe still unanswered.
        bool lookReturned = true;
    };

    // Returns once the writer waits in its open.
    explicit WaitingWriter(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
        writer_ = std::thread([this] { Write(); });
        WaitUntil([this] { return started_.load() && WriterState() == 'S'; });
    }
    ~WaitingWriter() {
        if (!answered_) Answer();
        writer_.join();
        ::unlink(path_.c_str());
    }
    WaitingWriter(const WaitingWriter&) = delete;
    WaitingWriter& operator=(const WaitingWriter&) = delete;

    const std::string& path() const { return path_; }
    // Whether the writer's open has returned: somebody came to read.
    bool Woken() const { return opened_.load(); }

    // Runs a look at the pipe on a thread of its own and then answers the
    // pipe (which also frees a look that waits there).
    Outcome Look(const std::function<void()>& look, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::atomic<bool> returned{false};
        std::thread looker([&] {
            BlockPipeSignal();
            look();
            returned = true;
        });
        const bool alone = WaitUntil([&] { return returned.load(); }, limit);
        Outcome outcome = Answer();
        // A look still waiting at the pipe is freed: both ends come and go.
        WaitUntil(
            [&] {
                const int ends = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (ends >= 0) ::close(ends);
                return returned.load();
            },
            std::chrono::seconds(60));
        looker.join();
        outcome.lookReturned = alone;
        return outcome;
    }

    // Comes to the pipe as the writer's reader would and takes its line.
    Outcome Answer() {
        answered_ = true;
        // A writer somebody woke is runnable at once, though it may not have
        // run yet: it is let run before the test comes, so that whoever came
        // first is known without waiting for any time.
        WaitUntil([this] { return opened_.load() || WriterState() == 'S'; });
        answering_ = true;
        Outcome outcome;
        const int end = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        outcome.done = WaitUntil([this] { return done_.load(); });
        if (end >= 0) {
            char buffer[64];
            const ssize_t got = ::read(end, buffer, sizeof buffer);
            if (got > 0) outcome.read.assign(buffer, size_t(got));
            ::close(end);
        }
        outcome.wokenEarlier = wokenEarlier_;
        outcome.writeError = writeError_;
        return outcome;
    }

private:
    // A broken pipe is told by the write's error, not by a signal that would
    // end the test program.
    static void BlockPipeSignal() {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    }
    // The writer thread's state as the system shows it: 'S' while it sleeps
    // in its open, 'R' from the moment a reader wakes it.
    char WriterState() const { return ThreadState(thread_.load()); }
    void Write() {
        BlockPipeSignal();
        thread_ = ::gettid();
        started_ = true;
        int fd = -1;
        do fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        wokenEarlier_ = !answering_.load();
        opened_ = true;
        if (fd >= 0) {
            const std::string line = kLine;
            writeError_ = ::write(fd, line.data(), line.size()) < 0 ? errno : 0;
            ::close(fd);
        } else {
            writeError_ = errno;
        }
        done_ = true;
    }

    std::string path_;
    std::atomic<bool> answering_{false};
    std::atomic<bool> wokenEarlier_{false};
    std::atomic<bool> opened_{false};
    std::atomic<bool> started_{false};
    std::atomic<pid_t> thread_{0};
    std::atomic<int> writeError_{0};
    std::atomic<bool> done_{false};
    bool answered_ = false;
    std::thread writer_;
};

} // namespace lumora::test
