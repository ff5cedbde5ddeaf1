// Deleted files go to the desktop's wastebasket with a note of where they
// came from, in a data home of the test's own; a file that cannot go stays
// and is named, and the others still go.
#include "GioTrash.h"
#include "ScratchMount.h"
#include "TempFolder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string TrashTestRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GioTrash, FilesGoToTheWastebasketAndAMissingOneIsNamed) {
    lumora::test::TempFolder home, folder;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // GLib reads the data home once per process.
    if (fs::path(g_get_user_data_dir()) != home.path()) GTEST_SKIP() << "the data home was read before this test";
    const std::string image = folder.write("IMG_0001.ZYR", "raw bytes");
    const std::string sound = folder.write("IMG_0001.WAV", "RIFF");
    const std::string missing = folder.file("IMG_0002.ZYR");

    const auto failed = GioTrash().MoveToTrash({image, missing, sound});

    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, missing);
    EXPECT_FALSE(failed[0].reason.empty());
    EXPECT_FALSE(fs::exists(image));
    EXPECT_FALSE(fs::exists(sound));
    const fs::path trash = home.path() / "Trash";
    EXPECT_EQ(TrashTestRead(trash / "files" / "IMG_0001.ZYR"), "raw bytes");
    EXPECT_TRUE(fs::exists(trash / "files" / "IMG_0001.WAV"));
    EXPECT_NE(TrashTestRead(trash / "info" / "IMG_0001.ZYR.trashinfo").find("Path=" + image), std::string::npos);
    EXPECT_TRUE(GioTrash().MoveToTrash({}).empty());
}

// A file in a folder on a read-only disk cannot leave it: the reason named
// is the folder's, not the desktop's last fallback, and the file stays.
TEST(GioTrash, AFileOfAReadOnlyFolderIsNamedWithTheFoldersReason) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    // Nothing reaches a wastebasket here, whichever data home GLib read.
    lumora::test::TempFolder home, folder;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const std::string image = folder.write("IMG_0001.ZYR", "raw bytes");
    const std::string told = lumora::test::InScratch(folder.path().string(), lumora::test::Scratch::ReadOnly, [&] {
        const auto failed = GioTrash().MoveToTrash({image});
        if (failed.size() != 1) return std::string("not refused");
        return failed[0].reason == "The disk or folder is read-only" ? std::string() : "named: " + failed[0].reason;
    });
    EXPECT_EQ(told, "");
    EXPECT_EQ(TrashTestRead(image), "raw bytes");
}

// A disk that answers no more writes (full, or with input/output errors):
// the desktop says only that it could not make its wastebasket there; the
// reason named is the disk's, and the file stays.
TEST(GioTrash, AFileOnAFailingDiskIsNamedWithTheDisksReason) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    using lumora::test::Scratch;
    const struct {
        Scratch kind;
        const char* reason;
    } disks[] = {
        {Scratch::Attributes, "The disk is full"},
        {Scratch::InputOutputError, "The disk reported an input/output error"},
    };
    for (const auto& d : disks) {
        SCOPED_TRACE(d.reason);
        lumora::test::TempFolder home, disk;
        ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        const std::string image = (disk.path() / "IMG_0001.ZYR").string();
        if (d.kind == Scratch::InputOutputError) std::ofstream(image) << "raw bytes";
        const std::string told = lumora::test::InScratch(
            disk.path().string(), d.kind,
            [&] {
                if (d.kind == Scratch::Attributes) {
                    std::ofstream(image) << "raw bytes";
                    if (!lumora::test::FillUp(disk.path().string())) return std::string("the disk did not fill");
                }
                const auto failed = GioTrash().MoveToTrash({image});
                if (failed.size() != 1) return std::string("not refused");
                if (TrashTestRead(image) != "raw bytes") return std::string("the file changed");
                return failed[0].reason == d.reason ? std::string() : "named: " + failed[0].reason;
            },
            8u << 20);
        if (told == lumora::test::kScratchNotMade) {
            std::printf("no such disk here: %s not tried\n", d.reason);
            continue;
        }
        EXPECT_EQ(told, "");
    }
}

} // namespace
