#pragma once
// Which files other processes have open for writing, found by looking at
// their open descriptors as the system's process table (/proc) shows them.
// The look takes nothing from the files (no lease, no lock), so a writer
// that opens one of them meanwhile never sends this process a signal, and
// the look's answer is only ever a moment's.
//
// It sees the processes this one may inspect, which are those of its own
// user: a writer of another user stays unseen, and so does a file written
// only through a shared mapping after its descriptor was closed. This
// process's own descriptors never count.
#include "FileIdentity.h"

#include <cstdint>
#include <vector>

namespace NimbalCore {

class OtherWriters {
public:
    // For each of the files, whether another process had it open for
    // writing at the moment of the look; a file that does not exist is
    // written by nobody. One look over the processes serves all the files,
    // so a folder scan asks once for all its new files.
    static std::vector<bool> Find(const std::vector<FileIdentity>& files);
    // How many looks over the processes this process has made so far (what
    // a rescan beside a writer costs is counted in them).
    static uint64_t LooksMade();
};

} // namespace NimbalCore
