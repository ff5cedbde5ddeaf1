/* A source that stops answering, for the journeys: a FUSE file system that
 * passes every call through to a backing folder, until it is told to hold.
 *
 *   heldsource BACKING MOUNTPOINT [WINDOW-PROGRAM]
 *
 * SIGUSR1 holds it: every call that reaches it from then on waits, as a
 * network share that dropped leaves its callers in the kernel's wait.
 * SIGUSR2 lets the calls go on. Each change is said on the standard error
 * ("held", "answering") once it is in force; "mounted" once it serves.
 *
 * SIGHUP makes every close of a file on it fail with EIO from then on (a
 * share whose server lost the file, or finds a folder or a pipe in its
 * place), and again lets them answer ("closes fail", "closes answer").
 *
 * With HELDSOURCE_WRITES_FAIL set in its environment, every write and
 * fsync of a file on it, and every new folder, fails with EIO from the
 * start (a disk that reports an input/output error); everything else still
 * passes through.
 *
 * The program's window thread may send it nothing: every call carries the
 * thread that asked, and one from the main thread of a process named as
 * the window's program (the fourth argument; none is watched without it) fails with
 * EIO, held or not, and is said as "window thread: CALL PATH", the first
 * few with that thread's stack (a debugger's: gdb), so that a journey finds every road that
 * reaches a file from the window, not only those a hold happens to meet.
 * The program is stopped while its stack is read: "program stopped MS" and
 * "program continued MS" (the monotonic clock, in ms) bound that span, so
 * that a journey measuring the window's answers leaves it out.
 *
 * The kernel keeps nothing: the attributes, names and pages of the files
 * are asked for at every call, so a hold is met by the next call of any
 * kind. It dies with the process that started it, and with it the
 * connection: whatever still waits on it is answered with an error then,
 * so no process stays in the kernel's wait after a journey. */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char backing[PATH_MAX];
static atomic_int held;
static atomic_int failingCloses;
static int failingWrites;
static const char* windowProgram = NULL;
static atomic_int windowCalls;
/* Stacks cost a debugger's attach each: the first few tell the road. */
enum { kStacksShown = 12 };

static void Say(const char* line) {
    /* From a signal handler too: write alone. */
    ssize_t ignored = write(2, line, strlen(line));
    (void)ignored;
}

/* The line with the monotonic clock's time in ms after it. */
static void SayWhen(const char* what) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    snprintf(line, sizeof line, "%s %.0f\n", what, now.tv_sec * 1000.0 + now.tv_nsec / 1e6);
    Say(line);
}

static void OnHold(int sig) {
    (void)sig;
    atomic_store(&held, 1);
    Say("held\n");
}

static void OnAnswer(int sig) {
    (void)sig;
    atomic_store(&held, 0);
    Say("answering\n");
}

static void OnCloses(int sig) {
    (void)sig;
    const int failing = !atomic_load(&failingCloses);
    atomic_store(&failingCloses, failing);
    Say(failing ? "closes fail\n" : "closes answer\n");
}

/* The value of a line "Name:\tvalue" of /proc/TID/status; -1 if none. */
static long StatusField(pid_t tid, const char* name) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)tid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t length = strlen(name);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, name, length) == 0 && line[length] == ':') {
            value = strtol(line + length + 1, NULL, 10);
            break;
        }
    fclose(f);
    return value;
}

