#pragma once
// Real file systems that refuse writes as a photographer's disks do: a small
// memory file system that fills up, a folder made read-only by a read-only
// mount over it, a user without permission to write there, a disk whose
// files may be made immutable or append-only, and a disk that answers
// writes with an input/output error. A test's body runs in a child process
// with a mount namespace of its own, so nothing of the mounts outlives the
// child however the test ends; the body answers an empty text when all was
// well, else what went wrong, and InScratch hands that back (or how the
// child died). Mounting needs the privileges the tests have as root in CI;
// elsewhere CanMountScratch says no and a test skips.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace lumora::test {

enum class Scratch {
    // A tmpfs of the given size, empty, mounted at the folder.
    Full,
    // The folder mounted over itself read-only, its files kept.
    ReadOnly,
    // The folder may not be written by the child: its mode loses every
    // write bit for the child's run, and the child loses the privileges
    // that pass over permission bits (it stays the same user, so it still
    // reads what the test reads, wherever the tree lies).
    NoPermission,
    // The child may write no file larger than the given size (its signal
    // ignored, so a write past it fails as the program's do).
    SizeLimit,
    // An empty ext4 file system of the given size (at least a few MB) on a
    // loop device, mounted at the folder: one that keeps the attributes
    // chattr sets (immutable, append-only), which tmpfs does not.
    Attributes,
    // The folder served through the build's heldsource (a FUSE file system
    // passing every call through to the folder's own files), whose writes
    // and fsyncs all fail with EIO, as a failing disk answers; its files are
    // kept and read as ever.
    InputOutputError,
};

// What InScratch answers when the place could not be made (no loop device,
// no mkfs.ext4): a test may skip then.
constexpr const char* kScratchNotMade = "the scratch could not be made";

