#pragma once
// Runs pieces of work each in a child process of its own: a child that
// crashes, is stopped by a sanitizer, reaches a memory limit or runs past its
// time takes only itself down, and what it writes to its standard output and
// error is kept in a file for the report.
//
// Children are forked, not started anew: a process may fork only while it
// holds no other thread. The sweep's parent only writes files; everything
// that starts threads runs in the children. A warm worker (RunWarm) sets up
// once what every job needs and forks each job from itself, which is sound
// only while it, too, holds a single thread: it checks that before its first
// job.
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sweep {

struct ChildOutcome {
    enum class End { Exited, Signalled, TimedOut };
    End end = End::Exited;
    int code = 0;    // the exit status, or the signal's number
    std::string log; // what the child wrote to its standard output and error
    // The job failed only after other jobs in the same process.
    bool batched = false;
};

// What a child's end is handed to, with the job it was started for.
using ChildDone = std::function<void(size_t job, const ChildOutcome&)>;

class ChildProcesses {
public:
    // At most `parallel` children at a time, each stopped after `seconds`.
    ChildProcesses(unsigned parallel, unsigned seconds, ChildDone done);
    ~ChildProcesses();
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts body in a child once a place is free (waiting for a running one
    // to end first). The child ends with body's exit status, or 0 when body
    // returns; its output goes to logPath.
    void Start(size_t job, const std::string& logPath, const std::function<void()>& body);
    // Waits for every child still running.
    void Finish();

private:
    struct Running {
        pid_t pid;
        size_t job;
        std::string logPath;
    };
    void WaitOne();

    unsigned parallel_;
    unsigned seconds_;
    ChildDone done_;
    std::vector<Running> running_;
};

// Jobs 0 to count - 1, run in processes forked from one of `workers` warm
// workers, which take the next batch of jobs not yet taken until none is
// left. A process runs the jobs of a batch one after the other (forking
// costs more than most jobs take), each stopped after `seconds`, its output
// going to jobLog(job); a job that does not return ends its process, and
// the batch goes on in a new one. A job that failed after others in the
// same process runs again alone: its outcome is the one of that run, or,
// when that run passes, the outcome in the batch with its output kept in
// jobLog(job) + ".batched" (done is told with `batched` set). A worker
// first runs warmUp, writing to workerLog + its number; a worker that ends
// other than after its last batch (its warm-up failed, or it was left
// holding threads) is reported to workerFailed, and the jobs it took are
// not.
struct WarmRun {
    unsigned workers = 1;
    size_t batch = 1;
    unsigned seconds = 30;
    std::function<void(unsigned worker)> warmUp;
    std::function<void(size_t job)> job;
    std::function<std::string(size_t job)> jobLog;
    std::string workerLog;
};
void RunWarm(const WarmRun& run, size_t count, const ChildDone& done,
             const std::function<void(const ChildOutcome&)>& workerFailed);

} // namespace sweep