/* Whether the process bears the window's program's name. */
static int NamedAsProgram(pid_t pid) {
    char path[64], name[64] = "";
    snprintf(path, sizeof path, "/proc/%d/comm", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    const int read = fgets(name, sizeof name, f) != NULL;
    fclose(f);
    if (!read) return 0;
    name[strcspn(name, "\n")] = '\0';
    return strcmp(name, windowProgram) == 0;
}

/* Whether the caller is the main thread of the window's program: its
 * thread id is its process id, and the process bears the program's name.
 * A child the program forked to start another program bears its name too
 * until it runs that program (closing the files it inherited meanwhile):
 * its parent bears the name as well, and it is no window. */
static int FromWindowThread(pid_t tid) {
    if (!windowProgram || tid <= 0 || StatusField(tid, "Tgid") != tid) return 0;
    if (!NamedAsProgram(tid)) return 0;
    const int parent = StatusField(tid, "PPid");
    return parent <= 0 || !NamedAsProgram(parent);
}

/* The stack of the window's thread where it asked. A debugger cannot
 * attach while the thread waits for this call's answer (the kernel lets
 * only a kill end that wait), so the whole program is stopped first: the
 * stop takes hold as the thread leaves the call, with its stack still at
 * the call's site. The debugger reads it there from a thread of its own
 * while the call is answered, and the program goes on once it is read. */
static void* StackOfStopped(void* arg) {
    const pid_t program = (pid_t)(intptr_t)arg;
    char state[64];
    snprintf(state, sizeof state, "/proc/%d/stat", (int)program);
    for (int tries = 0; tries < 1000; ++tries) {
        FILE* f = fopen(state, "r");
        if (!f) break;
        char line[512] = "";
        const int read = fgets(line, sizeof line, f) != NULL;
        fclose(f);
        const char* end = strrchr(line, ')');
        if (read && end && end[1] == ' ' && (end[2] == 'T' || end[2] == 't')) break;
        const struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    char target[32];
    snprintf(target, sizeof target, "%d", (int)program);
    const pid_t child = fork();
    if (child == 0) {
        dup2(2, 1);
        execlp("gdb", "gdb", "-nx", "-batch", "-p", target, "-ex", "thread 1", "-ex", "bt 40", (char*)NULL);
        _exit(127);
    }
    if (child > 0) waitpid(child, NULL, 0);
    Say("end of stack\n");
    kill(program, SIGCONT);
    SayWhen("program continued");
    return NULL;
}

static void SayStack(pid_t program) {
    SayWhen("program stopped");
    if (kill(program, SIGSTOP) != 0) {
        SayWhen("program continued");
        return;
    }
    pthread_t reader;
    if (pthread_create(&reader, NULL, StackOfStopped, (void*)(intptr_t)program) != 0) {
        kill(program, SIGCONT);
        SayWhen("program continued");
        return;
    }
    pthread_detach(reader);
}

/* A call from the window's thread is refused, and said. */
static int RefusedFromWindow(const char* call, const char* path) {
    const pid_t tid = fuse_get_context()->pid;
    if (!FromWindowThread(tid)) return 0;
    char line[PATH_MAX + 64];
    snprintf(line, sizeof line, "window thread: %s %s\n", call, path ? path : "");
    Say(line);
    if (atomic_fetch_add(&windowCalls, 1) < kStacksShown) SayStack(tid);
    return 1;
}

/* A held call waits here. It looks at the flag every few milliseconds on
 * purpose: it stands for a peer that answers at some time, not for a
 * state of this process a call could wait for. */
static void Gate(void) {
    const struct timespec pause = {0, 5 * 1000 * 1000};
    while (atomic_load(&held)) nanosleep(&pause, NULL);
}

static int Real(const char* path, char* out) {
    if (snprintf(out, PATH_MAX, "%s%s", backing, path) >= PATH_MAX) return -ENAMETOOLONG;
    return 0;
}

/* Every call that reaches the backing folder passes here first. */
#define ASKED(call, path)                                                                                              \
    do {                                                                                                               \
        if (RefusedFromWindow(call, path)) return -EIO;                                                                \
        Gate();                                                                                                        \
    } while (0)

#define WITH_REAL(call, path)                                                                                          \
    char real[PATH_MAX];                                                                                               \
    ASKED(call, path);                                                                                                 \
    if (Real(path, real) != 0) return -ENAMETOOLONG

static void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
    (void)conn;
    cfg->use_ino = 1;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    Say("mounted\n");
    return NULL;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    WITH_REAL("getattr", path);
    return lstat(real, st) == 0 ? 0 : -errno;
}

static int Access(const char* path, int mask) {
    WITH_REAL("access", path);
    return access(real, mask) == 0 ? 0 : -errno;
}

static int ReadLink(const char* path, char* buf, size_t size) {
    WITH_REAL("readlink", path);
    const ssize_t n = readlink(real, buf, size - 1);
    if (n < 0) return -errno;
    buf[n] = '\0';
    return 0;
}

static int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                   enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    WITH_REAL("readdir", path);
    DIR* dir = opendir(real);
    if (!dir) return -errno;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)(entry->d_type << 12);
        if (fill(buf, entry->d_name, &st, 0, 0)) break;
    }
    closedir(dir);
    return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
    WITH_REAL("open", path);
    const int fd = open(real, fi->flags);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* fi) {
    WITH_REAL("create", path);
    const int fd = open(real, fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int Read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    ASKED("read", path);
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int Write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    ASKED("write", path);
    if (failingWrites) return -EIO;
    const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

/* A close: what the closer waits for (the release after it is the
 * kernel's own, and nobody waits on it). */
static int Flush(const char* path, struct fuse_file_info* fi) {
    ASKED("close", path);
    if (atomic_load(&failingCloses)) return -EIO;
    /* What a share does at a close: the file's data written through. */
    const int copy = dup((int)fi->fh);
    if (copy < 0) return -errno;
    return close(copy) == 0 ? 0 : -errno;
}

/* Only a failing disk answers fsync; otherwise the kernel is told, as
 * ever, that there is none here. */
static int Fsync(const char* path, int dataOnly, struct fuse_file_info* fi) {
    (void)dataOnly;
    (void)fi;
    if (!failingWrites) return -ENOSYS;
    ASKED("fsync", path);
    return -EIO;
}

static int Release(const char* path, struct fuse_file_info* fi) {
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int StatFs(const char* path, struct statvfs* st) {
    WITH_REAL("statfs", path);
    return statvfs(real, st) == 0 ? 0 : -errno;
}

static int Unlink(const char* path) {
    WITH_REAL("unlink", path);
    return unlink(real) == 0 ? 0 : -errno;
}

/* Folders made and removed, and a second name for a file (what a rename
 * that must not replace falls back to where, as here, the file system
 * refuses the kernel's own), so that a wastebasket and New Folder can be
 * had on the source. */
static int MakeDir(const char* path, mode_t mode) {
    WITH_REAL("mkdir", path);
    if (failingWrites) return -EIO;
    return mkdir(real, mode) == 0 ? 0 : -errno;
}

static int RemoveDir(const char* path) {
    WITH_REAL("rmdir", path);
    return rmdir(real) == 0 ? 0 : -errno;
}

static int Link(const char* from, const char* to) {
    char realTo[PATH_MAX];
    WITH_REAL("link", from);
    if (Real(to, realTo) != 0) return -ENAMETOOLONG;
    return link(real, realTo) == 0 ? 0 : -errno;
}

static int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags) return -EINVAL;
    char realTo[PATH_MAX];
    WITH_REAL("rename", from);
    if (Real(to, realTo) != 0) return -ENAMETOOLONG;
    return rename(real, realTo) == 0 ? 0 : -errno;
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
    (void)fi;
    WITH_REAL("truncate", path);
    return truncate(real, size) == 0 ? 0 : -errno;
}

static int Chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
    (void)fi;
    WITH_REAL("chmod", path);
    return chmod(real, mode) == 0 ? 0 : -errno;
}

