#include "CoreTestSupport.h"
#include "FileShare.h"
#include "HoldingChild.h"
#include "File.h"
#include "Folder.h"
#include "NbErrorCodes.h"
#include "OtherUses.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace NimbalCore;
using coretest::CodeOf;

namespace {

std::vector<std::string> Names(const std::vector<FilePathSpec>& list) {
    std::vector<std::string> names;
    for (const FilePathSpec& p : list) names.push_back(p.GetFileName());
    return names;
}

// A child that, until it is stopped, opens a file for writing and closes it
// again in a tight loop, as an import or tethering tool writing pictures
// does, only faster. It counts its opens.
class WriterLoop {
public:
    explicit WriterLoop(const std::string& path) {
        void* shared =
            mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        opens_ = new (shared) std::atomic<long>(0);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ != 0) return;
        // A prober that dies takes its writer with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        for (;;) {
            const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) continue;
            close(fd);
            opens_->fetch_add(1, std::memory_order_relaxed);
        }
    }
    ~WriterLoop() { Stop(); }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (opens_) munmap(opens_, sizeof *opens_);
        opens_ = nullptr;
    }
    bool ok() const { return pid_ > 0; }
    long opens() const { return opens_ ? opens_->load() : 0; }

private:
    pid_t pid_ = -1;
    std::atomic<long>* opens_ = nullptr;
};

// A folder's first scan, again and again, while a writer loop works on a
// file there that the folder holds under many names (links), so that each
// scan looks at the file many times; until the scans have looked at it
// many thousands of times and the writer has made many thousands of opens.
// Ends the process with status 0 when it got that far.
void ScanBesideAWriter(long looks, long opens) {
    lumora::test::TempFolder tmp;
    const std::string file = tmp.write("shot.zyr", "raw");
    constexpr int kLinks = 64;
    for (int i = 1; i < kLinks; ++i)
        if (link(file.c_str(), tmp.file("shot-" + std::to_string(i) + ".zyr").c_str()) != 0) std::_Exit(2);
    WriterLoop writer(file);
    if (!writer.ok()) std::_Exit(2);
    long looked = 0;
    while (looked < looks || writer.opens() < opens) {
        Folder folder{FilePathSpec(tmp.path())};
        std::vector<FilePathSpec> added, removed;
        folder.GetChanges(added, removed);
        looked += kLinks;
    }
    writer.Stop();
    std::_Exit(0);
}

} // namespace

TEST(FolderTest, ListsEverythingSorted) {
    lumora::test::TempFolder tmp;
    for (const char* name : {"b.zyr", "A.zyr", "c.JPG", ".hidden", "a.tif"}) tmp.write(name, "x");
    mkdir(tmp.file("Sub").c_str(), 0755);
    const std::vector<std::string> expected = {".hidden", "a.tif", "A.zyr", "b.zyr", "c.JPG", "Sub"};
    EXPECT_EQ(Names(Folder(FilePathSpec(tmp.path())).FolderList()), expected);
    EXPECT_EQ(Names(Folder(FilePathSpec(tmp.path().string() + "/")).FolderList()), expected);
    EXPECT_EQ(Folder(FilePathSpec(tmp.path().string() + "/")).FolderList()[0].GetPath(), tmp.file(".hidden"));
    EXPECT_EQ(CodeOf([&] { Folder(FilePathSpec(tmp.file("gone"))).FolderList(); }), NbErrFolderListFailed);
    EXPECT_EQ(CodeOf([&] { Folder(FilePathSpec(tmp.file("gone"))).FolderDate(); }), NbErrFolderListFailed);
    EXPECT_EQ(CodeOf([&] { Folder(FilePathSpec(tmp.file("gone"))).BuildFileList(); }), NbErrPathStatFailed);
    EXPECT_EQ(CodeOf([&] { Folder(FilePathSpec(tmp.file("b.zyr"))).BuildFileList(); }), NbErrNotAFolder);
    EXPECT_EQ(CodeOf([&] { Folder(FilePathSpec(tmp.file("b.zyr"))).IsModified(); }), NbErrNotAFolder);
    std::vector<FilePathSpec> a, r;
    EXPECT_EQ(CodeOf([&] { Folder(FilePathSpec(tmp.file("gone"))).GetChanges(a, r); }), NbErrPathStatFailed);
}

