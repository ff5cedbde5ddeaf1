/*
 * Guards one named lock file with two locks taken in a fixed order: the in-process flag localHeld_
 * first, then a write lock on the file, which is polled rather than waited for. Acquire returns 0
 * with both held, and gives the flag back if the file lock fails or times out. Open has to succeed
 * first, since without a descriptor Acquire reports an error and Release does nothing.
 */
#include "SystemMutex.h"

#include "FwEvent.h"
#include "Locations.h"
#include "Win32Error.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace lumora::vq {

SystemMutex::~SystemMutex() { Close(); }

uint32_t SystemMutex::Open(const std::string& name) {
    Close();
    const std::filesystem::path dir = lumora::Locations::RuntimeDir();
    std::error_code ec;
    // With ec passed, a failure here does not throw; it surfaces as the error of the open below.
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / (name + ".lock")).string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd_ >= 0 ? 0u : lumora::win32::fromErrno(errno);
}

void SystemMutex::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SystemMutex::LockLocal(uint32_t ms) {
    std::unique_lock<std::mutex> g(localLock_);
    const auto free = [this] { return !localHeld_; };
    if (ms == FwEvent::kInfinite) {
        localFree_.wait(g, free);
    } else if (!localFree_.wait_for(g, std::chrono::milliseconds(ms), free)) {
        return false;
    }
    localHeld_ = true;
    return true;
}

void SystemMutex::UnlockLocal() {
    {
        std::lock_guard<std::mutex> g(localLock_);
        localHeld_ = false;
    }
    localFree_.notify_one();
}

uint32_t SystemMutex::Acquire(uint32_t ms) {
    if (fd_ < 0) return lumora::win32::ERROR_INVALID_HANDLE;
    const auto start = std::chrono::steady_clock::now();
    if (!LockLocal(ms)) return FwEvent::kTimeout;
    for (;;) {
        // Zero start and length with SEEK_SET cover the whole file, however long it grows.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return 0;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            const uint32_t error = lumora::win32::fromErrno(errno);
            UnlockLocal();
            return error;
        }
        // The clock started before LockLocal, so both waits share one budget: with ms 50, 30 spent
        // on another thread leaves 20 here. With ms 0 the file is still tried once.
        if (ms != FwEvent::kInfinite && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms)) {
            UnlockLocal();
            return FwEvent::kTimeout;
        }
        ::usleep(200);
    }
}

void SystemMutex::Release() {
    if (fd_ < 0) return;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    (void)::fcntl(fd_, F_OFD_SETLK, &lock);
    // Comes after the file unlock: a thread let in earlier could lock the same descriptor, and
    // this unlock would then drop its lock.
    UnlockLocal();
}

} // namespace lumora::vq
