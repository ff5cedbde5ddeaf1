#include "FolderWriteWatch.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace NimbalCore {

FolderWriteWatch::FolderWriteWatch(const std::string& folder) {
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices_ < 0) return;
    // A writer's close, a file renamed into place and a file made anew under
    // a held name all end what was learned about that name.
    constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | IN_EXCL_UNLINK;
    if (::inotify_add_watch(notices_, folder.c_str(), kMask) < 0) {
        ::close(notices_);
        notices_ = -1;
    }
}

FolderWriteWatch::~FolderWriteWatch() {
    if (notices_ >= 0) ::close(notices_);
}

bool FolderWriteWatch::Take(std::set<std::string>& names) {
    if (notices_ < 0) return true;
    bool lost = false, gone = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(notices_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const size_t size = size_t(got);
        for (size_t at = 0; at + sizeof(inotify_event) <= size;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const size_t next = at + sizeof(inotify_event) + size_t(event.len);
            if (next > size) break;
            if (event.mask & IN_Q_OVERFLOW) lost = true;
            // The folder itself went: nothing more will be told.
            if (event.mask & IN_IGNORED) gone = true;
            if (event.len > 0) {
                const char* name = buffer + at + sizeof(inotify_event);
                names.insert(std::string(name, strnlen(name, event.len)));
            }
            at = next;
        }
    }
    if (gone) {
        ::close(notices_);
        notices_ = -1;
    }
    return lost || gone;
}

} // namespace NimbalCore