TEST(FolderTest, ReportsAddedAndRemovedOnce) {
    lumora::test::TempFolder tmp;
    tmp.write("one.zyr", "1");
    tmp.write("two.zyr", "2");
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    EXPECT_EQ(folder.GetDate().tv_sec, Folder(FilePathSpec(tmp.path())).FolderDate().tv_sec);
    EXPECT_FALSE(folder.IsModified());
    std::vector<FilePathSpec> added{FilePathSpec("stale")}, removed{FilePathSpec("stale")};
    EXPECT_FALSE(folder.GetChanges(added, removed));
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());

    tmp.write("three.zyr", "3");
    tmp.write("Four.zyr", "4");
    unlink(tmp.file("one.zyr").c_str());
    EXPECT_TRUE(folder.IsModified());
    EXPECT_TRUE(folder.GetChanges(added, removed));
    EXPECT_EQ(Names(added), (std::vector<std::string>{"Four.zyr", "three.zyr"}));
    EXPECT_EQ(Names(removed), (std::vector<std::string>{"one.zyr"}));
    EXPECT_FALSE(folder.IsModified());
    EXPECT_EQ(Names(folder.GetFileList()), (std::vector<std::string>{"Four.zyr", "three.zyr", "two.zyr"}));

    // An unchanged folder reports nothing, however often it is scanned.
    for (int i = 0; i < 100; ++i) {
        ASSERT_FALSE(folder.GetChanges(added, removed)) << "scan " << i;
        ASSERT_TRUE(added.empty() && removed.empty());
    }
}

TEST(FolderTest, LetterCaseRenamesAreNoChange) {
    lumora::test::TempFolder tmp;
    tmp.write("shot.zyr", "1");
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    ASSERT_EQ(rename(tmp.file("shot.zyr").c_str(), tmp.file("SHOT.ZYR").c_str()), 0);
    std::vector<FilePathSpec> added, removed;
    folder.GetChanges(added, removed);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());
    // A second name that differs only in case counts as the same file.
    tmp.write("shot.zyr", "2");
    folder.GetChanges(added, removed);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(folder.GetChanges(added, removed));
}

TEST(FolderTest, FilesBeingWrittenWaitUntilClosed) {
    lumora::test::TempFolder tmp;
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    std::vector<FilePathSpec> added, removed;

    tmp.write("a-copying.zyr", "partial");
    tmp.write("b-done.zyr", "whole");
    tmp.write("d-ours.zyr", "ours");
    // One file held by another of our processes' exclusive open, one by
    // another writer, one by an exclusive open of this very process: only
    // the other processes' use holds a file back.
    HoldingChild locker(tmp.file("a-copying.zyr"), HoldingChild::Locks);
    ASSERT_TRUE(locker.ok());
    HoldingChild writer(tmp.file("c-writing.zyr"));
    ASSERT_TRUE(writer.ok());
    uint32_t error = 0;
    const int fd =
        lumora::FileShare::open(tmp.file("d-ours.zyr"), lumora::FileShare::Read | lumora::FileShare::Write,
                                lumora::FileShare::ShareNone, lumora::FileShare::Creation::OpenExisting, error);
    ASSERT_GE(fd, 0);
    folder.GetChanges(added, removed);
    EXPECT_EQ(Names(added), (std::vector<std::string>{"b-done.zyr", "d-ours.zyr"}));
    folder.GetChanges(added, removed);
    EXPECT_TRUE(added.empty());

    // A file the program itself has open as an image is not held back.
    Folder::SetPooledTest([](const FilePathSpec& p) { return p.GetFileName() == "a-copying.zyr"; });
    folder.GetChanges(added, removed);
    Folder::SetPooledTest(nullptr);
    EXPECT_EQ(Names(added), (std::vector<std::string>{"a-copying.zyr"}));

    close(fd);
    locker.Release();
    writer.Release();
    folder.GetChanges(added, removed);
    EXPECT_EQ(Names(added), (std::vector<std::string>{"c-writing.zyr"}));
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(folder.GetChanges(added, removed));
}

// Telling a writer never leaves the scan open to a signal from the writer:
// one that opens a file just as it is looked at must not end the program.
TEST(FolderTest, FilesOpenedForWritingWhileLookedAtNeverEndTheScan) {
    // A look that took a lease on the file to find a writer died by the
    // writer's signal within the first three scans here (200 looks).
    EXPECT_EXIT(ScanBesideAWriter(20000, 20000), testing::ExitedWithCode(0), "");
}

