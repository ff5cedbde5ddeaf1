// Save Balance File over a test image that says why it cannot, or writes:
// the message of each reason, names of 8 and 9 characters, Cancel, a
// failing write, and the folder the save dialog opens in.
#include "FakeImage.h"
#include "FakeSheetSeams.h"
#include "HeldShare.h"
#include "NbErrorCodes.h"
#include "TempFolder.h"
#include "WhiteBalanceFileCommand.h"
#include "WindowThreadDoor.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Runs the save command with an image that refuses or fails on demand and a dialog that answers
// from a script. The command asks the image first, then the dialog for a path, checks the length
// of the name and only then has the image write. Each stage can end the run, so the tests compare
// the recorded questions, written paths and message boxes to see how far it came. The folder the
// dialog starts in is tested directly through InitialFolder and once more through a whole run on a
// share.
class BalanceFileImage : public coretest::FakeImage {
public:
    BalanceFileImage() : FakeImage("/card/DCIM/A.ZYR") {}
    // A negative refusal means the save is allowed; 0 and up is handed out as the reason for
    // refusing.
    bool CanWhiteBalanceFileBeSaved(int* reason) override {
        *reason = refusal;
        return refusal < 0;
    }
    // Throws before recording the path, so a failed write leaves the written list empty. EROFS is
    // what becomes the "read-only" second line of the message.
    void WriteWhiteBalanceFile(const NimbalCore::FilePathSpec& path) override {
        // As the kinds fail: the system's reason kept with the error.
        if (failWrite)
            YLM_THROW_ERRNO("BalanceFileImage::WriteWhiteBalanceFile", NimbalCore::NbErrWhiteBalanceFileFailed, EROFS);
        written.push_back(path.GetPath());
    }
    int refusal = -1;
    bool failWrite = false;
    std::vector<std::string> written;
};

class ScriptedBalanceDialog : public WhiteBalanceFileCommand::SaveDialog {
public:
    // Records the question as "filter @ folder : name" before answering. An unset answer stands
    // for Cancel.
    std::optional<std::string> AskPath(const std::string& filter, const std::string& folder,
                                       const std::string& fileName) override {
        asks.push_back(filter + " @ " + folder + " : " + fileName);
        return answer;
    }
    std::optional<std::string> answer;
    std::vector<std::string> asks;
};

