#include "OtherUses.h"

#include "ScopeGuard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace NimbalCore {
namespace {

// The number a /proc entry is named by; -1 for any other name.
long EntryNumber(const char* name) {
    char* end = nullptr;
    const long number = std::strtol(name, &end, 10);
    return end == name || *end != '\0' || number < 0 ? -1 : number;
}

// What a process's descriptor tells of its use of the file, from its
// information (/proc/PID/fdinfo/FD): whether it was opened with an access
// mode that writes, and whether a lock was taken through it (a "lock:" line
// for each lock it holds; a request still waiting is not listed). The
// access and the first lock come first, in one reading.
OtherUses::Use DescriptorUse(int processTable, const char* pid, const char* descriptor) {
    OtherUses::Use use;
    const std::string info = std::string(pid) + "/fdinfo/" + descriptor;
    const int fd = ::openat(processTable, info.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return use;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return use;
    text[got] = '\0';
    if (const char* flags = std::strstr(text, "flags:"))
        use.written = (std::strtol(flags + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY;
    use.locked = std::strstr(text, "\nlock:") != nullptr;
    return use;
}

using Key = std::pair<uint64_t, uint64_t>;

std::atomic<uint64_t> looks{0};

} // namespace

uint64_t OtherUses::LooksMade() { return looks.load(); }

std::vector<OtherUses::Use> OtherUses::Find(const std::vector<FileIdentity>& files) {
    std::vector<Use> uses(files.size());
    std::vector<std::pair<Key, size_t>> wanted;
    for (size_t k = 0; k < files.size(); ++k)
        if (files[k].exists) wanted.push_back({{files[k].device, files[k].inode}, k});
    if (wanted.empty()) return uses;
    std::sort(wanted.begin(), wanted.end());

    looks.fetch_add(1);
    DIR* processes = ::opendir("/proc");
    if (!processes) return uses;
    const lumora::ScopeExit closeProcesses([processes]() noexcept { ::closedir(processes); });
    const int table = ::dirfd(processes);
    const long self = long(::getpid());
    while (const dirent* process = ::readdir(processes)) {
        const long pid = EntryNumber(process->d_name);
        if (pid < 0 || pid == self) continue;
        // A process of another user, or one that ended, cannot be looked at.
        const std::string folder = std::string(process->d_name) + "/fd";
        const int listing = ::openat(table, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0) continue;
        DIR* descriptors = ::fdopendir(listing);
        if (!descriptors) {
            ::close(listing);
            continue;
        }
        const lumora::ScopeExit closeDescriptors([descriptors]() noexcept { ::closedir(descriptors); });
        while (const dirent* descriptor = ::readdir(descriptors)) {
            if (EntryNumber(descriptor->d_name) < 0) continue;
            // What the descriptor names, from what the system already knows
            // of the file: a stalled network file system does not hold the
            // look. Only a file asked about is looked at further.
            struct statx target;
            if (::statx(listing, descriptor->d_name, AT_STATX_DONT_SYNC, STATX_INO, &target) != 0) {
                // A process whose descriptors may be listed but not
                // followed (one this process may not inspect) denies all.
                if (errno == EACCES) break;
                continue;
            }
            const Key key{makedev(target.stx_dev_major, target.stx_dev_minor), target.stx_ino};
            auto at = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(key, size_t(0)));
            if (at == wanted.end() || at->first != key) continue;
            const Use use = DescriptorUse(table, process->d_name, descriptor->d_name);
            for (; at != wanted.end() && at->first == key; ++at) {
                uses[at->second].written = uses[at->second].written || use.written;
                uses[at->second].locked = uses[at->second].locked || use.locked;
            }
        }
    }
    return uses;
}

} // namespace NimbalCore
