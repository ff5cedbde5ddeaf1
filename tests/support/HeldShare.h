#pragma once
// A share whose closes fail, or whose server goes away, for the tests of
// the code that closes files: the build's heldsource (a FUSE file system
// that passes every call through to a backing folder) mounted over a
// folder of the test's own. Told to, it answers every close of a file on
// it with EIO, as a share that lost the file does, or it ends, and every
// later call on the mount fails with ENOTCONN, as on a share whose server
// went away. Mounting needs /dev/fuse and the right to mount; where the
// machine has neither, Mount says why and the test skips.
#include "TempFolder.h"
#include "WaitUntil.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumora::test {

class HeldShare {
public:
    HeldShare() = default;
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;
    ~HeldShare() {
        End();
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    }

    // The backing folder (the files the share serves, read and written
    // beside it) and the mount where they are reached through the share.
    std::string Backing(const std::string& name = {}) const {
        return name.empty() ? backing_.path().string() : backing_ / name;
    }
    std::string Shared(const std::string& name = {}) const { return name.empty() ? mount_ : mount_ + "/" + name; }

    // Why the share cannot be had on this machine; empty once it serves.
    // With refuseMainThread, every call from this process's main thread
    // (the window's, in the tests of what a window does) is refused with
    // EIO and told (MainThreadCalls).
    std::string Mount(bool refuseMainThread = false) {
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
        ::close(fuse);
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        const std::string exe = std::string(build ? build : ".") + "/bin/heldsource";
        if (::access(exe.c_str(), X_OK) != 0) return "no heldsource at " + exe;
        mount_ = places_.file("share");
        log_ = places_.file("heldsource.log");
        ::mkdir(mount_.c_str(), 0755);
        struct stat parent {};
        ::stat(places_.path().c_str(), &parent);
        // The share knows the main thread by its process's name.
        std::string name;
        std::getline(std::ifstream("/proc/self/comm"), name);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (err >= 0) ::dup2(err, 2);
            // "none": no thread of the tests is a window's to refuse.
            ::execl(exe.c_str(), exe.c_str(), backing_.path().c_str(), mount_.c_str(),
                    refuseMainThread ? name.c_str() : "none", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return std::string("fork: ") + std::strerror(errno);
        // Looked at from another thread: the share may refuse this one.
        const auto served = [&] {
            struct stat st {};
            return ::stat(mount_.c_str(), &st) == 0 && st.st_dev != parent.st_dev;
        };
        mounted_ = WaitUntil(
            [&] {
                if (!Says("mounted", 1)) return false;
                bool there = false;
                std::thread([&] { there = served(); }).join();
                return there;
            },
            std::chrono::seconds(20));
        if (!mounted_) return "heldsource did not mount: " + Log();
        return {};
    }

    // Every close of a file on the share fails with EIO from now on; true
    // once that is in force.
    bool FailCloses() {
        ::kill(pid_, SIGHUP);
        return WaitUntil([&] { return Says("closes fail", 1); });
    }

    // The share's server ends: every call on the mount fails from now on.
    void End() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // What this process's main thread asked of the share (each call
    // refused), from the first such call on; empty when it asked nothing.
    std::string MainThreadCalls() const {
        const std::string log = Log();
        const size_t first = log.find("window thread: ");
        return first == std::string::npos ? std::string() : log.substr(first);
    }

    std::string Log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // Whether the log holds the line at least count times.
    bool Says(const std::string& line, int count) const {
        std::istringstream in(Log());
        int seen = 0;
        for (std::string l; std::getline(in, l);) seen += l == line;
        return seen >= count;
    }

    TempFolder places_, backing_;
    std::string mount_, log_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

} // namespace lumora::test
