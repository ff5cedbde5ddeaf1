/*
 * Runs a file wrapper and its path, delete, copy and time helpers against real files in temporary
 * folders, then checks both the answer and what is left on disk. Failures come back as numbers
 * that match the Win32 error codes, such as 2 for a missing file, 3 for a missing folder and 80
 * for a file that exists; 0 is success. One object is opened and closed several times within a
 * test, so nothing of an earlier open may linger in it. The debug sink and the copy retry count
 * live outside the file objects, so a test installs or clears them before relying on them.
 */
#include "SdkDebugOutput.h"
#include "SdkFile.h"
#include "TempFolder.h"
#include "VqStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using lumora::test::TempFolder;

namespace {

// Catches the debugger lines for one test.
struct DebugLines {
    std::vector<std::string> lines;
    SdkDebugSink old;
    DebugLines() {
        // The sink is registered with this object's address as its context, so the object must
        // stay where it is until the destructor has put the former sink back.
        old = SdkSetDebugSink([](const char* t, void* c) { static_cast<DebugLines*>(c)->lines.push_back(t); }, this);
    }
    ~DebugLines() { SdkSetDebugSink(old, nullptr); }
};

// Reads in binary, so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The order matters: each step works on what the step before left in old.bin, and the debugger
// lines add up over the whole test.
TEST(SdkFile, OpenModesAndTheirErrors) {
    TempFolder dir;
    const std::string existing = dir.write("old.bin", "0123456789");
    DebugLines debug;
    SdkFile f;

    EXPECT_EQ(f.Open(existing.c_str(), SdkFile::kCreateNew), 80u);
    EXPECT_EQ(f.handle(), -1);
    ASSERT_EQ(debug.lines.size(), 1u);
    EXPECT_EQ(debug.lines[0], "File open failed with error 80\n");

    // A missing file in an existing folder is told apart from a missing folder, and the second
    // answer is the same for reading and for creating. Opening a folder as a file gives a third
    // code.
    EXPECT_EQ(f.Open(dir.file("missing.bin").c_str(), SdkFile::kRead), 2u);
    EXPECT_EQ(f.Open(dir.file("nodir/x.bin").c_str(), SdkFile::kRead), 3u);
    EXPECT_EQ(f.Open(dir.file("nodir/x.bin").c_str(), SdkFile::kCreateAlways), 3u);
    EXPECT_EQ(f.Open(dir.path().c_str(), SdkFile::kRead), 5u);
    // One line for each of the five failed opens: 80, 2, 3, 3 and 5.
    EXPECT_EQ(debug.lines.size(), 5u);

    // Mode 2 keeps the content and writes from the start.
    ASSERT_EQ(f.Open(existing.c_str(), SdkFile::kOpenAlways), 0u);
    // Two bytes go over the first two of ten, so the other eight must survive.
    EXPECT_EQ(f.Write("ab", 2), 0u);
    f.Close();
    EXPECT_EQ(readAll(existing), "ab23456789");
    // Any other mode replaces the file.
    ASSERT_EQ(f.Open(existing.c_str(), 7), 0u);
    EXPECT_EQ(f.Write("Z", 1), 0u);
    f.Close();
    EXPECT_EQ(readAll(existing), "Z");
    // Mode 1 makes a new file.
    ASSERT_EQ(f.Open(dir.file("new.bin").c_str(), SdkFile::kCreateNew), 0u);
    f.Close();
    EXPECT_TRUE(std::filesystem::exists(dir.file("new.bin")));

    // Create: overwrite flag or not.
    EXPECT_EQ(f.Create(existing.c_str(), 0), 80u);
    EXPECT_EQ(f.Create(existing.c_str(), 1), 0u);
    f.Close();
    EXPECT_EQ(readAll(existing), "");
    EXPECT_EQ(debug.lines.size(), 5u) << "Create sends no debugger line";
}

TEST(SdkFile, WritingCountsAndSeekingSetsThePosition) {
    TempFolder dir;
    SdkFile f;
    ASSERT_EQ(f.Open(dir.file("w.bin").c_str(), SdkFile::kCreateNew), 0u);
    char data[100];
    for (int i = 0; i < 100; ++i) data[i] = char(i);
    EXPECT_EQ(f.Write(data, 100), 0u);
    EXPECT_EQ(f.position(), 100u);
    // The second argument picks the origin: 0 is the start, 1 the current position, 2 the end. So
    // 10, then 10 + 5 = 15, then 100 - 4 = 96.
    EXPECT_EQ(f.Seek(10, 0), 0u);
    EXPECT_EQ(f.position(), 10u);
    EXPECT_EQ(f.Seek(5, 1), 0u);
    EXPECT_EQ(f.position(), 15u);
    EXPECT_EQ(f.Seek(-4, 2), 0u);
    EXPECT_EQ(f.position(), 96u);
    // 96 - 200 lies before the start of the file. The seek fails and the position reads as all
    // ones, but the object still answers its size and can be flushed and closed.
    EXPECT_EQ(f.Seek(-200, 1), 131u);
    EXPECT_EQ(f.position(), 0xFFFFFFFFu);
    uint32_t size = 0;
    EXPECT_EQ(f.GetSize(&size), 0u);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(f.Flush(), 0u);
    EXPECT_EQ(f.Close(), 0u);
    EXPECT_EQ(f.position(), 0u);
    EXPECT_EQ(f.handle(), -1);
    EXPECT_EQ(f.Close(), 0u) << "closing twice is harmless";

    // Reading a write-only file, or a closed one, is an error, not success.
    char buf[4];
    EXPECT_NE(f.Read(buf, 4), 0u);
}

TEST(SdkFile, ShortReadsAreReported) {
    TempFolder dir;
    const std::string p = dir.write("s.bin", "abcdef");
    SdkFile f;
    ASSERT_EQ(f.Open(p.c_str(), SdkFile::kRead), 0u);
    char buf[10];
    // A visible filler, so that bytes cleared by the short read below can be told from bytes it
    // never touched.
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Four of six bytes are used up, so a request for ten finds two. The call fails, yet it
    // delivers those two and zeroes the other eight, over both the old "cd" and the filler.
    EXPECT_EQ(f.Read(buf, 10), 38u) << "only two bytes were left";
    EXPECT_EQ(std::string(buf, 2), "ef");
    for (int i = 2; i < 10; ++i) EXPECT_EQ(buf[i], 0) << "the rest is cleared, not stale";

    ASSERT_EQ(f.Seek(0, 0), 0u);
    uint32_t got = 99;
    // The same shortage is no error here: the count tells how much arrived. It starts at 99 to
    // prove that it is set.
    EXPECT_EQ(f.ReadAvailable(buf, 10, &got), 0u);
    EXPECT_EQ(got, 6u);
    // Asking for nothing succeeds even at the end of the file.
    EXPECT_EQ(f.Read(buf, 0), 0u);
    f.Close();
}

TEST(SdkFile, SharingAndCopies) {
    TempFolder dir;
    const std::string p = dir.write("shared.bin", "data");
    SdkFile reader;
    ASSERT_EQ(reader.Open(p.c_str(), SdkFile::kRead), 0u);
    SdkFile writer;
    // A writer needs the file to itself, even against another object in the same process.
    EXPECT_EQ(writer.Open(p.c_str(), SdkFile::kOpenAlways), 32u);
    SdkFile other;
    EXPECT_EQ(other.Open(p.c_str(), SdkFile::kRead), 0u) << "readers share";

    // A copy has its own descriptor: closing one leaves the other usable.
    SdkFile copy(reader);
    EXPECT_NE(copy.handle(), reader.handle());
    EXPECT_EQ(copy.position(), 0u);
    reader.Close();
    char buf[4];
    EXPECT_EQ(copy.Read(buf, 4), 0u);
    EXPECT_EQ(std::string(buf, 4), "data");
    copy.Close();
    other.Close();
    // The writer gets in only after the reader, its copy and the other reader have all closed; the
    // copy counts as a reader of its own.
    EXPECT_EQ(writer.Open(p.c_str(), SdkFile::kOpenAlways), 0u) << "all readers gone";
    // Opening again on an open object lets go of the first file.
    EXPECT_EQ(writer.Open(dir.file("second.bin").c_str(), SdkFile::kCreateNew), 0u);
    // This open shows that the writer has let go of the first file.
    EXPECT_EQ(reader.Open(p.c_str(), SdkFile::kRead), 0u);
}

TEST(SdkFile, PathHelpers) {
    SdkFile folder("/a");
    // A folder gets a closing slash unless it has one. An empty path stays empty, since a slash
    // would turn it into the root.
    EXPECT_STREQ(folder.path(), "/a/");
    SdkFile same("/a/");
    EXPECT_STREQ(same.path(), "/a/");
    SdkFile empty("");
    EXPECT_STREQ(empty.path(), "");

    char out[SdkFile::kPathSize];
    SdkFile j;
    j.SetFolderPath("/a");
    EXPECT_EQ(j.JoinPath(out, "x"), 0u);
    EXPECT_STREQ(out, "/a/x");
    j.SetFolderPath("/a/");
    EXPECT_EQ(j.JoinPath(out, "x"), 0u);
    EXPECT_STREQ(out, "/a/x");
    const std::string longName(300, 'n');
    // A result that does not fit is refused and the output emptied, so the "/a/x" of the call
    // before cannot be mistaken for an answer.
    EXPECT_EQ(j.JoinPath(out, longName.c_str()), 206u);
    EXPECT_STREQ(out, "");

    char path[SdkFile::kPathSize] = "/a/b.TIF";
    // With an extension given, the match ignores case and needs the dot, and the path is left
    // whole. With a null extension any name is taken and cut off the path, slash included, so that
    // call has to come after the checks on the full path.
    std::unique_ptr<char[]> name = SdkFile::ExtractFileName(path, "tif");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name.get(), "b.TIF");
    EXPECT_STREQ(path, "/a/b.TIF");
    char noDot[SdkFile::kPathSize] = "/a/tif";
    EXPECT_EQ(SdkFile::ExtractFileName(noDot, "tif"), nullptr);
    char leadingDot[SdkFile::kPathSize] = "/a/.tif";
    EXPECT_EQ(SdkFile::ExtractFileName(leadingDot, "tif"), nullptr) << "the name must not start with it";
    name = SdkFile::ExtractFileName(path, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name.get(), "b.TIF");
    EXPECT_STREQ(path, "/a");
    char bare[8] = "b.TIF";
    name = SdkFile::ExtractFileName(bare, nullptr);
    EXPECT_STREQ(name.get(), "b.TIF");
    EXPECT_STREQ(bare, "");

