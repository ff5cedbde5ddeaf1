#pragma once
// The journeys' source that can be told to stop answering, as a share that
// dropped, and that can watch which of the program's threads ask it.
#include "ProgramFixture.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The one road the window's thread may take to a file: the toolkit's
// folder tree in the program's file dialogs lists, as the user opens it,
// the folder the program weighed off the window's thread before it handed
// it over (the tree's own file calls cannot be moved).
inline const std::vector<std::string> kToolkitFolderListing = {"wxGenericDirCtrl::"};

// A folder on a source that can be told to stop answering (heldsource, a
// FUSE file system over a backing folder): held, every call on it waits in
// the kernel as on a share that dropped. Its end always lets every such
// call go: the file system's process dies, which ends its connection, and
// the mount is taken away.
class HeldSource {
public:
    // Why the source cannot be had on this machine; "" once it serves.
    // With watchWindow, every call from the program's window thread is
    // refused and told (WindowThreadCalls).
    std::string Mount(const fs::path& backing, const fs::path& mount, const fs::path& log, bool watchWindow = false) {
        const int fuse = open("/dev/fuse", O_RDWR);
        if (fuse < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
        close(fuse);
        mount_ = mount;
        log_ = log;
        fs::create_directories(mount);
        pid_ = fork();
        if (pid_ == 0) {
            FILE* err = fopen(log.c_str(), "w");
            if (err) dup2(fileno(err), 2);
            const std::string exe = (BinDir() / "heldsource").string();
            execl(exe.c_str(), exe.c_str(), backing.c_str(), mount.c_str(), watchWindow ? "Lumora" : nullptr,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        struct stat parent {};
        stat(mount.parent_path().c_str(), &parent);
        const bool mounted = WaitUntil(
            [&] {
                struct stat st {};
                return Says("mounted", 1) && stat(mount.c_str(), &st) == 0 && st.st_dev != parent.st_dev;
            },
            20s, [&] { return "heldsource: " + ReadFile(log); });
        if (!mounted) return "the held source did not mount: " + ReadFile(log);
        return {};
    }
    ~HeldSource() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!mount_.empty()) umount2(mount_.c_str(), MNT_DETACH);
    }
    // Every call from now on waits; true once that is in force.
    bool Hold() {
        kill(pid_, SIGUSR1);
        const int count = ++holds_;
        return WaitUntil([&] { return Says("held", count); }, 10s);
    }
    // What the program's window thread asked of the source (refused, each
    // with its stack while the first few last): empty when it asked
    // nothing.
    std::string WindowThreadCalls() const {
        const std::string log = ReadFile(log_);
        const size_t first = log.find("window thread: ");
        return first == std::string::npos ? std::string() : log.substr(first);
    }
    // The window thread's calls but those whose stack passes through one
    // of the frames named (a toolkit's control listing a folder the
    // program weighed off the window's thread before it handed it over):
    // empty when there were no others. A call told without its stack (past
    // the first few) is never excused.
    std::string WindowThreadCallsBut(const std::vector<std::string>& excused) const {
        // A stack still being read is waited for: the program goes on once
        // it is. Read from one look at the log: a call the program makes
        // just after the wait would otherwise be read with its stack to
        // come, and could not be excused.
        const std::string head = "window thread: ";
        std::string calls;
        WaitUntil(
            [&] {
                const std::string log = ReadFile(log_);
                const size_t first = log.find(head);
                calls = first == std::string::npos ? std::string() : log.substr(first);
                const int asked = CountIn(log, head), stacked = CountIn(log, "end of stack");
                return CountIn(log, "program stopped") == CountIn(log, "program continued") &&
                       stacked >= std::min(asked, kStacksShown);
            },
            60s, [&] { return "heldsource: " + ReadFile(log_); });
        std::string left;
        for (size_t at = 0; at < calls.size();) {
            size_t next = calls.find("\n" + head, at);
            next = next == std::string::npos ? calls.size() : next + 1;
            const std::string call = calls.substr(at, next - at);
            const bool stacked = call.find("\nend of stack\n") != std::string::npos;
            const bool named = std::any_of(excused.begin(), excused.end(), [&](const std::string& frame) {
                return call.find(frame) != std::string::npos;
            });
            if (!stacked || !named) left += call;
            at = next;
        }
        return left;
    }
    // How long, of the span from fromMs to toMs (the steady clock's ms),
    // the source kept the program stopped to read its window thread's
    // stack: a wait of the window's in that time is the source's, not the
    // program's.
    double StoppedWithin(double fromMs, double toMs) const {
        std::istringstream in(ReadFile(log_));
        double stopped = 0, since = -1;
        for (std::string line; std::getline(in, line);) {
            double at = 0;
            if (std::sscanf(line.c_str(), "program stopped %lf", &at) == 1) {
                if (since < 0) since = at;
            } else if (std::sscanf(line.c_str(), "program continued %lf", &at) == 1 && since >= 0) {
                stopped += std::max(0.0, std::min(at, toMs) - std::max(since, fromMs));
                since = -1;
            }
        }
        // Still stopped: up to the span's end.
        if (since >= 0) stopped += std::max(0.0, toMs - std::max(since, fromMs));
        return stopped;
    }
    // The source answers again, the calls that waited too.
    bool Answer() {
        kill(pid_, SIGUSR2);
        const int count = ++answers_;
        return WaitUntil([&] { return Says("answering", count); }, 10s);
    }
    // Every close of a file on the source fails with EIO from now on, as
    // on a share that lost the file; true once that is in force.
    bool FailCloses() {
        kill(pid_, SIGHUP);
        return WaitUntil([&] { return Says("closes fail", 1); }, 10s);
    }
    // The share's server ends: every later call on the mount fails with
    // ENOTCONN.
    void End() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // Whether the log holds the line at least count times.
    bool Says(const std::string& line, int count) const {
        std::istringstream in(ReadFile(log_));
        int seen = 0;
        for (std::string l; std::getline(in, l);) seen += l == line;
        return seen >= count;
    }
    // How many lines of the log begin with the words.
    // The lines of the log that begin with the words.
    static int CountIn(const std::string& log, const std::string& words) {
        std::istringstream in(log);
        int seen = 0;
        for (std::string l; std::getline(in, l);) seen += l.rfind(words, 0) == 0;
        return seen;
    }
    // How many of the window thread's calls the source gives a stack
    // (heldsource's kStacksShown).
    static constexpr int kStacksShown = 12;

    pid_t pid_ = -1;
    fs::path mount_, log_;
    int holds_ = 0, answers_ = 0;
};
