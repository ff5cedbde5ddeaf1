#include "StackReport.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumora::StackReport {

namespace {

constexpr int kMostFrames = 256;
// The reports' file, open for the process's life; -1 while not listening.
std::atomic<int> reports{-1};

// One thread writes at a time: the reports would mix otherwise.
std::atomic_flag writing = ATOMIC_FLAG_INIT;

void WriteText(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    while (length > 0) {
        const ssize_t n = ::write(reports.load(), text, length);
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

// Decimal digits without the formatting functions, which a signal handler
// may not call.
void WriteNumber(long value) {
    char digits[24];
    int at = int(sizeof digits) - 1;
    digits[at] = '\0';
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    WriteText(digits + at);
}

void Tell(int) {
    const int savedErrno = errno;
    while (writing.test_and_set(std::memory_order_acquire)) {
    }
    const long thread = ::syscall(SYS_gettid);
    void* frames[kMostFrames];
    const int count = ::backtrace(frames, kMostFrames);
    WriteText("stack of thread ");
    WriteNumber(thread);
    WriteText("\n");
    ::backtrace_symbols_fd(frames, count, reports.load());
    WriteText("end of stack of thread ");
    WriteNumber(thread);
    WriteText("\n");
    writing.clear(std::memory_order_release);
    errno = savedErrno;
}

} // namespace

void ListenIfAsked() {
    const char* path = std::getenv(kEnvironment);
    if (!path || !*path) return;
    const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) return;
    // The first call loads the unwinder, which a signal handler may not do.
    void* frame[1];
    (void)::backtrace(frame, 1);
    struct sigaction action {};
    action.sa_handler = Tell;
    sigemptyset(&action.sa_mask);
    // A thread held in a call goes back into it after telling.
    action.sa_flags = SA_RESTART;
    if (sigaction(kSignal, &action, nullptr) != 0) {
        ::close(file);
        return;
    }
    reports = file;
}

bool Listening() { return reports.load() >= 0; }

void TellEveryThread() {
    if (!Listening()) return;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return;
    const pid_t process = ::getpid();
    while (const dirent* entry = ::readdir(tasks)) {
        const long thread = std::atol(entry->d_name);
        if (thread > 0) ::syscall(SYS_tgkill, process, thread, kSignal);
    }
    ::closedir(tasks);
}

void Note(const char* line) {
    if (!Listening()) return;
    while (writing.test_and_set(std::memory_order_acquire)) {
    }
    WriteText(line);
    WriteText("\n");
    writing.clear(std::memory_order_release);
}

} // namespace lumora::StackReport