    EXPECT_EQ(SdkFile::NameIfExtension("/a/b.ZYR", "zyr", nullptr), VQ_ERR_BAD_HANDLE);
    // A name that does not match is still a success: the caller learns it from the empty output,
    // not from the status. Only the last extension counts, so "b.ZYR.wav" is no match.
    EXPECT_EQ(SdkFile::NameIfExtension("/a/b.ZYR", "zyr", out), 0u);
    EXPECT_STREQ(out, "b.ZYR");
    EXPECT_EQ(SdkFile::NameIfExtension("/a/b.ZYR.wav", "zyr", out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(SdkFile::NameIfExtension("/a/zyr", "zyr", out), 0u);
    EXPECT_STREQ(out, "");

    char strip1[SdkFile::kPathSize] = "/a.b/c";
    // "/a.b/c" loses its last part, while "/a/b/c", which has no dot, stays as it is.
    SdkStripFileName(strip1);
    EXPECT_STREQ(strip1, "/a.b");
    char strip2[SdkFile::kPathSize] = "/a/b/c";
    SdkStripFileName(strip2);
    EXPECT_STREQ(strip2, "/a/b/c");
}

TEST(SdkFile, DirectoriesAndDeletion) {
    TempFolder dir;
    uint32_t isDir = 7;
    EXPECT_EQ(SdkIsDirectory(dir.path().c_str(), &isDir), 0u);
    EXPECT_EQ(isDir, 1u);
    const std::string p = dir.write("f.bin", "x");
    EXPECT_EQ(SdkIsDirectory(p.c_str(), &isDir), 0u);
    EXPECT_EQ(isDir, 0u);
    // The flag is written on failure too: a missing path answers 2 and clears it.
    EXPECT_EQ(SdkIsDirectory(dir.file("none").c_str(), &isDir), 2u);
    EXPECT_EQ(isDir, 0u);

    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(SdkFile::DeleteFile(folder.c_str(), "f.bin"), 0u);
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_EQ(SdkFile::DeleteFile(folder.c_str(), "f.bin"), 2u);
    EXPECT_EQ(SdkFile::DeleteFile((folder + "nodir/").c_str(), "f.bin"), 3u);
}

TEST(SdkFile, CopyWithRetryCountsItsRetries) {
    TempFolder dir;
    const std::string src = dir.write("src.bin", "payload");
    // Taking the count also resets it, so this call drops whatever earlier copies left behind.
    SdkTakeCopyRetryCount();

    EXPECT_EQ(SdkFile::CopyFileWithRetry(src.c_str(), dir.file("nodir/dst.bin").c_str()), 3u);
    // The missing target folder is tried again 21 times before its error is returned. An existing
    // target or a missing source fails at once, as the zero at the end shows.
    EXPECT_EQ(SdkTakeCopyRetryCount(), 21u);
    EXPECT_EQ(SdkTakeCopyRetryCount(), 0u);

    EXPECT_EQ(SdkFile::CopyFileWithRetry(src.c_str(), dir.file("dst.bin").c_str()), 0u);
    EXPECT_EQ(readAll(dir.file("dst.bin")), "payload");
    EXPECT_EQ(SdkFile::CopyFileWithRetry(src.c_str(), dir.file("dst.bin").c_str()), 80u);
    EXPECT_EQ(SdkFile::CopyFileWithRetry(dir.file("none").c_str(), dir.file("d2.bin").c_str()), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("d2.bin")));
    EXPECT_EQ(SdkTakeCopyRetryCount(), 0u);
}

TEST(SdkFile, TimesAndStamps) {
    TempFolder dir;
    SdkFile f;
    ASSERT_EQ(f.Open(dir.file("t.bin").c_str(), SdkFile::kCreateNew), 0u);
    // DOS packing: years since 1980 from bit 9, the month from bit 5, then the day, here 10752 +
    // 96 + 1 = 10849. The time holds seconds in steps of two, so only an even second survives the
    // round trip.
    const uint16_t date = uint16_t((2001 - 1980) * 512 + 3 * 32 + 1);
    const uint16_t time = uint16_t(12 * 2048 + 30 * 32 + 10 / 2);
    EXPECT_EQ(f.SetTimes(date, time), 0u);
    // The refused stamp must leave the first one in place, which the stat after closing confirms.
    EXPECT_EQ(f.SetTimes(0, 0), 87u) << "day 0 is no date";
    f.Close();
    struct stat st;
    ASSERT_EQ(stat(dir.file("t.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 983449810); // 2001-03-01 12:30:10 UTC

    uint16_t d = 1, t = 1;
    timespec ts{};
    ts.tv_sec = 983449810;
    // Counts steps of 100 ns since 1601: (983449810 + 11644473600) * 10000000. It needs 64 bits
    // and is handed on as a low and a high half.
    const uint64_t ft = SdkFile::FileTimeFromTimespec(ts);
    SdkFile::FileTimeToDos(uint32_t(ft), uint32_t(ft >> 32), &d, &t);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
    SdkFile::FileTimeToDos(0, 0, &d, &t); // 1601: no DOS stamp
    EXPECT_EQ(d, 0);
    EXPECT_EQ(t, 0);

    // Copied files carry the unified stamp of the source as their write time.
    const std::string src = dir.file("t.bin");
    EXPECT_EQ(SdkFile::CopyFileWithRetry(src.c_str(), dir.file("c.bin").c_str()), 0u);
    ASSERT_EQ(stat(dir.file("c.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 983449810);
}
