#pragma once
// How other processes use files: which have one of them open for writing,
// and which a lock of theirs holds, found by looking at their open
// descriptors as the system's process table (/proc) shows them. Each
// descriptor's own information tells the access it was opened with and the
// locks taken through it, whole at one reading. (The system's table of
// every lock is read a page at a time, and what other programs lock and
// let go of meanwhile shifts its lines, so that one is read twice or not at
// all: it cannot tell whose a lock is.) The look takes nothing from the
// files (no lease, no lock), so a writer that opens one of them meanwhile
// never sends this process a signal, and the look's answer is only ever a
// moment's.
//
// It sees the processes this one may inspect, which are those of its own
// user: a writer or a lock of another user stays unseen, and so does a file
// written only through a shared mapping after its descriptor was closed.
// This process's own descriptors never count.
#include "FileIdentity.h"

#include <cstdint>
#include <vector>

namespace NimbalCore {

class OtherUses {
public:
    struct Use {
        // Another process had the file open for writing.
        bool written = false;
        // A descriptor of another process held a lock on it.
        bool locked = false;
    };
    // For each of the files, how other processes used it at the moment of
    // the look; a file that does not exist is used by nobody. One look over
    // the processes serves all the files, so a folder scan asks once for
    // all its new files.
    static std::vector<Use> Find(const std::vector<FileIdentity>& files);
    // How many looks over the processes this process has made so far (what
    // a rescan beside a writer costs is counted in them).
    static uint64_t LooksMade();
};

} // namespace NimbalCore
