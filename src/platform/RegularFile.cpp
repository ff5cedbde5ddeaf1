#include "RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

// The open(2) flags of an fopen(3) mode text; -1 for a text fopen refuses.
int flagsOfMode(const char* mode) {
    if (!mode) return -1;
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return update ? O_RDWR : O_RDONLY;
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

int refuse(const struct stat& st) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : ENODEV;
    return -1;
}

int closeKeepingErrno(int fd) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
}

// A descriptor opened without waiting, made to block as usual, the file cut
// when asked: only once it is known to be a regular file.
int finish(int fd, bool truncate) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return closeKeepingErrno(fd);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (truncate && ::ftruncate(fd, 0) != 0))
        return closeKeepingErrno(fd);
    return fd;
}

} // namespace

int RegularFile::open(const std::string& path, int flags, mode_t mode) {
    const bool truncate = flags & O_TRUNC;
    // Without O_NONBLOCK a file leased by another program holds the open
    // until the lease is broken; with it the open answers at once.
    const int opening = (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC;
    if (!((flags & O_CREAT) && (flags & O_EXCL))) {
        // What the name stands for is pinned without opening it (even a brief
        // open of a pipe would wake a writer waiting at its other end), and
        // only a regular file is then opened, through the pin: whatever
        // takes the name meanwhile is not what is opened.
        const int pin = ::open(path.c_str(), O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
        if (pin >= 0) {
            struct stat st {};
            if (::fstat(pin, &st) != 0) return closeKeepingErrno(pin);
            if (!S_ISREG(st.st_mode)) {
                ::close(pin);
                return refuse(st);
            }
            char pinned[32];
            std::snprintf(pinned, sizeof pinned, "/proc/self/fd/%d", pin);
            const int fd = ::open(pinned, opening & ~(O_CREAT | O_EXCL | O_NOFOLLOW), mode);
            const int e = errno;
            ::close(pin);
            if (fd >= 0) return finish(fd, truncate);
            // Only a system without /proc falls back to the name.
            errno = e;
            if (e != ENOENT) return -1;
        } else if (errno != ENOENT || !(flags & O_CREAT)) {
            return -1;
        }
    }
    // A file to be made, or no /proc: opened by its name without waiting,
    // and judged by what was opened.
    const int fd = ::open(path.c_str(), opening, mode);
    if (fd < 0) return -1;
    return finish(fd, truncate);
}

std::FILE* RegularFile::fopen(const std::string& path, const char* mode) {
    const int flags = flagsOfMode(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = open(path, flags);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, mode);
    if (!stream) closeKeepingErrno(fd);
    return stream;
}

bool RegularFile::IsNotAFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

mode_t RegularFile::PlainCreateMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = mode_t(std::strtoul(line + 6, nullptr, 8) & 0777);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace lumora
