#include "ChildProcesses.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace sweep {

namespace {

// What a warm worker writes for each job it ran: the job and how its process
// ended, in one write (below the size a pipe keeps whole).
struct JobRecord {
    uint64_t job;
    int32_t status;
    int32_t batched;
};

// What the processes of a run share, in memory mapped before the workers
// are forked: the next job no worker has taken, then per worker the job its
// current process runs (or would run next).
using SharedCounter = std::atomic<uint64_t>;

// The process's standard output and error go to the file; the time bound
// starts. Ends the process when the file cannot be made.
void BecomeChild(const std::string& logPath, unsigned seconds) {
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) ::_exit(120);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::close(log);
    // The alarm's default action ends the child, whatever it waits for.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
}

// Runs a child's work; nothing it throws may leave the child, which would
// go on as a copy of the parent.
[[noreturn]] void RunAndEnd(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the child's work threw: %s\n", e.what());
        ::_exit(126);
    } catch (...) {
        std::fprintf(stderr, "the child's work threw\n");
        ::_exit(126);
    }
    ::_exit(0);
}

ChildOutcome OutcomeOf(int status, const std::string& logPath) {
    ChildOutcome outcome;
    if (WIFSIGNALED(status)) {
        outcome.code = WTERMSIG(status);
        outcome.end = outcome.code == SIGALRM ? ChildOutcome::End::TimedOut : ChildOutcome::End::Signalled;
    } else {
        outcome.code = WEXITSTATUS(status);
    }
    std::ifstream in(logPath, std::ios::binary);
    outcome.log.assign(std::istreambuf_iterator<char>(in), {});
    return outcome;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

size_t ThreadCount() {
    std::error_code error;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++n;
    return n;
}

} // namespace

ChildProcesses::ChildProcesses(unsigned parallel, unsigned seconds, ChildDone done)
    : parallel_(std::max(parallel, 1u)), seconds_(seconds), done_(std::move(done)) {}

ChildProcesses::~ChildProcesses() {
    for (const Running& r : running_) {
        ::kill(r.pid, SIGKILL);
        WaitFor(r.pid);
    }
}

void ChildProcesses::Start(size_t job, const std::string& logPath, const std::function<void()>& body) {
    while (running_.size() >= parallel_) WaitOne();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        BecomeChild(logPath, seconds_);
        RunAndEnd(body);
    }
    running_.push_back({pid, job, logPath});
}

void ChildProcesses::Finish() {
    while (!running_.empty()) WaitOne();
}

void ChildProcesses::WaitOne() {
    int status = 0;
    pid_t pid = -1;
    do {
        pid = ::waitpid(-1, &status, 0);
    } while (pid < 0 && errno == EINTR);
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.pid == pid; });
    if (it == running_.end()) {
        if (pid < 0) running_.clear();
        return;
    }
    const Running r = *it;
    running_.erase(it);
    done_(r.job, OutcomeOf(status, r.logPath));
}

namespace {

// Runs jobs [from, end) of a batch in processes forked from the worker, one
// after the other, and tells the parent how each ended.
void RunBatch(const WarmRun& run, uint64_t from, uint64_t end, SharedCounter& running, int results) {
    auto tell = [&](uint64_t job, int status, bool batched) {
        const JobRecord record{job, status, batched ? 1 : 0};
        if (::write(results, &record, sizeof record) != ssize_t(sizeof record)) ::_exit(123);
    };
    // One process for the jobs left; a job that fails ends it.
    auto process = [&](uint64_t first, uint64_t last) {
        running.store(first);
        const pid_t child = ::fork();
        if (child < 0) ::_exit(124);
        if (child == 0) {
            RunAndEnd([&] {
                for (uint64_t job = first; job < last; ++job) {
                    running.store(job);
                    BecomeChild(run.jobLog(size_t(job)), run.seconds);
                    run.job(size_t(job));
                    tell(job, 0, false);
                    running.store(job + 1);
                }
            });
        }
        return WaitFor(child);
    };
    while (from < end) {
        const int status = process(from, end);
        const uint64_t failed = running.load();
        if (status == 0 || failed >= end) return;
        if (failed == from) {
            tell(failed, status, false);
        } else {
            // Alone, the job shows whether it fails by itself.
            const std::string log = run.jobLog(size_t(failed));
            ::rename(log.c_str(), (log + ".batched").c_str());
            const int alone = process(failed, failed + 1);
            if (alone != 0)
                tell(failed, alone, false);
            else
                tell(failed, status, true);
        }
        from = failed + 1;
    }
}

} // namespace

void RunWarm(const WarmRun& run, size_t count, const ChildDone& done,
             const std::function<void(const ChildOutcome&)>& workerFailed) {
    if (count == 0) return;
    const unsigned workers = std::max(run.workers, 1u);
    const size_t batch = std::max<size_t>(run.batch, 1);
    const size_t sharedBytes = sizeof(SharedCounter) * (1 + workers);
    void* shared = ::mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("no shared memory for the workers");
    auto* counters = static_cast<SharedCounter*>(shared);
    for (unsigned k = 0; k <= workers; ++k) new (&counters[k]) SharedCounter(0);
    SharedCounter& next = counters[0];
    int results[2];
    if (::pipe2(results, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the workers");

    std::vector<std::pair<pid_t, std::string>> started;
    for (unsigned k = 0; k < workers; ++k) {
        const std::string log = run.workerLog + std::to_string(k);
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::close(results[0]);
            RunAndEnd([&] {
                // The warm-up has a bound of its own, which ends with it.
                BecomeChild(log, run.seconds * 4);
                run.warmUp(k);
                ::alarm(0);
                if (ThreadCount() != 1) {
                    std::fprintf(stderr, "the warmed-up worker holds more than one thread: it cannot fork\n");
                    ::_exit(125);
                }
                for (uint64_t from = next.fetch_add(batch); from < count; from = next.fetch_add(batch))
                    RunBatch(run, from, std::min<uint64_t>(from + batch, count), counters[1 + k], results[1]);
            });
        }
        started.emplace_back(pid, log);
    }
    ::close(results[1]);
    JobRecord record{};
    for (;;) {
        const ssize_t got = ::read(results[0], &record, sizeof record);
        if (got < 0 && errno == EINTR) continue;
        if (got != ssize_t(sizeof record)) break;
        const std::string log = run.jobLog(size_t(record.job));
        ChildOutcome outcome = OutcomeOf(record.status, record.batched ? log + ".batched" : log);
        outcome.batched = record.batched != 0;
        done(size_t(record.job), outcome);
    }
    ::close(results[0]);
    for (const auto& [pid, log] : started) {
        const ChildOutcome outcome = OutcomeOf(WaitFor(pid), log);
        if (outcome.end != ChildOutcome::End::Exited || outcome.code != 0) workerFailed(outcome);
    }
    ::munmap(shared, sharedBytes);
}

} // namespace sweep