// Reason 7 gets the general text, which is also the first line of the message for a failed write.
TEST(WhiteBalanceFile, EachReasonHasItsMessageAndNoDialog) {
    struct Row {
        int reason;
        std::string message;
    } rows[] = {
        {0, "Cannot save the white balance for images from this camera model."},
        {1, "Cannot save the white balance for images from camera firmware older than version 3.0."},
        {2, "Cannot save the white balance because the image is in JPEG format."},
        {3, "Cannot save the white balance because the image is in a finished file."},
        {4, "This image must be click-balanced before the white balance can be saved."},
        {5, "This image must be click balanced or the lighting set to \"At Capture\" before the white balance can "
            "be saved."},
        {6, "Cannot save the white balance because the image is monochrome."},
        {7, "Unable to Save White Balance File."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        sheettest::SheetBoxes boxes;
        BalanceFileImage image;
        image.refusal = row.reason;
        ScriptedBalanceDialog dialog;
        WhiteBalanceFileCommand::Run(&image, "/", true, dialog);
        // Compares the whole list, so a second box would fail the test too.
        EXPECT_EQ(boxes.texts, std::vector<std::string>{row.message});
        EXPECT_TRUE(dialog.asks.empty());
        EXPECT_TRUE(image.written.empty());
    }
}

// The extension does not count: "ABCDEFGH.wb" has 8 characters before the dot and is written,
// "ABCDEFGHI.wb" has 9 and is refused. Cancel leaves neither a file nor a message.
TEST(WhiteBalanceFile, NamesOfEightCharactersAreWrittenLongerOnesRefusedOnce) {
    struct Row {
        std::optional<std::string> chosen;
        bool failWrite;
        std::vector<std::string> written;
        std::vector<std::string> messages;
    } rows[] = {
        {"/card/ABCDEFGH.wb", false, {"/card/ABCDEFGH.wb"}, {}},
        {"/card/ABCDEFGHI.wb",
         false,
         {},
         {"The file name \"ABCDEFGHI\" exceeds 8 characters in length.\nCustom White Balance file names must be "
          "of the form \"Name.wb\", where \"Name\" is 8 characters or less."}},
        {std::nullopt, false, {}, {}},
        {"/card/A.wb", true, {}, {"Unable to Save White Balance File.\nThe disk or folder is read-only."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen.value_or("cancel"));
        sheettest::SheetBoxes boxes;
        BalanceFileImage image;
        image.failWrite = row.failWrite;
        ScriptedBalanceDialog dialog;
        dialog.answer = row.chosen;
        WhiteBalanceFileCommand::Run(&image, "/", false, dialog);
        // One entry for each row shows that a refused name does not bring the dialog back. The
        // folder is the "/" given to Run, not the one in the image's path.
        EXPECT_EQ(dialog.asks,
                  std::vector<std::string>{"Zyn White Balance (*.wb)|*.wb|All files (*.*)|| @ / : untitled.wb"});
        EXPECT_EQ(image.written, row.written);
        EXPECT_EQ(boxes.texts, row.messages);
    }
}

// The mount point of the temporary folder differs between machines, so the result is checked by
// its device numbers and not against a fixed path.
TEST(WhiteBalanceFile, TheDialogOpensAtTheMountPointOfTheDocumentsFileSystem) {
    lumora::test::TempFolder temp;
    const std::string folder = temp.file("DCIM");
    std::filesystem::create_directories(folder + "/100ZYN");
    const std::string deep = folder + "/100ZYN";
    const std::string mount = WhiteBalanceFileCommand::InitialFolder(deep);
    // An ancestor on the same device whose parent is on another (or the root).
    ASSERT_EQ(deep.rfind(mount, 0), 0u) << mount;
    struct stat here {
    }, top{}, above{};
    ASSERT_EQ(::stat(deep.c_str(), &here), 0);
    ASSERT_EQ(::stat(mount.c_str(), &top), 0);
    EXPECT_EQ(here.st_dev, top.st_dev);
    const std::string parent = std::filesystem::path(mount).parent_path().string();
    // The root is its own parent, so the device comparison would find two equal numbers there.
    if (mount != "/") {
        ASSERT_EQ(::stat(parent.c_str(), &above), 0);
        EXPECT_NE(above.st_dev, top.st_dev);
    }
    // A file's own file system too; a path that cannot be read stays as it is.
    EXPECT_EQ(WhiteBalanceFileCommand::InitialFolder(temp.write("DCIM/A.ZYR", "raw")), mount);
    // Nothing on this path exists, so there is no device to compare and no climb to a parent.
    EXPECT_EQ(WhiteBalanceFileCommand::InitialFolder("/no/such/card/DCIM"), "/no/such/card/DCIM");
    EXPECT_EQ(WhiteBalanceFileCommand::InitialFolder("/"), "/");
}

// A card or a folder on a share that may stop answering: the dialog's start
// is weighed, and the file written, off the window's thread (the share
// refuses and tells every call of the test's main thread, the window's
// here), and the file is there.
TEST(WhiteBalanceFile, OnAShareTheWindowsThreadAsksNothingOfIt) {
    lumora::test::HeldShare share;
    // Mount gives an empty string on success, otherwise the reason, with which the test is skipped
    // and not failed.
    if (const std::string why = share.Mount(true); !why.empty()) GTEST_SKIP() << why;
    // Made through the backing path, so that the test's own preparation is not a call on the
    // share.
    std::filesystem::create_directories(share.Backing("DCIM"));
    // Writes a real file, unlike its base, which only records the path.
    struct WritingImage : BalanceFileImage {
        void WriteWhiteBalanceFile(const NimbalCore::FilePathSpec& path) override {
            std::ofstream out(path.GetPath(), std::ios::binary);
            out << "balance";
            // Flushed by hand because the stream's destructor would swallow a write error.
            if (!out.flush())
                YLM_THROW_ERRNO("WritingImage::WriteWhiteBalanceFile", NimbalCore::NbErrWhiteBalanceFileFailed, errno);
        }
    } image;
    sheettest::SheetBoxes boxes;
    ScriptedBalanceDialog dialog;
    // Six characters before the dot, so the name passes the length check and the run reaches the
    // write.
    dialog.answer = share.Shared("STUDIO.WB");
    {
        // The door covers only the run and is gone before the results are looked at.
        const apptest::WindowThreadDoor door;
        WhiteBalanceFileCommand::Run(&image, share.Shared("DCIM"), true, dialog);
    }
    EXPECT_EQ(share.MainThreadCalls(), "");
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    ASSERT_EQ(dialog.asks.size(), 1u);
    // Run was given the DCIM folder, but the dialog starts at the top of the share, its mount
    // point.
    EXPECT_NE(dialog.asks[0].find(" @ " + share.Shared() + " : "), std::string::npos) << dialog.asks[0];
    // Read from the backing side, which shows that the bytes went through the share to the folder
    // behind it.
    std::ifstream written(share.Backing("STUDIO.WB"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "balance");
}

} // namespace
