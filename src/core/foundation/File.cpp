#include "File.h"

#include "FileIdentity.h"
#include "NbErrorCodes.h"
#include "OtherUses.h"
#include "RegularFile.h"
#include "YlmErrp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace NimbalCore {
namespace {

// rename(2) that refuses an existing target; where the file system cannot do
// that in one step, a hard link (which refuses an existing name) and the
// removal of the old name.
int renameNoReplace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    if (::unlink(from.c_str()) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        errno = e;
        return -1;
    }
    return 0;
}

bool sameFile(const std::string& a, const std::string& b) { return FileIdentity::Of(a).SameFile(FileIdentity::Of(b)); }

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Whether this process holds a lock on the file through a descriptor other
// than the probe: the information of a descriptor lists the locks taken
// through it.
bool ownLockOn(const struct stat& file, int probe) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return false;
    const int listing = ::dirfd(dir);
    bool held = false;
    while (!held) {
        const struct dirent* entry = ::readdir(dir);
        if (!entry) break;
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == probe || fd == listing) continue;
        struct stat st;
        if (::fstat(int(fd), &st) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
        const std::string info = "/proc/self/fdinfo/" + std::string(entry->d_name);
        const int in = ::open(info.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) continue;
        char text[1024];
        const ssize_t got = ::read(in, text, sizeof text - 1);
        ::close(in);
        if (got <= 0) continue;
        text[got] = '\0';
        held = std::strstr(text, "\nlock:") != nullptr;
    }
    ::closedir(dir);
    return held;
}

// Whether the file is locked and none of the locks is this process's: an
// exclusive open of another of our processes (open-file-description locks,
// as our exclusive opens take them), or any process's lock. A probe through
// a description of its own finds a lock, but not whose: while this process
// holds one too, another's beside it is found among the other processes'
// descriptors. This process's own locks are the program's own use: a file
// it shows may be renamed under it by another program.
bool lockedByOthersAlone(int probe, const struct stat& file) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(probe, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return false;
    return !ownLockOn(file, probe);
}

// Copies the bytes, permissions and modification time of one file into a new
// file. errno tells why it failed; EEXIST when exclusive and the target is
// there. A target this call created is removed again on failure.
bool copyFile(const std::string& from, const std::string& to, bool exclusive, bool flushToDisk) {
    Descriptor in;
    // A pipe or device would hold the copy in its open or its reads.
    in.fd = lumora::RegularFile::open(from, O_RDONLY);
    if (in.fd < 0) return false;
    struct stat st;
    if (::fstat(in.fd, &st) != 0) return false;
    // A target that is there already is written only when it is a regular
    // file: a pipe would hold the copy until a reader came.
    Descriptor out;
    out.fd = exclusive ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)
                       : lumora::RegularFile::open(to, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
    if (out.fd < 0) return false;
    auto fail = [&] {
        const int e = errno;
        ::close(out.fd);
        out.fd = -1;
        ::unlink(to.c_str());
        errno = e;
        return false;
    };
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), 1 << 16);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.get() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail();
            }
            done += w;
        }
    }
    ::fchmod(out.fd, st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.fd, times);
    if (flushToDisk && ::fsync(out.fd) != 0) return fail();
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        errno = e;
        return false;
    }
    return true;
}

