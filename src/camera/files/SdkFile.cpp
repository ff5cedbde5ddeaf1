/*
 * Wraps one POSIX descriptor in an object that answers Win32 error numbers, with path, time-stamp
 * and copy helpers beside it. FileShare yields the descriptor that the read, write, seek, size,
 * flush and stamp methods then use directly, so a successful open has to come before them. handle_
 * is -1 while nothing is open, and each opening method closes the previous file first. Writes and
 * seeks update position_, reads do not. Copies run from CopyFileWithRetry through copyFileNew to
 * CopyFileTimes and add their retries to one counter for the whole process.
 */
#include "SdkFile.h"

#include "FileShare.h"
#include "FileTimes.h"
#include "LocalTime.h"
#include "SdkDebugOutput.h"
#include "SdkUtilities.h"
#include "VqStatus.h"
#include "Win32Error.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using lumora::FileShare;
namespace win32 = lumora::win32;

namespace {

// Atomic because copies on several threads may add to it; SdkTakeCopyRetryCount reads and clears
// it in one exchange, so no retry counted in between is lost.
std::atomic<uint32_t> copyRetryCount{0};

constexpr int64_t kFileTimeEpochOffset = 11644473600LL; // seconds from 1601 to 1970

// A null source gives an empty path and an overlong one is cut to kPathSize - 1 characters, so dst
// ends up terminated either way.
void copyPath(char (&dst)[SdkFile::kPathSize], const char* src) {
    const size_t n = src ? strnlen(src, SdkFile::kPathSize - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Leaves the path alone when it is empty, already ends in '/', or has no room for both the slash
// and the terminator.
void appendSlash(char (&path)[SdkFile::kPathSize]) {
    const size_t n = std::strlen(path);
    if (n > 0 && n + 1 < SdkFile::kPathSize && path[n - 1] != '/') {
        path[n] = '/';
        path[n + 1] = 0;
    }
}

// A DOS date and time as broken-down fields; false when they are not a time.
bool dosToFields(uint16_t date, uint16_t time, std::tm& tm) {
    // The date holds the day in bits 0-4, the month in 5-8 and the years since 1980 in 9-15; the
    // time holds two-second units in 0-4, minutes in 5-10 and hours in 11-15. Date 0x5821 gives
    // day 1, month 1 and year 44, so 1 January 2024; tm_year counts from 1900, hence the 80.
    tm = std::tm{};
    tm.tm_mday = date & 31;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_year = (date >> 9) + 80;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    // A zero date fails here, as its day is 0 and its month -1. Two-second units of 30 and 31 fail
    // as well, giving 60 and 62 seconds.
    return tm.tm_mday >= 1 && tm.tm_mon >= 0 && tm.tm_mon <= 11 && tm.tm_hour <= 23 && tm.tm_min <= 59 &&
           tm.tm_sec <= 58;
}

// Seven bits of year reach from 1980 to 2107; outside that the outputs stay untouched. Odd seconds
// round down: 59 is stored as 29 and reads back as 58.
bool fieldsToDos(const std::tm& tm, uint16_t& date, uint16_t& time) {
    const int year = tm.tm_year + 1900;
    if (year < 1980 || year > 2107) return false;
    date = uint16_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return true;
}

// The file-time seconds of DOS fields read as they stand (no zone).
bool dosToUniversalSeconds(uint16_t date, uint16_t time, time_t& out) {
    std::tm tm;
    if (!dosToFields(date, time, tm)) return false;
    // timegm takes the fields as UTC. SetTimes therefore adds the zone's bias afterwards, while
    // CopyFileTimes starts from UTC fields and needs no shift.
    out = timegm(&tm);
    return true;
}

// A time with no DOS form gives 0 and 0, a pair that dosToFields refuses.
void universalToDos(const timespec& t, uint16_t& date, uint16_t& time) {
    std::tm tm{};
    date = time = 0;
    if (!gmtime_r(&t.tv_sec, &tm) || !fieldsToDos(tm, date, time)) date = time = 0;
}

// The format must hold exactly one %d, which receives the error as an int.
void report(const char* format, uint32_t error) {
    char text[256];
    std::snprintf(text, sizeof text, format, int(error));
    SdkOutputDebugString(text);
}

// A mode added later needs its own case here, or it falls to CreateAlways and replaces the file's
// content.
FileShare::Creation creationFor(uint32_t mode) {
    switch (mode) {
    case SdkFile::kRead: return FileShare::Creation::OpenExisting;
    case SdkFile::kCreateNew: return FileShare::Creation::CreateNew;
    case SdkFile::kOpenAlways: return FileShare::Creation::OpenAlways;
    default: return FileShare::Creation::CreateAlways;
    }
}

// Plain file copy that never replaces the destination; a failed copy leaves
// no destination behind.
uint32_t copyFileNew(const char* source, const char* destination) {
    uint32_t err = 0;
    const int in =
        FileShare::open(source, FileShare::Read, FileShare::ShareRead, FileShare::Creation::OpenExisting, err);
    if (in < 0) return err;
    // CreateNew refuses an existing destination at this point, before the unlink below can be
    // reached, so a file that was already there is not deleted.
    const int out =
        FileShare::open(destination, FileShare::Write, FileShare::ShareRead, FileShare::Creation::CreateNew, err);
    if (out < 0) {
        ::close(in);
        return err;
    }
    static constexpr size_t kChunk = 1 << 16;
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
    // Skips the loop but still runs through the closes and the unlink, so the empty destination
    // just created is removed.
    if (!buffer) err = win32::ERROR_NOT_ENOUGH_MEMORY;
    while (!err) {
        const ssize_t got = ::read(in, buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            err = win32::lastError();
            break;
        }
        if (got == 0) break;
        // One write may take fewer bytes than asked, so the rest is sent from where it stopped.
        // After EINTR done is unchanged and the same piece is tried again.
        for (ssize_t done = 0; done < got && !err;) {
            const ssize_t put = ::write(out, buffer.get() + done, size_t(got - done));
            if (put < 0) {
                if (errno != EINTR) err = win32::lastError();
            } else {
                done += put;
            }
        }
    }
    if (!err) {
        lumora::FileTimes::Times t;
        uint32_t e2;
        // Stamped after the last write, since a write would move the modification time again. A
        // failure here goes to e2 and the copy still counts as done.
        if (lumora::FileTimes::get(in, t, e2)) lumora::FileTimes::set(out, t.lastAccess, t.lastWrite, e2);
    }
    ::close(in);
    // Closing can report a delayed write error, which fails the copy too; an earlier error takes
    // precedence.
    if (::close(out) != 0 && !err) err = win32::lastError();
    if (err) ::unlink(destination);
    return err;
}

} // namespace

SdkFile::SdkFile() : path_{}, handle_(-1), position_(0) {}

SdkFile::SdkFile(const SdkFile& other) : path_{}, handle_(-1), position_(0) {
    std::memcpy(path_, other.path_, kPathSize);
    // If the descriptor cannot be duplicated, handle_ becomes -1 and the copy is simply not open.
    if (other.handle_ >= 0) handle_ = fcntl(other.handle_, F_DUPFD_CLOEXEC, 0);
    writing_ = other.writing_;
}

SdkFile::SdkFile(const char* folderPath) : path_{}, handle_(-1), position_(0) { SetFolderPath(folderPath); }

SdkFile::~SdkFile() { Close(); }

uint32_t SdkFile::Open(const char* path, uint32_t mode) {
    Close();
    uint32_t err = 0;
    const uint32_t access = mode == kRead ? FileShare::Read : FileShare::Write;
    handle_ = path ? FileShare::open(path, access, FileShare::ShareRead, creationFor(mode), err) : -1;
    writing_ = mode != kRead;
    if (!path) err = win32::ERROR_PATH_NOT_FOUND;
    if (handle_ < 0) {
        report("File open failed with error %d\n", err);
        return err;
    }
    position_ = 0;
    return 0;
}

// Unlike Open, a failed create returns its error without a debug line.
uint32_t SdkFile::Create(const char* path, uint32_t overwrite) {
    Close();
    if (!path) return win32::ERROR_PATH_NOT_FOUND;
    uint32_t err = 0;
    handle_ = FileShare::open(path, FileShare::Write, FileShare::ShareRead,
                              overwrite ? FileShare::Creation::CreateAlways : FileShare::Creation::CreateNew, err);
    writing_ = true;
    if (handle_ < 0) return err;
    position_ = 0;
    return 0;
}

uint32_t SdkFile::OpenExisting(const char* path) {
    Close();
    if (!path) return win32::ERROR_PATH_NOT_FOUND;
    uint32_t err = 0;
    handle_ = FileShare::open(path, FileShare::Write, FileShare::ShareRead, FileShare::Creation::OpenExisting, err);
    writing_ = true;
    if (handle_ < 0) {
        report("File open failed with error %d\n", err);
        return err;
    }
    position_ = 0;
    return 0;
}

// Loops because one read may return less than asked before the end of the file; a result of 0 ends
// it. With 60 bytes left, a request for 100 delivers 60, zeroes the other 40 and answers 0. After
// a read error *delivered holds the bytes that came before it, and the rest of buffer is not
// zeroed.
uint32_t SdkFile::ReadAvailable(void* buffer, uint32_t length, uint32_t* delivered) {
    *delivered = 0;
    auto* p = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(handle_, p + done, length - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            const uint32_t err = win32::lastError();
            *delivered = done;
            return err;
        }
        if (got == 0) break;
        done += uint32_t(got);
    }
    if (done < length) std::memset(p + done, 0, length - done);
    *delivered = done;
    return 0;
}

uint32_t SdkFile::Read(void* buffer, uint32_t length) {
    uint32_t delivered = 0;
    const uint32_t err = ReadAvailable(buffer, length, &delivered);
    if (err) return err;
    return delivered == length ? 0 : win32::ERROR_HANDLE_EOF;
}

uint32_t SdkFile::Write(const void* buffer, uint32_t length) {
    const auto* p = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        const ssize_t put = ::write(handle_, p + done, length - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            const uint32_t err = win32::lastError();
            report("File write failed with error %d\n", err);
            return err;
        }
        done += uint32_t(put);
    }
    // Reached once the whole buffer is written, so a failed write leaves position_ at its old
    // value.
    position_ += length;
    return 0;
}

