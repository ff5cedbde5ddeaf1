#pragma once
// A thread of this process as the system shows it, so that a test can tell
// a thread that waits (on a lock, a pipe, a condition) from one that runs
// or is gone without waiting for any length of time.
#include <fstream>
#include <string>
#include <sys/types.h>

namespace lumora::test {

// The thread's state letter in /proc: 'S' while it sleeps in a wait, 'R'
// while it runs; '?' for a thread that is not there.
inline char ThreadState(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');
    return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
}

} // namespace lumora::test
