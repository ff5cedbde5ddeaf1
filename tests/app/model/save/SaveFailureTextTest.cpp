// The one account of a failed write that every road shows: the road's own
// words as they stand, and under them the cause the system gave, one text
// for each reason a user can act on.
#include "SaveFailureText.h"

#include "LocalizedText.h"
#include "NbErrorCodes.h"
#include "StringIds.h"
#include "YlmErrp.h"
#include "ScratchMount.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// The error is really thrown and caught, so the pointer holds a live YlmErrp just as a save's own
// catch block would pass it on. A systemError of 0 stands for a failure the system gave no reason
// for. The room is in bytes, and 0 leaves the full-disk text without a figure.
std::exception_ptr CoreFailure(int code, int systemError = 0, uint64_t room = 0) {
    try {
        auto* error = new YlmError("SaveFailureTextTest", code, __FILE__, __LINE__, systemError);
        error->SetRoomNeeded(room);
        throw YlmErrp(error);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(SaveFailureText, EachReasonTheSystemGivesHasItsLine) {
    // The lines carry no full stop. Whoever puts them into a message adds it, or passes an ending
    // that brings its own, so a stop added here would show up twice there.
    const struct {
        int why;
        const char* line;
    } cases[] = {
        {ENOSPC, "The disk is full"},
        {EDQUOT, "Your disk quota on this file system is used up"},
        {EROFS, "The disk or folder is read-only"},
        {EACCES, "You have no permission to change files there"},
        // A file that may not be changed whoever asks (immutable,
        // append-only): not a permission the user could be given, so the
        // system's own words.
        {EPERM, "Operation not permitted"},
        {ENODEV, "It is not a regular file (a folder, pipe or device has that name)"},
        {EISDIR, "It is not a regular file (a folder, pipe or device has that name)"},
        {EFBIG, "The file would be larger than the file-size limit Lumora runs under or the file system allows"},
        {EIO, "The disk reported an input/output error"},
        {ETXTBSY, "Another program is using the file"},
        {EBUSY, "Another program is using the file"},
        // Reasons the user can do nothing with say nothing more.
        {0, ""},
        {EINVAL, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteFailureCause(c.why), c.line) << c.why;
    // Room in bytes is shown in units of 1 << 20 and rounded up, so the user is never told too
    // little: one byte already reads as 1 MB, and one byte past 40 MB reads as 41.
    EXPECT_EQ(WriteFailureCause(ENOSPC, 1),
              "The disk has not enough free space: saving this file needs 1 MB free beside it");
    EXPECT_EQ(WriteFailureCause(ENOSPC, (uint64_t(40) << 20) + 1),
              "The disk has not enough free space: saving this file needs 41 MB free beside it");
}

TEST(SaveFailureText, TheSaveKeepsItsWordsAndAddsTheCause) {
    // The path has quotation marks of its own, and the expected text holds them unescaped inside
    // the quotes the message puts round the path.
    const std::string path = "/photos/2026 \"Harbour\"/A.ZYR";
    const std::string unable = "Unable to save \"" + path + "\"";
    const std::string again = LoadTranslatedString(IDS_CONTINUE_SAVING);
    // Two core codes explain themselves on the same line after a colon, without any system error.
    // The others put the system's cause on a second line, and where there is none the first line
    // stands alone without a stop. The row with 3 << 20 also shows that an exact multiple is not
    // rounded up: it stays 3 MB. The last two rows are not core errors at all and must still give
    // a text instead of throwing.
    const struct {
        const char* name;
        std::exception_ptr failure;
        std::string text;
    } cases[] = {
        {"replaced by another program", CoreFailure(NimbalCore::NbErrFileChangedOutside),
         unable + ": another program changed the file after Lumora read it, and nothing was written into it"},
        {"no place in the file", CoreFailure(NimbalCore::NbErrNoPlaceInFile),
         unable + ": the file has no place for a tag, IPTC record or setting that was changed, and nothing was "
                  "written into it"},
        {"no room for the copy a save makes", CoreFailure(NimbalCore::NbErrMetadataWriteFailed, ENOSPC, 3 << 20),
         unable + "\nThe disk has not enough free space: saving this file needs 3 MB free beside it."},
        {"a full disk", CoreFailure(NimbalCore::NbErrFileWriteFailed, ENOSPC), unable + "\nThe disk is full."},
        {"a read-only disk", CoreFailure(NimbalCore::NbErrImageReadOnly, EROFS),
         unable + "\nThe disk or folder is read-only."},
        {"past the file-size limit, the system's word", CoreFailure(NimbalCore::NbErrMetadataWriteFailed, EFBIG),
         unable + "\nThe file would be larger than the file-size limit Lumora runs under or the file system allows."},
        {"past the file-size limit, the core's word", CoreFailure(NimbalCore::NbErrFileTooLarge),
         unable + "\nThe file would be larger than the file-size limit Lumora runs under or the file system allows."},
        {"a failure without a reason", CoreFailure(NimbalCore::NbErrCameraSettingRefused), unable},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), unable},
        {"an exception of no class", std::make_exception_ptr(7), unable},
    };
    for (const auto& c : cases) EXPECT_EQ(SaveFailureText(c.failure, path), c.text) << c.name;
    // The question's own ending closes the cause line.
    EXPECT_EQ(SaveFailureText(CoreFailure(NimbalCore::NbErrFileWriteFailed, EDQUOT), path, again),
              unable + "\nYour disk quota on this file system is used up" + again);
    // Without a cause the ending follows the first line directly, with no empty line where the
    // cause would have stood.
    EXPECT_EQ(SaveFailureText(CoreFailure(NimbalCore::NbErrCameraSettingRefused), path, again), unable + again);
}

// A road whose words guess at the cause (a file in use, files already
// there) keeps the guess only while the system said nothing; a cause it said
// takes the guess's place.
TEST(SaveFailureText, ACopyKeepsItsOwnWordsAndTheCauseTakesTheGuessesPlace) {
    // The whole text with its guess. In the first check below, ". It may be in use" goes and the
    // cause comes on a line of its own.
    const std::string inUse = "Unable to save A.ZYR to TIFF file /out/A.tif. It may be in use";
    EXPECT_EQ(ExportFailureText(CoreFailure(NimbalCore::NbErrFileOpenFailed, ENODEV), IDS_SEND_TO_SAVE_FAILED, "A.ZYR",
                                "/out/A.tif"),
              "Unable to save A.ZYR to TIFF file /out/A.tif\nIt is not a regular file (a folder, pipe or device has "
              "that name).");
    // The ending starts with the full stop that closes the cause, then puts the question on a
    // third line.
    EXPECT_EQ(ExportFailureText(CoreFailure(NimbalCore::NbErrFileWriteFailed, ENOSPC), IDS_SAVE_JPEG_FAILED, "A.ZYR",
                                "/out/A.jpg", LoadTranslatedString(IDS_CONTINUE_SAVING)),
              "Unable to save A.ZYR to JPEG file /out/A.jpg\nThe disk is full.\nContinue with the save operation?");
    // No ending is passed here, so the function closes the cause line with a stop itself.
    EXPECT_EQ(ExportFailureText(CoreFailure(NimbalCore::NbErrFileWriteFailed, EIO), IDS_SAVE_COPY_FAILED, "A.ZYR",
                                "/out/A.ZYR"),
              "Unable to save A.ZYR to /out/A.ZYR\nThe disk reported an input/output error.");
    // Without a known cause the guess stands as it is.
    EXPECT_EQ(
        ExportFailureText(std::make_exception_ptr(std::bad_alloc()), IDS_SEND_TO_SAVE_FAILED, "A.ZYR", "/out/A.tif"),
        inUse);
    // A core error with a system error of 0 counts as no cause, just like the exception of another
    // class above, so the guess survives.
    EXPECT_EQ(
        ExportFailureText(CoreFailure(NimbalCore::NbErrFileDeleteFailed), IDS_SAVE_JPEG_FAILED, "A.ZYR", "/out/A.jpg"),
        "Unable to save A.ZYR to JPEG file /out/A.jpg. It may be in use");
    const std::string copy = LoadTranslatedString(IDS_DROP_COPY);
    // Here the guess is a line of its own rather than the tail of the first line, and the cause
    // takes its place all the same. An empty cause brings back the full text, down to the space
    // that opens its second line.
    EXPECT_EQ(TextWithCause(IDS_DROP_FAILED, {copy}, WriteFailureCause(EROFS)),
              "Unable to copy selection into the destination folder.\nThe disk or folder is read-only.");
    EXPECT_EQ(TextWithCause(IDS_DROP_FAILED, {copy}, ""),
              "Unable to copy selection into the destination folder.\n Either the file(s) already exist in this "
              "folder or they are in use by another application.");
    // A two-line question takes the cause between its lines.
    EXPECT_EQ(WithCauseAfterFirstLine("This image cannot be renamed.\nDo you want to continue?", "The disk is full"),
              "This image cannot be renamed.\nThe disk is full.\nDo you want to continue?");
    // With no second line to go before, the cause simply becomes the last line and leaves no line
    // break behind it.
    EXPECT_EQ(WithCauseAfterFirstLine("This image cannot be renamed.", "The disk is full"),
              "This image cannot be renamed.\nThe disk is full.");
    // The arguments are saved and failed, not saved and total: 2 and 3 add up to the 5 in the
    // text.
    EXPECT_EQ(BatchSavedCountText(2, 3), "2 of 5 images were saved; 3 could not be saved.");
}

// New Folder in a save picker, refused by real places: the message names
// the folder and says why, in our words where we have them, else in the
// system's.
TEST(SaveFailureText, ANewFolderTheDiskRefusesIsNamedWithItsCause) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    using lumora::test::Scratch;
    lumora::test::TempFolder parent;
    const std::string folder = (parent.path() / "New Folder").string();
    const struct {
        Scratch kind;
        const char* cause;
    } places[] = {
        {Scratch::NoPermission, "You have no permission to change files there"},
        {Scratch::ReadOnly, "The disk or folder is read-only"},
        {Scratch::InputOutputError, "The disk reported an input/output error"},
    };
    for (const auto& p : places) {
        // The lambda checks the text where the refusal happens and hands back its verdict as a
        // string, empty when all is right, so the expectation below can print what was told
        // instead.
        const std::string told = lumora::test::InScratch(parent.path().string(), p.kind, [&]() -> std::string {
            std::error_code made;
            // This overload reports through the error code and does not throw. If it succeeds, the
            // place refused nothing and the round has to fail.
            if (std::filesystem::create_directory(folder, made)) return "the folder was made";
            const std::string text = NewFolderFailureText(folder, made.value());
            const std::string expected = "Unable to create the folder " + folder + "\n" + p.cause + ".";
            return text == expected ? std::string() : "told: " + text;
        });
        // Only the input/output error place may be missing on a machine. For the other two the
        // same answer falls through to the expectation and fails.
        if (told == lumora::test::kScratchNotMade && p.kind == Scratch::InputOutputError) continue;
        EXPECT_EQ(told, "") << p.cause;
    }
    // No folder is tried here, the error number is simply passed in. It has no line of ours, so
    // the system's words are used, and the 300 characters are shown uncut.
    EXPECT_EQ(NewFolderFailureText("/a/" + std::string(300, 'x'), ENAMETOOLONG),
              "Unable to create the folder /a/" + std::string(300, 'x') + "\nFile name too long.");
}

} // namespace
