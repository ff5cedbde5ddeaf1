#include "RegularFile.h"

#include <cerrno>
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
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return -1;
}

} // namespace

int RegularFile::open(const std::string& path, int flags, mode_t mode) {
    // What is plainly no file is not opened at all: even a brief open of a
    // pipe would wake a writer waiting at its other end.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st);
    // Something else may take the name meanwhile. Without O_NONBLOCK a named
    // pipe holds open() until its other end comes; with it the open returns
    // at once and what was opened can be checked.
    const bool truncate = flags & O_TRUNC;
    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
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
    if (!stream) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return stream;
}

bool RegularFile::IsSpecial(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

} // namespace lumora
