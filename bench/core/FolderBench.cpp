// What a folder's rescan costs where nothing the sheet shows changes: a
// folder of a few thousand pictures left alone, and a folder where another
// program holds a new file open for writing beside many open descriptors
// (each rescan then has to tell that the file is still being written).
#include "Folder.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace NimbalCore;

namespace {

void BM_UnchangedFolderRescan(benchmark::State& state) {
    lumora::test::TempFolder tmp;
    const int files = int(state.range(0));
    for (int i = 0; i < files; ++i) tmp.write("IMG_" + std::to_string(10000 + i) + ".ZYR", "raw");
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    std::vector<FilePathSpec> added, removed;
    for (auto _ : state) {
        // What the sheet's watcher does each period.
        if (folder.IsModified()) folder.GetChanges(added, removed);
    }
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_UnchangedFolderRescan)->ArgName("files")->Arg(3700)->Unit(benchmark::kMicrosecond);

// A child that holds one file open for writing and as many further
// descriptors as asked (or as its limit allows), until it is killed.
class DescriptorHolder {
public:
    DescriptorHolder(const std::string& path, int descriptors) {
        int ready[2];
        if (pipe(ready) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(0);
            rlimit limit{};
            if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
                limit.rlim_cur = limit.rlim_max;
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            const int written = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
            const int null = open("/dev/null", O_RDONLY);
            for (int i = 0; i < descriptors && dup(null) >= 0; ++i) {
            }
            char c = written >= 0 ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            for (;;) pause();
        }
        char c = 0;
        ok_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~DescriptorHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

void BM_RescanBesideAWriter(benchmark::State& state) {
    lumora::test::TempFolder tmp;
    for (int i = 0; i < 100; ++i) tmp.write("IMG_" + std::to_string(10000 + i) + ".ZYR", "raw");
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    DescriptorHolder writer(tmp.file("IMG_COPYING.ZYR"), int(state.range(0)));
    if (!writer.ok()) {
        state.SkipWithError("no writer");
        return;
    }
    std::vector<FilePathSpec> added, removed;
    for (auto _ : state) {
        if (folder.IsModified()) folder.GetChanges(added, removed);
        if (!added.empty()) state.SkipWithError("a file being written was taken");
    }
}
BENCHMARK(BM_RescanBesideAWriter)->ArgName("descriptors")->Arg(1000)->Arg(19000)->Unit(benchmark::kMicrosecond);

} // namespace