uint32_t SdkFile::Seek(int32_t distance, uint32_t origin) {
    int64_t base = 0;
    if (origin == 1) {
        const off_t here = ::lseek(handle_, 0, SEEK_CUR);
        if (here < 0) {
            position_ = 0xFFFFFFFFu;
            return win32::lastError();
        }
        base = here;
    } else if (origin != 0) {
        struct stat st;
        if (::fstat(handle_, &st) != 0) {
            position_ = 0xFFFFFFFFu;
            return win32::lastError();
        }
        base = st.st_size;
    }
    // The sum is 64 bits wide and cannot wrap. Targets stop at 0xFFFFFFFE because 0xFFFFFFFF in
    // position_ marks a failed seek. In a file of 100 bytes, origin 2 with distance -10 gives 90,
    // while -101 gives -1 and ERROR_NEGATIVE_SEEK without moving the descriptor.
    const int64_t target = base + distance;
    if (target < 0 || target > 0xFFFFFFFELL) {
        position_ = 0xFFFFFFFFu;
        return target < 0 ? win32::ERROR_NEGATIVE_SEEK : win32::ERROR_INVALID_PARAMETER;
    }
    if (::lseek(handle_, target, SEEK_SET) < 0) {
        position_ = 0xFFFFFFFFu;
        return win32::lastError();
    }
    position_ = uint32_t(target);
    return 0;
}