static int Utimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi) {
    (void)fi;
    WITH_REAL("utimens", path);
    return utimensat(AT_FDCWD, real, tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static const struct fuse_operations kOperations = {
    .init = Init,
    .getattr = GetAttr,
    .access = Access,
    .readlink = ReadLink,
    .readdir = ReadDir,
    .open = Open,
    .create = Create,
    .read = Read,
    .write = Write,
    .flush = Flush,
    .release = Release,
    .fsync = Fsync,
    .statfs = StatFs,
    .mkdir = MakeDir,
    .unlink = Unlink,
    .rmdir = RemoveDir,
    .rename = Rename,
    .link = Link,
    .truncate = Truncate,
    .chmod = Chmod,
    .utimens = Utimens,
};

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || !realpath(argv[1], backing)) {
        fprintf(stderr, "usage: heldsource BACKING MOUNTPOINT [WINDOW-PROGRAM]\n");
        return 2;
    }
    if (argc == 4) windowProgram = argv[3];
    failingWrites = getenv("HELDSOURCE_WRITES_FAIL") != NULL;
    /* Never outlive the journey: its end, however it comes, ends the
     * connection and answers every call still waiting. */
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 1;
    struct sigaction hold = {.sa_handler = OnHold}, answer = {.sa_handler = OnAnswer},
                     closes = {.sa_handler = OnCloses};
    sigaction(SIGUSR1, &hold, NULL);
    sigaction(SIGUSR2, &answer, NULL);
    sigaction(SIGHUP, &closes, NULL);
    char* args[] = {argv[0], "-f", "-o", "fsname=heldsource,subtype=heldsource", argv[2], NULL};
    return fuse_main(5, args, &kOperations, NULL);
}
