#pragma once
// A named pipe that nobody writes to: what opens or reads it the ordinary way
// waits until another program comes to its other end. A test hands it to a
// call and asks whether the call came back on its own; when it did not, the
// pipe is answered (opened at both ends and closed again) so that the call
// ends and the test can report it instead of hanging.
#include "WaitUntil.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lumora::test {

class UnansweredPipe {
public:
    explicit UnansweredPipe(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    }
    ~UnansweredPipe() { ::unlink(path_.c_str()); }
    UnansweredPipe(const UnansweredPipe&) = delete;
    UnansweredPipe& operator=(const UnansweredPipe&) = delete;

    const std::string& path() const { return path_; }

    // True when call returned while the pipe stayed unanswered.
    bool ReturnsUnanswered(const std::function<void()>& call,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            call();
            done = true;
        });
        const bool returned = WaitUntil([&] { return done.load(); }, limit);
        // Each answer frees an open waiting for its other end; the close
        // then ends a read with nothing to read.
        WaitUntil(
            [&] {
                const int end = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (end >= 0) ::close(end);
                return done.load();
            },
            std::chrono::seconds(60));
        caller.join();
        return returned;
    }

private:
    std::string path_;
};

} // namespace lumora::test
