#include "CoreTestSupport.h"
#include "File.h"
#include "FileIdentity.h"
#include "FileShare.h"
#include "HoldingChild.h"
#include "IPTCNAARecord2.h"
#include "NbErrorCodes.h"
#include "ScratchMount.h"
#include "TabDelUniFile.h"
#include "TempFolder.h"
#include "UnansweredPipe.h"
#include "WaitingWriter.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace NimbalCore;
using coretest::CodeOf;
using coretest::ReadAll;

TEST(FileTest, ModeStrings) {
    const char* expected[] = {"r", "w", "a", "r+", "w+", "a+", "rb", "wb", "ab", "r+b", "w+b", "a+b"};
    for (int m = 0; m < 12; ++m) EXPECT_STREQ(File::GetModeString(m), expected[m]);
    EXPECT_STREQ(File::GetModeString(12), " ");
    EXPECT_STREQ(File::GetModeString(-1), " ");
}

TEST(FileTest, ReadWriteSeekAndTheirCodes) {
    lumora::test::TempFolder tmp;
    File f(FilePathSpec(tmp.file("data.bin")));
    char buf[8] = {};
    EXPECT_EQ(CodeOf([&] { f.Read(buf, 1, 1); }), NbErrFileNotOpen);
    EXPECT_EQ(CodeOf([&] { f.Write(buf, 1, 1); }), NbErrFileNotOpen);
    EXPECT_EQ(CodeOf([&] { f.Seek(0, 0); }), NbErrFileNotOpen);
    EXPECT_EQ(CodeOf([&] { f.Open(File::ReadBinary); }), NbErrFileOpenFailed); // not there yet
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(CodeOf([&] { f.Open(42); }), NbErrFileOpenFailed);

    f.Open(File::WriteUpdateBinary);
    f.Open(File::ReadBinary); // already open: nothing
    EXPECT_EQ(f.Write("abcdef", 1, 6), 6u);
    EXPECT_EQ(f.GetPosition(), 6);
    f.Seek(-2, 2);
    EXPECT_EQ(f.GetPosition(), 4);
    f.Seek(1, 0);
    f.Seek(1, 1);
    EXPECT_EQ(f.ReadExactly(buf, 2, 2), 2u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_FALSE(f.IsEOF());
    EXPECT_EQ(f.Read(buf, 1, 4), 0u);
    EXPECT_TRUE(f.IsEOF());
    f.Seek(4, 0);
    EXPECT_EQ(CodeOf([&] { f.ReadExactly(buf, 1, 3); }), NbErrFileReadFailed);
    EXPECT_EQ(CodeOf([&] { f.Seek(-100, 0); }), NbErrFileSeekFailed);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetSize(), 6);
    EXPECT_EQ(File(FilePathSpec(tmp.file("none"))).GetSize(), -1);

    File ro(FilePathSpec(tmp.file("data.bin")));
    ro.Open(File::ReadBinary);
    EXPECT_EQ(CodeOf([&] { ro.Write("x", 1, 1); }), NbErrFileWriteFailed);

    // Reads at a position leave the stream where it was.
    ro.Seek(1, 0);
    EXPECT_EQ(ro.ReadExactlyAt(3, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "def");
    EXPECT_EQ(ro.GetPosition(), 1);
    EXPECT_EQ(ro.ReadExactly(buf, 1, 1), 1u);
    EXPECT_EQ(buf[0], 'b');
    EXPECT_EQ(CodeOf([&] { ro.ReadExactlyAt(4, buf, 3); }), NbErrFileReadFailed); // past the end
    EXPECT_EQ(CodeOf([&] { ro.ReadExactlyAt(-1, buf, 1); }), NbErrFileReadFailed);
    ro.Close();
    EXPECT_EQ(CodeOf([&] { ro.ReadExactlyAt(0, buf, 1); }), NbErrFileNotOpen);
}

TEST(FileTest, AWritePastTheFileSizeLimitHasItsOwnCode) {
    // Told apart from other failed writes, whether the write itself or the
    // flush at the close meets the limit. The limit and its signal are set
    // in a child, so the test process keeps its own.
    lumora::test::TempFolder tmp;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
        const std::vector<char> bytes(8192, 'x');
        File direct(FilePathSpec(tmp.file("direct.bin")));
        direct.Open(File::WriteBinary);
        if (CodeOf([&] { direct.Write(bytes.data(), 1, bytes.size()); }) != NbErrFileTooLarge) ::_exit(91);
        CodeOf([&] { direct.Close(); });
        File buffered(FilePathSpec(tmp.file("buffered.bin")));
        buffered.Open(File::WriteBinary);
        for (int i = 0; i < 5; ++i) buffered.Write(bytes.data(), 1, 1000);
        if (CodeOf([&] { buffered.Close(); }) != NbErrFileTooLarge) ::_exit(93);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "90 no limit, 91 the write, 93 a flush at the close";
}

TEST(FileTest, DeleteAttributesAndSpace) {
    lumora::test::TempFolder tmp;
    const std::string path = tmp.write("a.zyr", "abc");
    File f{FilePathSpec(path)};
    EXPECT_TRUE(f.HasFreeSpace(1));
    EXPECT_FALSE(f.HasFreeSpace(~uint64_t(0)));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    f.MakeWritable();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_TRUE(File(FilePathSpec(tmp.file("missing"))).IsReadOnly());
    EXPECT_EQ(CodeOf([&] { File(FilePathSpec(tmp.file("missing"))).MakeWritable(); }), NbErrGetAttributesFailed);
    f.Open(File::ReadBinary);
    f.Delete(); // closes first
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(FilePathSpec(path).Exists());
    EXPECT_EQ(CodeOf([&] { f.Delete(); }), NbErrFileDeleteFailed);
}

TEST(FileTest, CopyKeepsAnExistingTargetWhenAsked) {
    lumora::test::TempFolder tmp;
    const std::string src = tmp.write("src.zyr", "source bytes");
    const std::string dst = tmp.write("dst.zyr", "target bytes");
    File f{FilePathSpec(src)};
    EXPECT_EQ(CodeOf([&] { f.Copy(FilePathSpec(dst), true); }), NbErrFileCopyFailed);
    EXPECT_EQ(ReadAll(dst), "target bytes");
    File copy = f.Copy(FilePathSpec(dst), false);
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_EQ(copy.GetPathSpec()->GetPath(), dst);
    EXPECT_EQ(ReadAll(dst), "source bytes");
    f.Copy(FilePathSpec(tmp.file("new.zyr")), true);
    EXPECT_EQ(ReadAll(tmp.file("new.zyr")), "source bytes");
    // Onto itself (another letter case is another file here) nothing is cut.
    EXPECT_EQ(CodeOf([&] { f.Copy(FilePathSpec(src), false); }), NbErrFileCopyFailed);
    EXPECT_EQ(ReadAll(src), "source bytes");
    EXPECT_EQ(CodeOf([&] { File(FilePathSpec(tmp.file("missing"))).Copy(FilePathSpec(tmp.file("m2")), false); }),
              NbErrFileCopyFailed);
    EXPECT_FALSE(FilePathSpec(tmp.file("m2")).Exists());
}

TEST(FileTest, RenameStaysInItsFolderAndNeverReplaces) {
    lumora::test::TempFolder tmp;
    mkdir(tmp.file("sub").c_str(), 0755);
    const std::string a = tmp.write("a.zyr", "AAAA");
    const std::string b = tmp.write("b.zyr", "BBBB");
    File f{FilePathSpec(a)};
    EXPECT_EQ(CodeOf([&] { f.Rename(FilePathSpec(tmp.file("sub/a.zyr"))); }), NbErrRenameFailed);
    EXPECT_EQ(CodeOf([&] { f.Rename(FilePathSpec(b)); }), NbErrRenameTargetExists);
    EXPECT_EQ(ReadAll(a), "AAAA");
    EXPECT_EQ(ReadAll(b), "BBBB");
    f.Open(File::ReadBinary);
    EXPECT_EQ(CodeOf([&] { f.Rename(FilePathSpec(tmp.file("c.zyr"))); }), NbErrRenameWhileOpen);
    f.Close();
    f.Rename(FilePathSpec(tmp.file("c.zyr")));
    EXPECT_EQ(f.GetPathSpec()->GetPath(), tmp.file("c.zyr"));
    EXPECT_EQ(ReadAll(tmp.file("c.zyr")), "AAAA");
    EXPECT_FALSE(FilePathSpec(a).Exists());
    // Only the letter case changes.
    f.Rename(FilePathSpec(tmp.file("C.ZYR")));
    EXPECT_EQ(ReadAll(tmp.file("C.ZYR")), "AAAA");
    EXPECT_EQ(CodeOf([&] { File(FilePathSpec(tmp.file("gone"))).Rename(FilePathSpec(tmp.file("g2"))); }),
              NbErrRenameFailed);
}

TEST(FileTest, MoveNeverReplaces) {
    lumora::test::TempFolder tmp;
    mkdir(tmp.file("sub").c_str(), 0755);
    const std::string a = tmp.write("a.zyr", "AAAA");
    const std::string b = tmp.write("sub/b.zyr", "BBBB");
    File f{FilePathSpec(a)};
    EXPECT_EQ(CodeOf([&] { f.Move(FilePathSpec(tmp.file("A.ZYR"))); }), NbErrMoveOntoItself);
    EXPECT_EQ(CodeOf([&] { f.Move(FilePathSpec(b)); }), NbErrMoveTargetExists);
    EXPECT_EQ(ReadAll(b), "BBBB");
    EXPECT_EQ(ReadAll(a), "AAAA");
    f.Open(File::ReadBinary);
    EXPECT_EQ(CodeOf([&] { f.Move(FilePathSpec(tmp.file("sub/c.zyr"))); }), NbErrMoveWhileOpen);
    f.Close();
    f.Move(FilePathSpec(tmp.file("sub/c.zyr")));
    EXPECT_EQ(ReadAll(tmp.file("sub/c.zyr")), "AAAA");
    EXPECT_FALSE(FilePathSpec(a).Exists());
    EXPECT_EQ(CodeOf([&] { File(FilePathSpec(tmp.file("gone"))).Move(FilePathSpec(tmp.file("g2"))); }),
              NbErrMoveFailed);
}

TEST(FileTest, MoveAcrossFileSystemsKeepsTheBytes) {
    // /dev/shm is a file system of its own on most machines.
    lumora::test::TempFolder tmp;
    struct stat a, b;
    if (stat("/dev/shm", &b) != 0 || stat(tmp.path().c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    const lumora::test::TempFolder shm("/dev/shm");
    const std::string other = shm.path().string();
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    const std::string src = tmp.write("big.zyr", bytes);
    chmod(src.c_str(), 0640);
    const std::string taken = other + "/taken.zyr";
    coretest::WriteAll(taken, "keep me");
    File f{FilePathSpec(src)};
    EXPECT_EQ(CodeOf([&] { f.Move(FilePathSpec(taken)); }), NbErrMoveTargetExists);
    EXPECT_EQ(ReadAll(taken), "keep me");
    EXPECT_EQ(ReadAll(src), bytes);
    f.Move(FilePathSpec(other + "/big.zyr"));
    EXPECT_EQ(ReadAll(other + "/big.zyr"), bytes);
    EXPECT_FALSE(FilePathSpec(src).Exists());
    struct stat st;
    ASSERT_EQ(stat((other + "/big.zyr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileTest, InUseOnlyByOtherProcesses) {
    lumora::test::TempFolder tmp;
    const std::string path = tmp.write("held.zyr", "x");
    File f{FilePathSpec(path)};
    EXPECT_FALSE(f.IsInUse());
    // This process's own exclusive open is the program's own use.
    uint32_t error = 0;
    int fd = lumora::FileShare::open(path, lumora::FileShare::Read | lumora::FileShare::Write,
                                     lumora::FileShare::ShareNone, lumora::FileShare::Creation::OpenExisting, error);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(f.IsInUse());
    close(fd);
    EXPECT_FALSE(File(FilePathSpec(tmp.file("missing"))).IsInUse());

    // Another of our processes holding it exclusively: in use, also while
    // this process has the file open as well.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    HoldingChild locker(path, HoldingChild::Locks);
    ASSERT_TRUE(locker.ok());
    EXPECT_TRUE(f.IsInUse());
    close(fd);
    EXPECT_TRUE(f.IsInUse());
    locker.Release();
    EXPECT_FALSE(f.IsInUse());
}

namespace {

// Another program busy with locks of its own, as a machine's other programs
// are: a child process that lets go of and takes again, one after another,
// the locks on files of its own folder until it is stopped. The
// system's table of every lock then spans several pages and changes while
// it is read.
class FileTestLockChurn {
public:
    explicit FileTestLockChurn(const std::string& folder, int files = 150) {
        for (int i = 0; i < files; ++i) {
            const int fd = ::open((folder + "/lock" + std::to_string(i)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return;
            fds_.push_back(fd);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe in a child of a threaded process.
            for (;;)
                for (const int fd : fds_) {
                    struct flock fl {};
                    fl.l_whence = SEEK_SET;
                    fl.l_type = F_UNLCK;
                    ::fcntl(fd, F_OFD_SETLK, &fl);
                    fl.l_type = F_WRLCK;
                    ::fcntl(fd, F_OFD_SETLK, &fl);
                }
        }
    }
    ~FileTestLockChurn() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : fds_) ::close(fd);
    }
    FileTestLockChurn(const FileTestLockChurn&) = delete;
    FileTestLockChurn& operator=(const FileTestLockChurn&) = delete;
    bool ok() const { return pid_ > 0; }

private:
    std::vector<int> fds_;
    pid_t pid_ = -1;
};

} // namespace

// Whether the file is in use is the same answer however busy the machine's
// other programs are with locks of their own: the file held by this process
// alone (exclusively, or through two shared reads) is never another's, and
// a file another of our processes holds (alone, or sharing the reading with
// this one) always is.
TEST(FileTest, InUseStaysTheHoldersWhileOtherProgramsLockAndUnlock) {
    lumora::test::TempFolder tmp;
    std::filesystem::create_directory(tmp / "churn");
    const FileTestLockChurn churn(tmp / "churn");
    ASSERT_TRUE(churn.ok());
    using lumora::FileShare;
    const auto share = [](const std::string& path, uint32_t access, uint32_t others) {
        uint32_t error = 0;
        return FileShare::open(path, access, others, FileShare::Creation::OpenExisting, error);
    };
    const struct {
        const char* held;
        int ours;                  // this process's opens that lock it
        uint32_t access, others;   // how each of them opens it
        HoldingChild::Hold theirs; // another process's, Reads for none
        bool inUse;
    } cases[] = {
        {"exclusively by this process", 1, FileShare::Read | FileShare::Write, FileShare::ShareNone,
         HoldingChild::Reads, false},
        {"by two shared reads of this process", 2, FileShare::Read, FileShare::ShareRead, HoldingChild::Reads, false},
        {"exclusively by another process", 0, 0, 0, HoldingChild::Locks, true},
        {"by shared reads of this process and another", 1, FileShare::Read, FileShare::ShareRead,
         HoldingChild::ReadLocks, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        const std::string path = tmp.write(std::string("held-") + std::to_string(&c - cases) + ".zyr", "x");
        // The other process first: forked after this one's opens, it would
        // share their descriptors and so their locks.
        HoldingChild theirs(path, c.theirs);
        ASSERT_TRUE(theirs.ok());
        std::vector<int> ours;
        for (int i = 0; i < c.ours; ++i) {
            ours.push_back(share(path, c.access, c.others));
            ASSERT_GE(ours.back(), 0);
        }
        const File f{FilePathSpec(path)};
        constexpr int kAsks = 150;
        int wrong = 0;
        for (int ask = 0; ask < kAsks; ++ask) wrong += f.IsInUse() != c.inUse;
        EXPECT_EQ(wrong, 0) << "answers of " << kAsks;
        for (const int fd : ours) close(fd);
    }
}

TEST(FileTest, InUseWhileAnotherProcessWrites) {
    lumora::test::TempFolder tmp;
    const std::string path = tmp.write("copying.zyr", "half");
    File f{FilePathSpec(path)};
    // Another process's writing counts also while this process writes the
    // file itself, or only reads it.
    const int ours = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(ours, 0);
    EXPECT_FALSE(f.IsInUse());
    HoldingChild writer(path);
    ASSERT_TRUE(writer.ok());
    EXPECT_TRUE(f.IsInUse());
    close(ours);
    EXPECT_TRUE(f.IsInUse());
    // Among others: only the written one.
    const std::string other = tmp.write("done.zyr", "whole");
    EXPECT_EQ(File::AreInUse({FilePathSpec(other), FilePathSpec(path), FilePathSpec(tmp.file("missing"))}),
              (std::vector<bool>{false, true, false}));
    writer.Release();
    EXPECT_FALSE(f.IsInUse());
    // A reader is no writer.
    HoldingChild reader(path, HoldingChild::Reads);
    ASSERT_TRUE(reader.ok());
    EXPECT_FALSE(f.IsInUse());
}

TEST(FileTest, IdentityTellsOneFileFromAnotherAndARewrite) {
    lumora::test::TempFolder tmp;
    const std::string path = tmp.write("a.zyr", "raw");
    ASSERT_EQ(link(path.c_str(), tmp.file("linked.zyr").c_str()), 0);
    tmp.write("copy.zyr", "raw");
    const FileIdentity first = FileIdentity::Of(path);
    EXPECT_TRUE(first.exists);
    EXPECT_TRUE(first.SameFile(FileIdentity::Of(tmp.file("linked.zyr"))));
    EXPECT_EQ(first, FileIdentity::Of(tmp.file("linked.zyr")));
    EXPECT_FALSE(first.SameFile(FileIdentity::Of(tmp.file("copy.zyr"))));
    const FileIdentity missing = FileIdentity::Of(tmp.file("missing"));
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(missing.SameFile(FileIdentity::Of(tmp.file("missing"))));

    // Written again in place: still the same file, no longer as it was.
    struct timespec times[2] = {{0, UTIME_OMIT}, {first.modifiedSeconds + 5, 0}};
    coretest::WriteAll(path, "raw!");
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileIdentity rewritten = FileIdentity::Of(path);
    EXPECT_TRUE(rewritten.SameFile(first));
    EXPECT_NE(rewritten, first);
}

// A named pipe where a file is expected (a picture, the strings table, an
// IPTC file, a file dropped to be copied) is refused at once, whatever the
// mode; an ordinary open would wait for good for a program to come to the
// pipe's other end.
TEST(FileTest, APipeIsRefusedWithoutWaitingOnEveryRoad) {
    lumora::test::TempFolder tmp;
    const lumora::test::UnansweredPipe pipe(tmp / "pipe.jpg");
    const FilePathSpec path(pipe.path());
    struct Road {
        const char* name;
        std::function<int()> code; // the error given, 0 when it opened
    };
    const Road roads[] = {
        {"read", [&] { return CodeOf([&] { File(path).Open(File::ReadBinary); }); }},
        {"update", [&] { return CodeOf([&] { File(path).Open(File::ReadUpdateBinary); }); }},
        {"write", [&] { return CodeOf([&] { File(path).Open(File::WriteBinary); }); }},
        {"text table", [&] { return CodeOf([&] { TabDelUniFile(path).Open(File::ReadBinary); }); }},
        {"IPTC read", [&] { return IPTCNAARecord2().ReadFromFile(path) ? 0 : int(NbErrFileOpenFailed); }},
        {"copy", [&] { return CodeOf([&] { File(path).Copy(FilePathSpec(tmp / "copy.jpg"), true); }); }},
        {"IPTC write",
         [&] {
             IPTCNAARecord2 record;
             int caption = 0;
             IPTCNAARecord2::FindDatasetIndex(120, &caption);
             const uint8_t text[] = {'x'};
             EXPECT_TRUE(record.AddDataset(caption, text, 1));
             return record.WriteToFile(path) ? 0 : int(NbErrFileOpenFailed);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        int code = 0;
        EXPECT_TRUE(pipe.ReturnsUnanswered([&] { code = road.code(); })) << "waited for the pipe's other end";
        EXPECT_EQ(code, std::string(road.name) == "copy" ? NbErrFileCopyFailed : NbErrFileOpenFailed);
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "copy.jpg")) << "a refused copy leaves nothing behind";
}

// A named pipe in a folder is another program's, with maybe a writer waiting
// at it for its reader. Asking whether the file is in use, or copying from
// or onto it, never opens it: the writer keeps waiting, and its line reaches
// the reader it waits for.
TEST(FileTest, NoRoadOpensAPipeAWriterWaitsAt) {
    lumora::test::TempFolder tmp;
    const FilePathSpec source(tmp.write("source.bin", "bytes"));
    struct Road {
        const char* name;
        std::function<void(const FilePathSpec&)> look;
    };
    const Road roads[] = {
        {"in use", [](const FilePathSpec& p) { (void)File(p).IsInUse(); }},
        {"uses of several",
         [&](const FilePathSpec& p) {
             (void)File::UsesOf({source, p});
         }},
        {"open", [](const FilePathSpec& p) { (void)CodeOf([&] { File(p).Open(File::ReadBinary); }); }},
        {"copy from", [&](const FilePathSpec& p) { (void)CodeOf([&] { File(p).Copy(tmp / "copy.bin", true); }); }},
        {"copy onto", [&](const FilePathSpec& p) { (void)CodeOf([&] { File(source).Copy(p, false); }); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        lumora::test::WaitingWriter writer(tmp / "sound.wav");
        const FilePathSpec pipe(writer.path());
        const lumora::test::WaitingWriter::Outcome outcome = writer.Look([&] { road.look(pipe); });
        EXPECT_TRUE(outcome.lookReturned) << "waited for the pipe's other end";
        EXPECT_FALSE(outcome.wokenEarlier) << "the look opened the pipe";
        EXPECT_EQ(outcome.writeError, 0) << "the writer's line broke";
        EXPECT_EQ(outcome.read, lumora::test::WaitingWriter::kLine);
    }
}

namespace {

// The code and the system's reason of a failed call ({0, 0} when it went).
std::pair<int, int> FileTestWhy(const std::function<void()>& call) {
    try {
        call();
    } catch (const YlmErrp& e) {
        return {e.GetCode(), e.GetSystemError()};
    } catch (...) {
        return {-1, 0};
    }
    return {0, 0};
}

} // namespace

TEST(FileTest, EveryWriteKeepsTheReasonTheSystemGave) {
    // Real file systems: a full one, a read-only mount and a folder the
    // user may not write. Each road's error keeps the system's errno for the
    // message the user reads, whatever code the road gives.
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    lumora::test::TempFolder tmp;
    const std::string folder = tmp.file("target");
    std::filesystem::create_directory(folder);
    const std::string source = tmp.write("source.zyr", std::string(20000, 's'));
    coretest::WriteAll(folder + "/old.zyr", "old");
    using lumora::test::Scratch;
    const struct {
        Scratch kind;
        int why;
    } kinds[] = {{Scratch::Full, ENOSPC}, {Scratch::ReadOnly, EROFS}, {Scratch::NoPermission, EACCES}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(strerror(k.why));
        const std::string told = lumora::test::InScratch(folder, k.kind, [&]() -> std::string {
            if (k.kind == Scratch::Full) {
                coretest::WriteAll(folder + "/old.zyr", "old");
                if (!lumora::test::FillUp(folder)) return "the file system did not fill";
            }
            const FilePathSpec fresh(folder + "/new.zyr");
            const std::vector<char> bytes(20000, 'x');
            const struct {
                const char* road;
                std::function<void()> call;
                bool fullFails; // a full disk refuses only what needs a block
            } roads[] = {
                {"write",
                 [&] {
                     File f(fresh);
                     f.Open(File::WriteBinary);
                     f.Write(bytes.data(), 1, bytes.size());
                     f.Close();
                 },
                 true},
                {"copy", [&] { File(FilePathSpec(source)).Copy(fresh, true); }, true},
                {"move from another disk", [&] { File(FilePathSpec(source)).Move(fresh); }, true},
                {"rename", [&] { File(FilePathSpec(folder + "/old.zyr")).Rename(FilePathSpec(folder + "/re.zyr")); },
                 false},
                {"delete", [&] { File(FilePathSpec(folder + "/old.zyr")).Delete(); }, false},
            };
            std::string wrong;
            for (const auto& r : roads) {
                if (k.kind == Scratch::Full && !r.fullFails) continue;
                const auto [code, why] = FileTestWhy(r.call);
                if (code == 0 || why != k.why)
                    wrong += std::string(r.road) + ": code " + std::to_string(code) + ", errno " + std::to_string(why) +
                             "; ";
                std::remove(fresh.GetPath().c_str());
            }
            return wrong;
        });
        EXPECT_EQ(told, "");
    }
    EXPECT_EQ(ReadAll(source), std::string(20000, 's'));

    // Not a regular file: the program's own opens answer ENODEV for a pipe.
    const lumora::test::UnansweredPipe pipe(tmp / "pipe.tif");
    std::pair<int, int> opened, copied;
    EXPECT_TRUE(pipe.ReturnsUnanswered([&] {
        opened = FileTestWhy([&] { File(FilePathSpec(pipe.path())).Open(File::WriteBinary); });
        copied = FileTestWhy([&] { File(FilePathSpec(pipe.path())).Copy(FilePathSpec(tmp / "copy.tif"), true); });
    }));
    EXPECT_EQ(opened, std::make_pair(int(NbErrFileOpenFailed), ENODEV));
    EXPECT_EQ(copied, std::make_pair(int(NbErrFileCopyFailed), ENODEV));
}