uint32_t SdkFile::GetSize(uint32_t* size) {
    struct stat st;
    if (::fstat(handle_, &st) != 0) {
        *size = 0xFFFFFFFFu;
        return win32::lastError();
    }
    // A size of exactly 0xFFFFFFFF is refused too, since that value in *size marks a failure.
    if (uint64_t(st.st_size) >= 0xFFFFFFFFull) {
        *size = 0xFFFFFFFFu;
        return win32::ERROR_FILE_TOO_LARGE;
    }
    *size = uint32_t(st.st_size);
    return 0;
}

uint32_t SdkFile::Flush() { return ::fsync(handle_) == 0 ? 0 : win32::lastError(); }

uint32_t SdkFile::Close() {
    if (handle_ == -1) return 0;
    // The descriptor is gone whatever the close answers.
    const bool failed = ::close(handle_) != 0 && errno != EINTR;
    const uint32_t why = failed && writing_ ? win32::lastError() : 0;
    // Dropped even after a failed close, so a second Close, or the destructor after an explicit
    // one, does nothing.
    handle_ = -1;
    position_ = 0;
    return why;
}

uint32_t SdkFile::SetTimes(uint16_t dosDate, uint16_t dosTime) {
    if (const uint32_t err = Flush()) return err;
    time_t t;
    if (!dosToUniversalSeconds(dosDate, dosTime, t)) return win32::ERROR_INVALID_PARAMETER;
    // From local to universal time with the zone's bias; the summer-time state
    // of now decides, as the stamps of the cameras' own files are made.
    t += time_t(lumora::LocalTime::standardBiasSeconds());
    // With a bias of 18000 seconds, 12:00 local becomes 17:00 UTC, or 16:00 while summer time is
    // in force.
    if (lumora::LocalTime::isDaylightSaving()) t -= 3600;
    timespec ts{};
    ts.tv_sec = t;
    uint32_t err = 0;
    return lumora::FileTimes::set(handle_, ts, ts, err) ? 0 : err;
}

