#include "FileShare.h"
#include "RegularFile.h"
#include "TempFolder.h"
#include "UnansweredPipe.h"
#include "WaitingWriter.h"
#include "Win32Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace lumora;

namespace {

// Every way of opening a path this library offers, each answering whether it
// got a file.
struct Road {
    const char* name;
    std::function<bool(const std::string&)> opens;
};

bool closeFd(int fd) {
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool closeStream(std::FILE* stream) {
    if (!stream) return false;
    std::fclose(stream);
    return true;
}

bool shareOpen(const std::string& path, uint32_t access, FileShare::Creation creation) {
    uint32_t error = 0;
    const int fd = FileShare::open(path, access, FileShare::ShareRead, creation, error);
    if (fd < 0) {
        EXPECT_EQ(error, win32::ERROR_ACCESS_DENIED) << "a pipe or device is refused as a folder is";
    }
    return closeFd(fd);
}

const Road kRoads[] = {
    {"open read", [](const std::string& p) { return closeFd(RegularFile::open(p, O_RDONLY)); }},
    {"open read-write", [](const std::string& p) { return closeFd(RegularFile::open(p, O_RDWR)); }},
    {"open to write", [](const std::string& p) { return closeFd(RegularFile::open(p, O_WRONLY | O_CREAT | O_TRUNC)); }},
    {"fopen rb", [](const std::string& p) { return closeStream(RegularFile::fopen(p, "rb")); }},
    {"fopen r+b", [](const std::string& p) { return closeStream(RegularFile::fopen(p, "r+b")); }},
    {"fopen wb", [](const std::string& p) { return closeStream(RegularFile::fopen(p, "wb")); }},
    {"fopen a", [](const std::string& p) { return closeStream(RegularFile::fopen(p, "a")); }},
    {"share read",
     [](const std::string& p) { return shareOpen(p, FileShare::Read, FileShare::Creation::OpenExisting); }},
    {"share write",
     [](const std::string& p) { return shareOpen(p, FileShare::Write, FileShare::Creation::OpenAlways); }},
    {"share replace",
     [](const std::string& p) { return shareOpen(p, FileShare::Write, FileShare::Creation::CreateAlways); }},
};

} // namespace

// A named pipe (or a device) is refused at once by every road, and stays what
// it was; a regular file on the same road opens, its descriptor blocking as
// usual.
TEST(RegularFile, EveryOpenRefusesAPipeOrDeviceWithoutWaiting) {
    test::TempFolder dir;
    const test::UnansweredPipe pipe(dir / "pipe.jpg");
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        bool opened = true;
        EXPECT_TRUE(pipe.ReturnsUnanswered([&] { opened = road.opens(pipe.path()); }))
            << "waited for the pipe's other end";
        EXPECT_FALSE(opened);
        EXPECT_TRUE(std::filesystem::is_fifo(pipe.path()));
        EXPECT_FALSE(road.opens("/dev/null"));

        const std::string regular = dir.write("regular.bin", "12345");
        EXPECT_TRUE(road.opens(regular));
    }
    EXPECT_TRUE(RegularFile::IsNotAFile(pipe.path()));
    EXPECT_TRUE(RegularFile::IsNotAFile("/dev/null"));
    EXPECT_TRUE(RegularFile::IsNotAFile(dir.path()));
    EXPECT_FALSE(RegularFile::IsNotAFile(dir / "regular.bin"));
    EXPECT_FALSE(RegularFile::IsNotAFile(dir / "none"));
}

TEST(RegularFile, TheDescriptorBlocksAndACutComesOnlyForARegularFile) {
    test::TempFolder dir;
    const std::string regular = dir.write("a.bin", "12345");
    const int fd = RegularFile::open(regular, O_RDWR | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    EXPECT_EQ(std::filesystem::file_size(regular), 0u);

    errno = 0;
    EXPECT_EQ(RegularFile::open(dir.path().string(), O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    const test::UnansweredPipe pipe(dir / "p");
    EXPECT_EQ(RegularFile::open(pipe.path(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(RegularFile::fopen(regular, "x"), nullptr) << "a mode fopen does not know";
}

// Another program may put a pipe under a name between the look at what the
// name is and the open. Every road catches it at the open: none waits for
// the pipe's other end, and none opens it at all (a writer waiting at it is
// not woken). The name swaps between the pipe and a folder or a regular file
// as fast as the system lets it, while each road opens it again and again.
TEST(RegularFile, APipeSwappedInBetweenTheLookAndTheOpenIsNeverOpened) {
    constexpr int kOpens = 20000;
    for (const bool folder : {true, false}) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(folder ? "folder, " : "file, ") + road.name);
            test::TempFolder dir;
            const std::string name = dir / "name.jpg";
            if (folder)
                std::filesystem::create_directory(name);
            else
                dir.write("name.jpg", "12345");
            test::WaitingWriter writer(dir / "pipe");
            std::atomic<bool> stop{false};
            std::atomic<long> swaps{0};
            std::thread swapper([&] {
                while (!stop.load()) {
                    if (::syscall(SYS_renameat2, AT_FDCWD, name.c_str(), AT_FDCWD, writer.path().c_str(),
                                  RENAME_EXCHANGE) != 0)
                        break;
                    ++swaps;
                }
            });
            const test::WaitingWriter::Outcome outcome = writer.Look([&] {
                for (int i = 0; i < kOpens && !writer.Woken(); ++i) (void)road.opens(name);
                stop = true;
                swapper.join();
                // The pipe goes back to its own name for the answer.
                if (swaps.load() % 2 != 0)
                    ::syscall(SYS_renameat2, AT_FDCWD, name.c_str(), AT_FDCWD, writer.path().c_str(), RENAME_EXCHANGE);
            });
            if (swaps.load() == 0) GTEST_SKIP() << "the file system cannot exchange two names";
            EXPECT_TRUE(outcome.lookReturned) << "an open waited for the pipe's other end";
            EXPECT_FALSE(outcome.wokenEarlier) << "an open opened the pipe";
            EXPECT_EQ(outcome.read, test::WaitingWriter::kLine);
        }
    }
}
