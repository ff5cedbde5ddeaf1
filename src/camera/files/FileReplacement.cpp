/*
 * Swaps in new content for an existing regular file by writing a temporary, syncing it and
 * renaming it over the old name. Replace checks its arguments and the target first, then carries
 * one status through the steps: the first error is kept, and the steps after it, apart from the
 * close, are skipped. WriteAll does the writing.
 */
#include "FileReplacement.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Win32Error.h"

namespace lumora::vq {

namespace {

uint32_t WriteAll(int fd, const uint8_t* bytes, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        // A write may take fewer bytes than asked, so the loop goes on from done until the rest is
        // out.
        const ssize_t n = ::write(fd, bytes + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return win32::fromErrno(errno);
        }
        if (n == 0) return win32::ERROR_DISK_FULL;
        done += uint64_t(n);
    }
    return 0;
}

} // namespace

uint32_t FileReplacement::Replace(const char* path, const uint8_t* bytes, uint64_t length) {
    // Null bytes with length 0 are accepted and leave an empty file.
    if (!path || (!bytes && length)) return win32::ERROR_INVALID_PARAMETER;
    struct stat original {};
    if (::stat(path, &original) != 0) return win32::fromErrnoForPath(errno, path);
    if (!S_ISREG(original.st_mode)) return win32::ERROR_ACCESS_DENIED;

    // Same folder, so the rename never crosses file systems.
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return win32::fromErrno(errno);
    uint32_t status = 0;
    // The temporary is created with mode 0600, so the original's permission bits, such as 0644,
    // are put on before it takes the name.
    if (::fchmod(fd, original.st_mode & 07777) != 0) status = win32::fromErrno(errno);
    if (!status) status = WriteAll(fd, bytes, length);
    // The content is synced before the rename, or a crash could leave the name on an incomplete
    // file.
    if (!status && ::fsync(fd) != 0) status = win32::fromErrno(errno);
    if (::close(fd) != 0 && !status) status = win32::fromErrno(errno);
    if (!status && ::rename(temp.c_str(), path) != 0) status = win32::fromErrno(errno);
    if (status) {
        ::unlink(temp.c_str());
        return status;
    }
    // The new name itself made durable; a failure here loses nothing.
    const std::string whole(path);
    const size_t slash = whole.find_last_of('/');
    // /a/b.raw gives /a/, /b.raw gives / and a bare b.raw gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : whole.substr(0, slash + 1);
    // Only a folder is opened (whatever took its name is refused unopened),
    // and without waiting.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace lumora::vq