void SdkFile::SetFolderPath(const char* path) {
    copyPath(path_, path);
    appendSlash(path_);
}

uint32_t SdkFile::JoinPath(char* out, const char* name) const {
    const size_t p = std::strlen(path_);
    const bool slash = p > 0 && path_[p - 1] == '/';
    const size_t n = name ? std::strlen(name) : 0;
    // The total leaves out the terminator, so a total equal to kPathSize is already too long.
    // "/DCIM" and "a.jpg" make 5 + 1 + 5 = 11 characters. A null name gives the folder with its
    // slash.
    const size_t total = p + (slash ? 0 : 1) + n;
    if (total >= kPathSize) {
        out[0] = 0;
        return win32::ERROR_FILENAME_EXCED_RANGE;
    }
    std::memcpy(out, path_, p);
    size_t at = p;
    if (!slash) out[at++] = '/';
    if (n) std::memcpy(out + at, name, n);
    out[at + n] = 0;
    return 0;
}

// No slash is put between the parts, so folder has to bring its own: "/a" and "b" name "/ab".
uint32_t SdkFile::DeleteFile(const char* folder, const char* name) {
    const size_t f = std::strlen(folder), n = std::strlen(name);
    if (f + n >= kPathSize) return win32::ERROR_FILENAME_EXCED_RANGE;
    char full[kPathSize];
    std::memcpy(full, folder, f);
    std::memcpy(full + f, name, n);
    full[f + n] = 0;
    return ::unlink(full) == 0 ? 0 : win32::fromErrnoForPath(errno, full);
}

std::unique_ptr<char[]> SdkFile::ExtractFileName(char* path, const char* extension) {
    // Zero-filled, so the name stays terminated after at most 254 characters are copied in.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[255]());
    if (!buffer) return nullptr;
    const int32_t slash = SdkLastIndexOf(path, '/');
    // Relies on -1 for a path without '/', which makes the whole path the name.
    const char* name = path + (slash + 1);
    const size_t n = strnlen(name, 254);
    std::memcpy(buffer.get(), name, n);
    if (extension) {
        char dotted[512];
        std::snprintf(dotted, sizeof dotted, ".%s", extension);
        // A position of at least 1 asks for a character before the dot: with "jpg", "a.jpg" passes
        // and ".jpg" does not. The caller's path is left whole on this branch.
        if (SdkFindTextNoCase(buffer.get(), dotted) >= 1) return buffer;
        return nullptr;
    }
    // Keep the folder part in the caller's path: clear from the last '/' (or
    // the start) to the end of the text.
    char* cut = path + (slash < 0 ? 0 : slash);
    // The slash itself goes too: "/a/b.jpg" becomes "/a", and "b.jpg" becomes empty.
    std::memset(cut, 0, std::strlen(cut));
    return buffer;
}