// A file held back for a writer costs each rescan one listing and nothing
// more until the writer lets it go; another file put in its place is taken
// at once.
TEST(FolderTest, AFileHeldForAWriterIsLookedAtAgainOnlyOnceLetGo) {
    lumora::test::TempFolder tmp;
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    HoldingChild writer(tmp.file("a-writing.zyr"));
    ASSERT_TRUE(writer.ok());
    HoldingChild replaced(tmp.file("b-replaced.zyr"));
    ASSERT_TRUE(replaced.ok());
    std::vector<FilePathSpec> added, removed;
    EXPECT_TRUE(folder.GetChanges(added, removed));
    EXPECT_TRUE(added.empty());

    const uint64_t looks = OtherUses::LooksMade(), listings = Folder::ListingsMade();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(folder.IsModified());
        EXPECT_FALSE(folder.GetChanges(added, removed));
    }
    EXPECT_EQ(OtherUses::LooksMade(), looks);
    EXPECT_EQ(Folder::ListingsMade() - listings, 6u);

    // A whole file renamed over a held one, whose writer still has the old.
    const std::string whole = tmp.write("whole.tmp", "whole");
    ASSERT_EQ(rename(whole.c_str(), tmp.file("b-replaced.zyr").c_str()), 0);
    EXPECT_TRUE(folder.IsModified());
    EXPECT_TRUE(folder.GetChanges(added, removed));
    EXPECT_EQ(Names(added), (std::vector<std::string>{"b-replaced.zyr"}));

    writer.Release();
    EXPECT_TRUE(folder.IsModified());
    EXPECT_TRUE(folder.GetChanges(added, removed));
    EXPECT_EQ(Names(added), (std::vector<std::string>{"a-writing.zyr"}));
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(folder.GetChanges(added, removed));
}

TEST(FolderTest, AFileOfOursRenamedByAnotherProgramIsTakenAtOnce) {
    lumora::test::TempFolder tmp;
    const std::string before = tmp.write("shot.zyr", "raw");
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    // The program keeps an image's file open for writing with its exclusive
    // lock, as the newest-model kind does; another program renames it.
    const int fd = open(before.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    ASSERT_EQ(rename(before.c_str(), tmp.file("renamed.zyr").c_str()), 0);
    std::vector<FilePathSpec> added, removed;
    EXPECT_TRUE(folder.GetChanges(added, removed));
    EXPECT_EQ(Names(added), (std::vector<std::string>{"renamed.zyr"}));
    EXPECT_EQ(Names(removed), (std::vector<std::string>{"shot.zyr"}));
    close(fd);
}

// A name that stays while its file changes (another file renamed over it,
// the file written again) is the old file removed and a new one added, once.
// One written in place by a program that still has it open leaves at once
// and comes back when that program lets it go, even while the program has
// the old file open as an image.
TEST(FolderTest, AFileChangedUnderItsNameIsRemovedAndAddedOnce) {
    lumora::test::TempFolder tmp;
    for (const char* name : {"a.zyr", "b.zyr", "c.zyr"}) tmp.write(name, "raw");
    Folder folder{FilePathSpec(tmp.path())};
    folder.BuildFileList();
    const std::string other = tmp.write("other.tmp", "another raw");
    ASSERT_EQ(rename(other.c_str(), tmp.file("a.zyr").c_str()), 0);
    coretest::WriteAll(tmp.file("b.zyr"), "raw, written again");
    EXPECT_TRUE(folder.IsModified());
    std::vector<FilePathSpec> added, removed;
    EXPECT_TRUE(folder.GetChanges(added, removed));
    EXPECT_EQ(Names(added), (std::vector<std::string>{"a.zyr", "b.zyr"}));
    EXPECT_EQ(Names(removed), (std::vector<std::string>{"a.zyr", "b.zyr"}));
    EXPECT_FALSE(folder.IsModified());
    EXPECT_FALSE(folder.GetChanges(added, removed));

    Folder::SetPooledTest([](const FilePathSpec&) { return true; });
    HoldingChild writer(tmp.file("c.zyr"));
    ASSERT_TRUE(writer.ok());
    coretest::WriteAll(tmp.file("c.zyr"), "raw, being written");
    EXPECT_TRUE(folder.GetChanges(added, removed));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(Names(removed), (std::vector<std::string>{"c.zyr"}));
    EXPECT_FALSE(folder.GetChanges(added, removed));
    writer.Release();
    EXPECT_TRUE(folder.GetChanges(added, removed));
    Folder::SetPooledTest(nullptr);
    EXPECT_EQ(Names(added), (std::vector<std::string>{"c.zyr"}));
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(folder.GetChanges(added, removed));
}

TEST(FolderTest, CreateAndRemove) {
    lumora::test::TempFolder tmp;
    Folder made{FilePathSpec(tmp.file("new"))};
    EXPECT_TRUE(made.Create());
    EXPECT_TRUE(made.Create()); // already there
    EXPECT_TRUE(made.Remove());
    EXPECT_FALSE(made.Remove());
    EXPECT_FALSE(Folder(FilePathSpec(tmp.file("no/such/parent"))).Create());
    EXPECT_EQ(CodeOf([] { Folder().Create(); }), NbErrFolderNoPath);
    EXPECT_EQ(CodeOf([] { Folder().Remove(); }), NbErrFolderNoPath);
    Folder f;
    EXPECT_EQ(f.GetOption(), 1);
    f.SetOption(0);
    EXPECT_EQ(f.GetOption(), 0);
}