// A source that stops answering (a network or user-space file system whose
// server is held) keeps whoever reads one of its files waiting until it
// answers. Journeys of the whole program stand one in: LUMORA_STALLED_FILE
// names a file whose open first reads from the pipe LUMORA_STALLED_GATE,
// which holds the opener until the journey answers or removes it.
void waitWhileStalled(const std::string& path) {
    static const char* const stalled = std::getenv("LUMORA_STALLED_FILE");
    static const char* const gate = std::getenv("LUMORA_STALLED_GATE");
    if (!stalled || !gate || !sameFile(path, stalled)) return;
    const int fd = ::open(gate, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace

File::~File() {
    if (stream_) std::fclose(stream_);
}

const char* File::GetModeString(int mode) {
    static const char* const modes[] = {"r", "w", "a", "r+", "w+", "a+", "rb", "wb", "ab", "r+b", "w+b", "a+b"};
    if (mode < 0 || mode > 11) return " ";
    return modes[mode];
}

void File::Open(int mode) {
    if (stream_) return;
    waitWhileStalled(path_.GetPath());
    // Only a regular file: a pipe or device would hold the caller in the open
    // or in a later read.
    stream_ = lumora::RegularFile::fopen(path_.GetPath(), GetModeString(mode));
    if (!stream_) {
        const int why = errno;
        YLM_THROW_ERRNO("File::Open", NbErrFileOpenFailed, why);
    }
    writing_ = mode != ReadText && mode != ReadBinary;
}

void File::Close() {
    if (!stream_) return;
    std::FILE* s = stream_;
    stream_ = nullptr;
    errno = 0;
    // The descriptor is gone whatever the close answers; of a file only read
    // nothing waited to be written.
    if (std::fclose(s) != 0 && writing_) {
        const int why = errno;
        YLM_THROW_ERRNO("File::Close", why == EFBIG ? NbErrFileTooLarge : NbErrFileCloseFailed, why);
    }
}

size_t File::Read(void* buffer, size_t size, size_t count) {
    if (!stream_) YLM_THROW("File::Read", NbErrFileNotOpen);
    std::clearerr(stream_);
    return std::fread(buffer, size, count, stream_);
}

size_t File::ReadExactly(void* buffer, size_t size, size_t count) {
    const size_t got = Read(buffer, size, count);
    if (std::ferror(stream_) || got < count) YLM_THROW("File::Read", NbErrFileReadFailed);
    return count;
}

size_t File::ReadExactlyAt(int64_t position, void* buffer, size_t count) {
    if (!stream_) YLM_THROW("File::Read", NbErrFileNotOpen);
    if (position < 0) YLM_THROW("File::Read", NbErrFileReadFailed);
    const int fd = ::fileno(stream_);
    uint8_t* to = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, to + done, count - done, static_cast<off_t>(position + int64_t(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) YLM_THROW("File::Read", NbErrFileReadFailed);
        done += size_t(got);
    }
    return count;
}

size_t File::Write(const void* buffer, size_t size, size_t count) {
    if (!stream_) YLM_THROW("File::Write", NbErrFileNotOpen);
    std::clearerr(stream_);
    errno = 0;
    const size_t put = std::fwrite(buffer, size, count, stream_);
    // Told apart from other failed writes: trying again will not help.
    if (std::ferror(stream_) || put < count) {
        const int why = errno;
        YLM_THROW_ERRNO("File::Write", why == EFBIG ? NbErrFileTooLarge : NbErrFileWriteFailed, why);
    }
    return count;
}

void File::Seek(int64_t offset, int origin) {
    if (!stream_) YLM_THROW("File::Seek", NbErrFileNotOpen);
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    std::clearerr(stream_);
    if (::fseeko(stream_, static_cast<off_t>(offset), whence) != 0 || std::ferror(stream_))
        YLM_THROW("File::Seek", NbErrFileSeekFailed);
}

int64_t File::GetPosition() {
    if (!stream_) YLM_THROW("File::GetPosition", NbErrFileNotOpen);
    std::clearerr(stream_);
    const off_t at = ::ftello(stream_);
    if (at == -1 || std::ferror(stream_)) YLM_THROW("File::GetPosition", NbErrFilePositionFailed);
    return at;
}

bool File::IsEOF() const { return stream_ && std::feof(stream_); }

int64_t File::GetSize() const {
    struct stat st;
    if (::stat(path_.GetPath().c_str(), &st) != 0) return -1;
    return st.st_size;
}

bool File::IsReadOnly() const { return ::access(path_.GetPath().c_str(), W_OK) != 0; }

bool File::IsInUse() const { return AreInUse({path_}).front(); }

std::vector<bool> File::AreInUse(const std::vector<FilePathSpec>& paths) {
    const std::vector<Use> uses = UsesOf(paths);
    std::vector<bool> inUse(uses.size());
    for (size_t k = 0; k < uses.size(); ++k) inUse[k] = uses[k] != Use::Free;
    return inUse;
}

std::vector<File::Use> File::UsesOf(const std::vector<FilePathSpec>& paths) {
    std::vector<Use> uses(paths.size(), Use::Free);
    std::vector<FileIdentity> asked(paths.size());
    for (size_t k = 0; k < paths.size(); ++k) {
        // Only a regular file is asked: a pipe in the folder is another
        // program's, and opening it would wake a writer waiting at it.
        Descriptor d;
        d.fd = lumora::RegularFile::open(paths[k].GetPath(), O_RDONLY);
        struct stat st;
        if (d.fd < 0 || ::fstat(d.fd, &st) != 0) continue;
        if (lockedByOthersAlone(d.fd, st))
            uses[k] = Use::Locked;
        else
            asked[k] = FileIdentity::Of(st);
    }
    // Writers, and the locks of others beside this process's own, are found
    // in the other processes' descriptors, without asking the file (a lease
    // on it would have the system signal this process at a writer's open).
    const std::vector<OtherUses::Use> others = OtherUses::Find(asked);
    for (size_t k = 0; k < paths.size(); ++k)
        if (others[k].locked)
            uses[k] = Use::Locked;
        else if (others[k].written)
            uses[k] = Use::Written;
    return uses;
}

void File::MakeWritable() {
    struct stat st;
    if (::stat(path_.GetPath().c_str(), &st) != 0) YLM_THROW("File::MakeWritable", NbErrGetAttributesFailed);
    if (st.st_mode & S_IWUSR) return;
    if (::chmod(path_.GetPath().c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
        YLM_THROW("File::MakeWritable", NbErrSetAttributesFailed);
}

bool File::HasFreeSpace(uint64_t bytes) const {
    const std::string parent = path_.GetFolder().GetPath();
    const std::string folder = parent.empty() ? std::string(1, '.') : parent;
    struct statvfs vfs;
    if (::statvfs(folder.c_str(), &vfs) != 0) return false;
    const unsigned __int128 available = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
    return available >= bytes;
}

void File::Delete() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (std::remove(path_.GetPath().c_str()) != 0) {
        const int why = errno;
        YLM_THROW_ERRNO("File::Delete", NbErrFileDeleteFailed, why);
    }
}

File File::Copy(const FilePathSpec& destination, bool failIfExists) {
    const std::string from = path_.GetPath();
    const std::string to = destination.GetPath();
    // Copying a file onto itself would cut it to nothing before reading it.
    if (sameFile(from, to)) YLM_THROW("File::Copy", NbErrFileCopyFailed);
    if (!copyFile(from, to, failIfExists, false)) {
        const int why = errno;
        YLM_THROW_ERRNO("File::Copy", NbErrFileCopyFailed, why);
    }
    return File(FilePathSpec(to));
}

void File::Rename(const FilePathSpec& newPath) {
    if (!path_.GetFolder().IsSameFile(newPath.GetFolder())) YLM_THROW("File::Rename", NbErrRenameFailed);
    if (stream_) YLM_THROW("File::Rename", NbErrRenameWhileOpen);
    const std::string from = path_.GetPath();
    const std::string to = newPath.GetPath();
    int result = renameNoReplace(from, to);
    // On a file system blind to letter case (a camera's card) a new spelling
    // of the same name finds "itself" in the way; that rename replaces nothing.
    if (result != 0 && errno == EEXIST && path_.IsSameFile(newPath) && sameFile(from, to))
        result = ::rename(from.c_str(), to.c_str());
    if (result != 0) {
        const int why = errno;
        if (why == EACCES || why == EPERM) YLM_THROW_ERRNO("File::Rename", NbErrRenameAccessDenied, why);
        if (why == EEXIST) YLM_THROW("File::Rename", NbErrRenameTargetExists);
        YLM_THROW_ERRNO("File::Rename", NbErrRenameFailed, why);
    }
    path_ = newPath;
}

void File::Move(const FilePathSpec& destination) {
    if (destination.IsSameFile(path_)) YLM_THROW("File::Move", NbErrMoveOntoItself);
    if (stream_) YLM_THROW("File::Move", NbErrMoveWhileOpen);
    const std::string from = path_.GetPath();
    const std::string to = destination.GetPath();
    if (renameNoReplace(from, to) != 0) {
        const int why = errno;
        if (why == EEXIST) YLM_THROW("File::Move", NbErrMoveTargetExists);
        if (why != EXDEV) YLM_THROW_ERRNO("File::Move", NbErrMoveFailed, why);
        // Another file system: the copy is complete on its disk and closed
        // before the original goes.
        if (!copyFile(from, to, true, true)) {
            const int copyWhy = errno;
            if (copyWhy == EEXIST) YLM_THROW("File::Move", NbErrMoveTargetExists);
            YLM_THROW_ERRNO("File::Move", NbErrMoveFailed, copyWhy);
        }
        if (::unlink(from.c_str()) != 0) {
            const int unlinkWhy = errno;
            ::unlink(to.c_str());
            YLM_THROW_ERRNO("File::Move", NbErrMoveFailed, unlinkWhy);
        }
    }
    path_ = destination;
}

} // namespace NimbalCore