uint32_t SdkFile::NameIfExtension(const char* path, const char* extension, char* out) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    out[0] = 0;
    const int32_t dot = SdkLastIndexOf(path, '.');
    // No match is not an error: the status is 0 and callers tell by the empty out. "/a/b.JPG" with
    // "jpg" gives "b.JPG".
    if (dot < 0 || SdkCompareNoCase(path + dot + 1, extension) != 0) return 0;
    const int32_t slash = SdkLastIndexOf(path, '/');
    std::strcpy(out, path + (slash + 1));
    return 0;
}

// The start of 1970 gives 116444736000000000. Times before 1601 are clamped to 0, and a remainder
// below 100 ns is dropped.
uint64_t SdkFile::FileTimeFromTimespec(const timespec& t) {
    const int64_t seconds = int64_t(t.tv_sec) + kFileTimeEpochOffset;
    if (seconds < 0) return 0;
    return uint64_t(seconds) * 10000000u + uint64_t(t.tv_nsec) / 100u;
}

// Both outputs are zeroed first and set together only when the conversion succeeds. Zero ticks
// mean 1601, which has no DOS year, so the answer stays 0 and 0.
void SdkFile::FileTimeToDos(uint32_t low, uint32_t high, uint16_t* date, uint16_t* time) {
    *date = *time = 0;
    const uint64_t ticks = uint64_t(high) << 32 | low;
    const time_t t = time_t(int64_t(ticks / 10000000u) - kFileTimeEpochOffset);
    std::tm tm{};
    if (!lumora::LocalTime::fromTime(t, tm)) return;
    uint16_t d, s;
    if (fieldsToDos(tm, d, s)) {
        *date = d;
        *time = s;
    }
}

uint32_t SdkFile::CopyFileWithRetry(const char* source, const char* destination) {
    uint32_t retries = 0;
    uint32_t status;
    for (;;) {
        status = copyFileNew(source, destination);
        // CopyFileTimes answers 0 in all cases, so trouble with the stamp cannot cause another
        // copy.
        if (status == 0) status = CopyFileTimes(source, destination);
        if (status != win32::ERROR_PATH_NOT_FOUND) break;
        ++retries;
        // Allows 21 attempts in all, the first and 20 retries, with no wait between them.
        if (retries > 20) break;
    }
    copyRetryCount += retries;
    return status;
}

// The source's creation and last-write times are turned into DOS pairs and passed through
// SdkUnifyDosStamps; the creation pair as it then stands becomes the copy's last-write time, in
// two-second steps. The access time is carried over unchanged. A step that fails before the
// stamping leaves the copy's times as they were.
uint32_t SdkFile::CopyFileTimes(const char* source, const char* destination) {
    lumora::FileTimes::Times t;
    uint32_t err = 0;
    if (!lumora::FileTimes::get(std::string(source), t, err)) return 0;
    uint16_t cDate, cTime, wDate, wTime;
    universalToDos(t.creation, cDate, cTime);
    universalToDos(t.lastWrite, wDate, wTime);
    SdkUnifyDosStamps(&cDate, &cTime, &wDate, &wTime);
    time_t f;
    if (!dosToUniversalSeconds(cDate, cTime, f)) return 0;
    const int out =
        FileShare::open(destination, FileShare::Write, FileShare::ShareRead, FileShare::Creation::OpenExisting, err);
    if (out < 0) return 0;
    timespec stamp{};
    stamp.tv_sec = f;
    lumora::FileTimes::set(out, t.lastAccess, stamp, err);
    ::close(out);
    return 0;
}

// A dot in a folder name counts as well: "/a.b/c" is cut to "/a.b", while "/a/b" stays whole.
void SdkStripFileName(char* path) {
    if (!std::strchr(path, '.')) return;
    const int32_t slash = SdkLastIndexOf(path, '/');
    if (slash >= 0) path[slash] = 0;
}

// stat follows symbolic links, so a link to a folder answers 1. On an error *out is 0, so the
// status has to be checked to tell a missing path from a plain file.
uint32_t SdkIsDirectory(const char* path, uint32_t* out) {
    *out = 0;
    struct stat st;
    if (::stat(path, &st) != 0) return win32::fromErrnoForPath(errno, path);
    *out = S_ISDIR(st.st_mode) ? 1 : 0;
    return 0;
}

uint32_t SdkTakeCopyRetryCount() { return copyRetryCount.exchange(0); }
