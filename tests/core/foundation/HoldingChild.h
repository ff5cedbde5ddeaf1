#pragma once
// A child process that holds a file for the in-use tests of files and
// folders, until released or destroyed.
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// A child process that holds a file open until released: open for writing
// (as a copying program does), open with the exclusive lock another of our
// processes takes, only open for reading, or open for reading with the
// shared lock of another of our processes that lets others read too.
class HoldingChild {
public:
    enum Hold { Writes, Locks, Reads, ReadLocks };
    explicit HoldingChild(const std::string& path, Hold hold = Writes) {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe in a child of a threaded process.
            const int fd = hold == Writes  ? open(path.c_str(), O_WRONLY | O_CREAT, 0644)
                           : hold == Locks ? open(path.c_str(), O_RDWR)
                                           : open(path.c_str(), O_RDONLY);
            struct flock fl {};
            fl.l_type = hold == ReadLocks ? F_RDLCK : F_WRLCK;
            fl.l_whence = SEEK_SET;
            const bool locks = hold == Locks || hold == ReadLocks;
            const bool held = fd >= 0 && (!locks || fcntl(fd, F_OFD_SETLK, &fl) == 0);
            char c = held ? 'y' : 'n';
            (void)!write(ready_[1], &c, 1);
            (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        ok_ = read(ready_[0], &c, 1) == 1 && c == 'y';
    }
    void Release() {
        if (pid_ <= 0) return;
        (void)!write(release_[1], "x", 1);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    ~HoldingChild() {
        Release();
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
    }
    bool ok() const { return ok_; }

private:
    int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ok_ = false;
};