namespace scratchdetail {

// Serves the folder through heldsource with failing writes: the folder's
// files are bound to a place of their own (on a memory file system of the
// mount namespace's own, so nothing is left behind) for heldsource to pass
// to. It dies with the thread that started it (it is told so), and its
// mount with the namespace. Its process, or -1 when it does not serve.
inline pid_t ServeFailingWrites(const std::string& folder) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    const std::string exe = std::string(build ? build : ".") + "/bin/heldsource";
    const std::string backing = "/mnt/lumora-backing-" + std::to_string(::getpid());
    struct stat before {};
    if (::access(exe.c_str(), X_OK) != 0 || ::stat(folder.c_str(), &before) != 0 ||
        ::mount("lumora-scratch", "/mnt", "tmpfs", 0, "size=64k") != 0 || ::mkdir(backing.c_str(), 0755) != 0 ||
        ::mount(folder.c_str(), backing.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return -1;
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0) return -1;
    // Made before the fork: a process of several threads may only exec
    // after it.
    const char* environment[] = {"HELDSOURCE_WRITES_FAIL=1", nullptr};
    const pid_t server = ::fork();
    if (server < 0) return -1;
    if (server == 0) {
        ::dup2(said[1], 2);
        ::execle(exe.c_str(), exe.c_str(), backing.c_str(), folder.c_str(), "none", static_cast<char*>(nullptr),
                 environment);
        ::_exit(127);
    }
    ::close(said[1]);
    // "mounted" once it serves; an end of its words without it is a failure.
    std::string words;
    char chunk[256];
    for (ssize_t n; words.find("mounted\n") == std::string::npos && (n = ::read(said[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        words.append(chunk, size_t(n));
    }
    // Its few later words stay in the pipe, which is kept open (never read).
    struct stat after {};
    if (words.find("mounted\n") != std::string::npos && ::stat(folder.c_str(), &after) == 0 &&
        after.st_dev != before.st_dev)
        return server;
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    return -1;
}

inline bool Prepare(const std::string& folder, Scratch kind, uint64_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Mounts made here stay in this namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    switch (kind) {
    case Scratch::Full: {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        return ::mount("lumora-scratch", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    case Scratch::ReadOnly:
        return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    case Scratch::NoPermission: {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return false;
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            data[cap / 32].effective &= ~(1u << (cap % 32));
            data[cap / 32].permitted &= ~(1u << (cap % 32));
        }
        return ::syscall(SYS_capset, &header, data) == 0;
    }
    case Scratch::SizeLimit: {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    case Scratch::Attributes: {
        // The image goes once mounted: the loop device holds it, and lets it
        // go with the mount when the child's namespace ends.
        std::string image = "/tmp/lumora-scratch-XXXXXX";
        const int fd = ::mkstemp(image.data());
        if (fd < 0) return false;
        const bool sized = ::ftruncate(fd, off_t(bytes)) == 0;
        ::close(fd);
        const std::string command = "mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1 && mount -o loop '" + image +
                                    "' '" + folder + "' >/dev/null 2>&1";
        const bool mounted = sized && std::system(command.c_str()) == 0;
        ::unlink(image.c_str());
        return mounted && ::chmod(folder.c_str(), 0777) == 0;
    }
    case Scratch::InputOutputError: return ServeFailingWrites(folder) > 0;
    }
    return false;
}

} // namespace scratchdetail

// Fills a Full file system's free space with one file of its own, so the
// next write that needs a block fails; whether it filled.
inline bool FillUp(const std::string& folder) {
    const std::string filler = folder + "/.filler";
    std::FILE* out = std::fopen(filler.c_str(), "wb");
    if (!out) return false;
    std::setvbuf(out, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    const bool full = errno == ENOSPC;
    std::fclose(out);
    return full;
}

// Whether this process may make the mounts (a child tries one and says).
inline bool CanMountScratch() {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process that must see its own mounts in every thread (the window tests:
// the toolkit writes from threads of its own, and a child cannot run the
// toolkit) takes a mount namespace of its own at its start, before it starts
// any thread; whether it has one.
inline bool& HasOwnMountNamespace() {
    static bool own = false;
    return own;
}
inline void TakeOwnMountNamespace() {
    HasOwnMountNamespace() =
        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In such a process: a Full file system of the given size mounted at the
// folder for the object's life (it goes with the process however a test ends).
class FullHere {
public:
    FullHere(std::string folder, uint64_t bytes) : folder_(std::move(folder)) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        mounted_ =
            HasOwnMountNamespace() && ::mount("lumora-scratch", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~FullHere() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullHere(const FullHere&) = delete;
    FullHere& operator=(const FullHere&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// In such a process: the folder served as an InputOutputError disk for the
// object's life.
class FailingHere {
public:
    explicit FailingHere(std::string folder)
        : folder_(std::move(folder)),
          server_(HasOwnMountNamespace() ? scratchdetail::ServeFailingWrites(folder_) : -1) {}
    ~FailingHere() {
        if (server_ <= 0) return;
        ::umount2(folder_.c_str(), MNT_DETACH);
        ::kill(server_, SIGKILL);
        ::waitpid(server_, nullptr, 0);
    }
    FailingHere(const FailingHere&) = delete;
    FailingHere& operator=(const FailingHere&) = delete;
    bool Mounted() const { return server_ > 0; }

private:
    std::string folder_;
    pid_t server_;
};

// Runs body in a child with the folder made as asked (bytes: the size of a
// Full file system, or the SizeLimit). Empty when the body answered so.
inline std::string InScratch(const std::string& folder, Scratch kind, const std::function<std::string()>& body,
                             uint64_t bytes = 64 * 1024) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe to the child";
    // The folder's own mode, taken back once the child has ended.
    struct stat before {};
    const bool modeTaken = kind == Scratch::NoPermission && ::stat(folder.c_str(), &before) == 0;
    if (modeTaken) ::chmod(folder.c_str(), before.st_mode & 0555);
    const pid_t child = ::fork();
    if (child < 0) {
        if (modeTaken) ::chmod(folder.c_str(), before.st_mode & 07777);
        return "no child";
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string answer = scratchdetail::Prepare(folder, kind, bytes) ? body() : kScratchNotMade;
        if (answer.empty()) answer = "ok";
        for (size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(pipeEnds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        answer.append(chunk, size_t(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (modeTaken) ::chmod(folder.c_str(), before.st_mode & 07777);
    if (!WIFEXITED(status)) return "the child died (signal " + std::to_string(WTERMSIG(status)) + "): " + answer;
    return answer == "ok" ? std::string() : answer;
}

} // namespace lumora::test
