// The settings clipboard, Paste Special, Rename, Delete, Open Selected, Copy
// and the Look submenu, run headless on a contact sheet and on a preview
// of test images.
#include "CommandTestDocuments.h"
#include "CopyPictureCommand.h"
#include "CopySettingsCommand.h"
#include "DeleteCommand.h"
#include "HeldLocks.h"
#include "FakeClipboard.h"
#include "FakeMenu.h"
#include "FakeShell.h"
#include "FakeTrash.h"
#include "LookMenu.h"
#include "OpenSelectedCommand.h"
#include "PasteSettingsCommand.h"
#include "PasteSpecialCommand.h"
#include "PasteSpecialPresenter.h"
#include "RenameCommand.h"
#include "ScratchMount.h"
#include "TagCommand.h"
#include "StringIds.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using commandtest::CommandImage;
using commandtest::PreviewCommandDoc;
using commandtest::SheetCommandDoc;
using NimbalCore::ImageProcessParam;
using NimbalCore::NbRect;

// The record holds the object name and nothing else, so two records built from the same name
// compare equal. The length is passed along, so the name needs no terminator.
NimbalCore::IPTCNAARecord2 ClipIptcWithName(const std::string& name) {
    NimbalCore::IPTCNAARecord2 record;
    record.AddDataset(NimbalCore::IPTCNAARecord2::kObjectName, reinterpret_cast<const uint8_t*>(name.data()),
                      uint32_t(name.size()));
    return record;
}

// Holds what a command run needs: images, a sheet or a preview over them, and the frame state that
// carries copied settings from one document to another. The message boxes and the profile store
// are not passed to the commands, yet record what these do, so they have to live as long as the
// test.
class ClipboardCommandsTest : public ::testing::Test {
protected:
    // The new image is owned through refs_. images_ just lists the ones the next Sheet() will
    // show, so images have to be added before Sheet() is called.
    CommandImage* Add(const std::string& name, int width = 3000, int height = 2000,
                      ImageProcessParam params = ImageProcessParam()) {
        auto* image = new CommandImage(name, width, height);
        image->SetProcessParams(params);
        // Setting the parameters may mark the image as modified, so the flag is cleared to let
        // each test start from an unmodified image.
        image->SetModified(false);
        images_.push_back(image);
        refs_.emplace_back(image);
        return image;
    }
    // Each call builds a new document with an empty history and log and destroys the one before,
    // so a reference from an earlier call must not be used afterwards.
    SheetCommandDoc& Sheet() {
        sheet_ = std::make_unique<SheetCommandDoc>(images_);
        // Paste Special is given the document alone, so the document needs the frame to find the
        // copied settings.
        sheet_->frame = &frame_;
        return *sheet_;
    }
    PreviewCommandDoc& Preview(CommandImage* image) {
        preview_ = std::make_unique<PreviewCommandDoc>(image);
        preview_->frame = &frame_;
        return *preview_;
    }
    // The documents go before the images they show. Copied settings are lost as well, since frame_
    // starts afresh. Queued answers in boxes_ and values in store_ stay, so a row should use up
    // the answer it queues.
    void Reset() {
        sheet_.reset();
        preview_.reset();
        images_.clear();
        refs_.clear();
        boxes_.texts.clear();
        boxes_.held.clear();
        frame_ = MainFrameState();
    }
    // The copied settings as Copy Settings of that image leaves them.
    void CopyFrom(CommandImage* image) {
        // The source gets a preview of its own that ends with this function. The settings live on
        // in frame_, and sheet_ and preview_ are left as they were.
        PreviewCommandDoc source(image);
        CopySettingsCommand::Run(source, &frame_);
    }

    sheettest::SheetBoxes boxes_;
    FakeProfileStore store_;
    MainFrameState frame_;
    // Plain pointers without ownership. A test can clear this list to keep the source image out of
    // the next sheet while refs_ still keeps that image alive.
    std::vector<CommandImage*> images_;
    std::vector<NimbalCore::ImageRef> refs_;
    // Declared after refs_, so the documents are destroyed before the images are released.
    std::unique_ptr<SheetCommandDoc> sheet_;
    std::unique_ptr<PreviewCommandDoc> preview_;
};

// Crop edges are inclusive: 0 to 2999 by 0 to 1999 is the whole of a 3000 by 2000 image and is
// stored as an empty rectangle. That lets a paste give a target of another size its own full
// frame. The partial crop is stored unchanged.
TEST_F(ClipboardCommandsTest, CopySettingsStoresAWholeFrameCropEmptyWithTagAndRecordAndLeavesNoStep) {
    struct Row {
        const char* name;
        NbRect crop;
        NbRect stored;
    } rows[] = {
        {"whole frame", NbRect(0, 0, 2999, 1999), NbRect()},
        {"cropped", NbRect(10, 20, 1009, 1019), NbRect(10, 20, 1009, 1019)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        ImageProcessParam params;
        params.crop = row.crop;
        params.exposureCompensation = 1.0f;
        CommandImage* image = Add("a.zyr", 3000, 2000, params);
        image->SetTagged(true);
        image->SetIPTCRecord(ClipIptcWithName("Harbour"));
        SheetCommandDoc& sheet = Sheet();
        CopySettingsCommand::Run(sheet, &frame_);
        EXPECT_EQ(frame_.settingsCopied, 1);
        EXPECT_EQ(frame_.copiedSettings.crop, row.stored);
        EXPECT_EQ(frame_.copiedSettings.exposureCompensation, 1.0f);
        EXPECT_TRUE(frame_.copiedTagged);
        EXPECT_TRUE(frame_.copiedIPTC == ClipIptcWithName("Harbour"));
        // Copying changes no image, so there is nothing to undo.
        EXPECT_EQ(sheet.history.UndoCount(), 0u);
    }
    // Without the frame nothing is kept anywhere.
    SheetCommandDoc& sheet = Sheet();
    // The document still has its frame here; it is the null argument that counts. The call just
    // has to return.
    CopySettingsCommand::Run(sheet, nullptr);
}

// The source's full-frame crop is stored empty, so each target ends with the bounds of its own
// size: 0 to 3999 by 0 to 2999 for the 4000 by 3000 image, 0 to 999 by 0 to 799 for the smaller
// one. The custom balance values 100, 200, 300 move into the targets' click balance.
TEST_F(ClipboardCommandsTest, PasteSettingsGivesEachTargetItsOwnFullFrameAndTurnsCustomIntoClickBalance) {
    ImageProcessParam source;
    source.crop = NbRect(0, 0, 2999, 1999);
    source.balanceType = ImageProcessParam::BalanceCustom;
    source.customBalance[0] = 100;
    source.customBalance[1] = 200;
    source.customBalance[2] = 300;
    // The targets start with a crop of their own. A paste that left the crop alone would keep 10
    // to 99 and be noticed.
    ImageProcessParam cropped;
    cropped.crop = NbRect(10, 10, 99, 99);
    for (const bool inSheet : {true, false}) {
        SCOPED_TRACE(inSheet ? "sheet" : "preview");
        Reset();
        CommandImage* from = Add("source.zyr", 3000, 2000, source);
        CopyFrom(from);
        // Takes the source off the list so that the sheet shows the two targets and nothing else.
        images_.clear();
        CommandImage* wide = Add("wide.zyr", 4000, 3000, cropped);
        CommandImage* small = Add("small.zyr", 1000, 800, cropped);
        if (inSheet) {
            PasteSettingsCommand::Run(Sheet(), &frame_);
        } else {
            PasteSettingsCommand::Run(Preview(wide), &frame_);
            // A preview holds one image, so each target needs its own run. This second preview
            // replaces the first, and the history checked at the end is the one for the small
            // image.
            PasteSettingsCommand::Run(Preview(small), &frame_);
        }
        EXPECT_EQ(wide->GetProcessParams()->crop, NbRect(0, 0, 3999, 2999));
        EXPECT_EQ(small->GetProcessParams()->crop, NbRect(0, 0, 999, 799));
        for (CommandImage* target : {wide, small}) {
            const ImageProcessParam& p = *target->GetProcessParams();
            EXPECT_EQ(p.balanceType, NimbalCore::ImageProcessParam::BalanceClick);
            EXPECT_EQ(p.clickBalance[0], 100);
            EXPECT_EQ(p.clickBalance[1], 200);
            EXPECT_EQ(p.clickBalance[2], 300);
        }
        EXPECT_TRUE(boxes_.texts.empty());
        if (inSheet)
            EXPECT_EQ(sheet_->history.UndoCount(), 0u);
        else
            EXPECT_EQ(preview_->history.UndoCount(), 0u);
    }
}

// Images b and d refuse the parameters. The sheet tells both refusals in one box, and a target's
// tag and record follow its parameters: where the set was refused, exposure stays 0, the tag stays
// off and the record stays without the name.
TEST_F(ClipboardCommandsTest, PasteSettingsRefusedByTwoOfFiveIsSummedUpOnceAndTagsOnlyTheThreeThatTookIt) {
    ImageProcessParam source;
    source.exposureCompensation = 1.0f;
    CommandImage* from = Add("source.zyr", 3000, 2000, source);
    from->SetTagged(true);
    from->SetIPTCRecord(ClipIptcWithName("Harbour"));
    CopyFrom(from);
    images_.clear();
    for (const char* name : {"a.zyr", "b.zyr", "c.zyr", "d.zyr", "e.zyr"}) Add(name);
    images_[1]->refuse = true;
    images_[3]->refuse = true;
    SheetCommandDoc& sheet = Sheet();
    PasteSettingsCommand::Run(sheet, &frame_);
    EXPECT_EQ(boxes_.texts,
              std::vector<std::string>{"Not all of the images could have the new process parameters applied to them."});
    for (size_t i = 0; i < images_.size(); ++i) {
        SCOPED_TRACE(images_[i]->GetFileName());
        // What an image should hold is derived from its refuse flag, so the loop checks takers and
        // refusers by the same three expectations.
        const bool took = !images_[i]->refuse;
        EXPECT_EQ(images_[i]->GetProcessParams()->exposureCompensation, took ? 1.0f : 0.0f);
        EXPECT_EQ(images_[i]->IsTagged(), took);
        EXPECT_EQ(*images_[i]->GetIPTCRecord() == ClipIptcWithName("Harbour"), took);
    }
    // The sheet's lock count is back at zero even though two targets refused. The wait cursor is
    // the first thing logged, so it is up before the work starts.
    EXPECT_EQ(sheet.locked, 0);
    EXPECT_EQ(sheet.log.front(), "wait cursor");

    // The preview's one refusal is told by the preview itself, and its tag
    // stays.
    boxes_.texts.clear();
    // Image b still refuses, so this paste fails as a whole and its message comes from the
    // document's own path, not from the command's summary.
    PasteSettingsCommand::Run(Preview(images_[1]), &frame_);
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Invalid image processing parameters"});
    EXPECT_FALSE(images_[1]->IsTagged());
}

// frame_ is new and has no copied settings. Both ways of pasting give up before they touch the
// document: its log stays empty, without even the wait cursor, and PasteGroups reports false.
TEST_F(ClipboardCommandsTest, NothingIsPastedBeforeSettingsWereCopied) {
    Add("a.zyr");
    SheetCommandDoc& sheet = Sheet();
    PasteSettingsCommand::Run(sheet, &frame_);
    EXPECT_FALSE(PasteSettingsCommand::PasteGroups(sheet, &frame_, {ImageProcessParam::GroupTagging}));
    EXPECT_TRUE(sheet.log.empty());
    EXPECT_FALSE(images_[0]->IsTagged());
}

// Paste Special's dialog as a test scripts it: what it previews on the way
// and what it answers.
struct ScriptedPasteDialog {
    // Each inner list holds the groups of one preview, pasted in the order given while the dialog
    // is up.
    std::vector<std::vector<int>> previews;
    // No value means Cancel. A list is OK with those groups ticked.
    std::optional<std::vector<int>> answer;
    int runs = 0;
    // The returned function keeps a pointer to this object, so the object has to outlive the
    // command's run.
    PasteSpecialCommand::Dialog Dialog() {
        return [this](SettingsDocument& document) {
            ++runs;
            // A preview really pastes into the document's images, which is what Cancel has to take
            // back.
            for (const std::vector<int>& groups : previews) document.PasteSettings(groups);
            return answer;
        };
    }
};

// In the cancel row the dialog previews exposure, rotation and tagging, then answers nothing:
// exposure must return to 0, the tag must be off and the history must stay empty. In the other
// rows the ticked groups arrive together as one step, and groups that were not ticked leave the
// image as it was.
TEST_F(ClipboardCommandsTest, PasteSpecialPastesTheTickedGroupsInOneStepAndCancelPutsEverythingBack) {
    ImageProcessParam source;
    source.exposureCompensation = 1.0f;
    source.rotation = 90.0f;
    CommandImage* from = Add("source.zyr", 3000, 2000, source);
    from->SetTagged(true);
    CopyFrom(from);
    struct Row {
        const char* name;
        std::vector<std::vector<int>> previews;
        std::optional<std::vector<int>> answer;
        bool tagged;
        float exposure;
        size_t steps;
    } rows[] = {
        {"only tagging", {}, std::vector<int>{ImageProcessParam::GroupTagging}, true, 0.0f, 1},
        {"exposure", {}, std::vector<int>{ImageProcessParam::GroupExposure}, false, 1.0f, 1},
        {"cancel after a preview",
         {{ImageProcessParam::GroupExposure, ImageProcessParam::GroupRotation, ImageProcessParam::GroupTagging}},
         std::nullopt,
         false,
         0.0f,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool inSheet : {true, false}) {
            SCOPED_TRACE(inSheet ? "sheet" : "preview");
            images_.clear();
            // The first reference is the source image and stays; those of the previous round go.
            // Reset() would not do here, because it would also wipe the copied settings in frame_
            // that each round pastes.
            refs_.erase(refs_.begin() + 1, refs_.end());
            CommandImage* a = Add("a.zyr");
            Add("b.zyr");
            // The two document types differ, and the conditional operator needs one common type,
            // hence the casts to the base on both sides.
            commandtest::CommandDocBase& document = inSheet ? static_cast<commandtest::CommandDocBase&>(Sheet())
                                                            : static_cast<commandtest::CommandDocBase&>(Preview(a));
            ScriptedPasteDialog dialog{row.previews, row.answer};
            PasteSpecialCommand::Run(document, dialog.Dialog());
            EXPECT_EQ(dialog.runs, 1);
            EXPECT_EQ(a->IsTagged(), row.tagged);
            EXPECT_EQ(a->GetProcessParams()->exposureCompensation, row.exposure);
            EXPECT_EQ(document.history.UndoCount(), row.steps);
            EXPECT_EQ(std::count(document.log.begin(), document.log.end(), "dialog on"), 1);
            // When something was pasted, the undo step is closed after the dialog has ended. After
            // a Cancel no step is closed, and the end of the dialog is the last entry.
            EXPECT_EQ(document.log.back(), row.steps ? "close step" : "dialog off");
            if (row.steps) {
                EXPECT_EQ(document.GetUndoTextId(), IDS_UNDO_PASTE_SPECIAL);
                // One undo must take back the tag and the parameters together, since they belong
                // to a single step.
                document.Undo();
                EXPECT_FALSE(a->IsTagged());
                EXPECT_EQ(a->GetProcessParams()->exposureCompensation, 0.0f);
            }
        }
    }
}

// The copied crop is empty because the source was uncropped. Pasting the crop group therefore
// widens the cropped target to its full 4000 by 3000 frame. The refusing image must keep its
// parameters, tag and record alike.
TEST_F(ClipboardCommandsTest, PastedGroupsNeverCropWithAnUncroppedSourceAndTagOnlyWhereTheSetWasTaken) {
    ImageProcessParam source;
    source.crop = NbRect(0, 0, 2999, 1999);
    source.exposureCompensation = 1.0f;
    CommandImage* from = Add("source.zyr", 3000, 2000, source);
    from->SetTagged(true);
    from->SetIPTCRecord(ClipIptcWithName("Harbour"));
    CopyFrom(from);
    images_.clear();
    ImageProcessParam cropped;
    cropped.crop = NbRect(10, 10, 99, 99);
    CommandImage* wide = Add("wide.zyr", 4000, 3000, cropped);
    CommandImage* refusing = Add("refusing.zyr", 1000, 800, cropped);
    refusing->refuse = true;
    SheetCommandDoc& sheet = Sheet();
    const std::vector<int> groups{ImageProcessParam::GroupCrop, ImageProcessParam::GroupExposure,
                                  ImageProcessParam::GroupIPTC, ImageProcessParam::GroupTagging};
    // One refusal makes the result false, although the other target took the whole set, as the
    // next lines check.
    EXPECT_FALSE(PasteSettingsCommand::PasteGroups(sheet, &frame_, groups));
    EXPECT_EQ(wide->GetProcessParams()->crop, NbRect(0, 0, 3999, 2999));
    EXPECT_EQ(wide->GetProcessParams()->exposureCompensation, 1.0f);
    EXPECT_TRUE(wide->IsTagged());
    EXPECT_TRUE(*wide->GetIPTCRecord() == ClipIptcWithName("Harbour"));
    // The old crop is still there and the record is still empty, so nothing of the refused set was
    // left behind.
    EXPECT_EQ(refusing->GetProcessParams()->crop, NbRect(10, 10, 99, 99));
    EXPECT_FALSE(refusing->IsTagged());
    EXPECT_TRUE(*refusing->GetIPTCRecord() == NimbalCore::IPTCNAARecord2());
    // A single refusal is told with the file's name. Compare the summary without names that two
    // refusals gave above.
    EXPECT_EQ(boxes_.texts,
              std::vector<std::string>{"Unable to apply the new process parameters to \"refusing.zyr\". "});
    // The renderings show what the images hold.
    for (NimbalCore::ImageRendering* rendering : sheet.GetSelectedImages())
        EXPECT_EQ(rendering->GetProcessParam(), *(*rendering->GetImage())->GetProcessParams());
}

// The program around Rename as a test sees it.
class RecordingRenameHost : public RenameHost {
public:
    // The arguments are logged before the answer is given, so a cancelled dialog still leaves its
    // one entry in the log.
    std::optional<Names> AskNames(int count, const std::string& name, const std::string& extension) override {
        log.push_back("dialog " + std::to_string(count) + " " + name + " " + extension);
        return answer;
    }
    bool HasApplication() override { return application; }
    void SetFolderRescan(bool enabled) override { log.push_back(enabled ? "rescan on" : "rescan off"); }
    void SetRenaming(bool renaming) override { log.push_back(renaming ? "renaming" : "renamed"); }
    // Kept in a list of its own, so the log shows the order of the steps without the paths in
    // between.
    void ReplaceRecentFile(const std::string& oldPath, const std::string& newPath) override {
        recent.push_back(oldPath + " -> " + newPath);
    }
    void OpenProgress(int count) override { log.push_back("progress " + std::to_string(count)); }
    void StepProgress() override { log.push_back("step"); }
    void CloseProgress() override { log.push_back("progress closed"); }
    void RenamesDone() override { log.push_back("views"); }

    // Left empty, it stands for a cancelled dialog.
    std::optional<Names> answer;
    bool application = true;
    std::vector<std::string> log;
    std::vector<std::string> recent;
};

// The answer holds the base name, the number of digits and the first number. With Shoot, 2 and 9
// the files become Shoot09, Shoot10 and Shoot11, each with the extension it had.
TEST_F(ClipboardCommandsTest, RenameOfSeveralNumbersThemWithTheirOwnExtensionsAndStoresTheNextStart) {
    for (const char* name : {"a.zyr", "b.jpg", "c.tif"}) Add(name);
    SheetCommandDoc& sheet = Sheet();
    RecordingRenameHost host;
    host.answer = RenameHost::Names{"Shoot", 2, 9};
    RenameCommand::Run(sheet, host);
    EXPECT_EQ(images_[0]->GetFileName(), "Shoot09.zyr");
    EXPECT_EQ(images_[1]->GetFileName(), "Shoot10.jpg");
    EXPECT_EQ(images_[2]->GetFileName(), "Shoot11.tif");
    // The next start is the first number plus the count of files, 9 + 3, so a later batch can go
    // on from there.
    EXPECT_EQ(store_.Value("Save As Start From"), "12");
    EXPECT_EQ(store_.Value("Save As Num Digits"), "2");
    EXPECT_EQ(store_.Value("Save As Basename"), "Shoot");
    // For several files the dialog is offered the first name without its extension. Folder rescans
    // are off before the first file is renamed and come back last, after the views were told, so a
    // rescan cannot run in the middle of the batch.
    EXPECT_EQ(host.log, (std::vector<std::string>{"dialog 3 a .zyr", "progress 3", "rescan off", "renaming", "step",
                                                  "step", "step", "progress closed", "renamed", "views", "rescan on"}));
    EXPECT_EQ(host.recent,
              (std::vector<std::string>{"/photos/a.zyr -> /photos/Shoot09.zyr", "/photos/b.jpg -> /photos/Shoot10.jpg",
                                        "/photos/c.tif -> /photos/Shoot11.tif"}));
    // Renaming is not an undoable step.
    EXPECT_EQ(sheet.history.UndoCount(), 0u);
}

// With one image the dialog is offered the full name, extension included, and the answer is a full
// name too. An answer equal to the present name ends the command just as Cancel does: no progress
// window and no switching of rescans.
TEST_F(ClipboardCommandsTest, RenameOfOneImageToItsOwnNameOrACancelRenamesNothingAndLeavesTheStepsAsTheyWere) {
    struct Row {
        const char* name;
        std::optional<RenameHost::Names> answer;
    } rows[] = {
        {"same name", RenameHost::Names{"a.zyr", 1, 1}},
        {"cancel", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Add("a.zyr");
        SheetCommandDoc& sheet = Sheet();
        // Tagging puts one step into the history first, so the test can see that the command
        // neither adds a step nor clears the list.
        TagCommand::Run(sheet, true);
        ASSERT_EQ(sheet.history.UndoCount(), 1u);
        RecordingRenameHost host;
        host.answer = row.answer;
        RenameCommand::Run(sheet, host);
        EXPECT_TRUE(images_[0]->renames.empty());
        EXPECT_EQ(host.log, std::vector<std::string>{"dialog 1 a.zyr .zyr"});
        EXPECT_EQ(sheet.history.UndoCount(), 1u);
        EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_TAG);
    }
}

// In a batch a failure becomes a question whether to go on; with one image it is a plain message.
// After Yes the third file becomes Shoot11, so the failed file's number 10 is skipped and not
// given to the next one. After No the files behind the failed one keep their names.
TEST_F(ClipboardCommandsTest, ARenameFailureIsToldAndTheRecentListKeepsTheOldNameOfAFileThatKeptIt) {
    struct Row {
        const char* name;
        int files;
        // The error the image raises. It selects the reason in the message: 1820 the name that
        // already exists, 1819 the denied access.
        int failingCode;
        int answer;
        std::vector<std::string> names;
        std::vector<std::string> texts;
        // Counts the files that really got a new name: two when the batch went on, one when it
        // stopped, none for the single image.
        size_t recentEntries;
    } rows[] = {
        {"batch, name taken, go on",
         3,
         1820,
         MessageBoxService::kAnswerYes,
         {"Shoot09.zyr", "b.zyr", "Shoot11.zyr"},
         {"This image cannot be renamed because the filename already exists.\nDo you want to continue and rename "
          "the rest of the files?"},
         2},
        {"batch, access denied, stop",
         3,
         1819,
         MessageBoxService::kAnswerNo,
         {"Shoot09.zyr", "b.zyr", "c.zyr"},
         {"This image cannot be renamed because access is denied.\nDo you want to continue and rename the rest of "
          "the files?"},
         1},
        {"one image",
         1,
         1819,
         MessageBoxService::kAnswerOk,
         {"a.zyr"},
         {"This image cannot be renamed because access is denied."},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        for (const char* name : {"a.zyr", "b.zyr", "c.zyr"})
            if (int(images_.size()) < row.files) Add(name);
        // Failures are keyed by the new name. The second file of a batch that starts at 9 is to
        // become Shoot10.zyr, so the key has to match that numbering.
        if (row.files > 1)
            images_[1]->renameFailures["Shoot10.zyr"] = row.failingCode;
        else
            images_[0]->renameFailures["new.zyr"] = row.failingCode;
        boxes_.answers.push_back(row.answer);
        SheetCommandDoc& sheet = Sheet();
        RecordingRenameHost host;
        host.answer = row.files > 1 ? RenameHost::Names{"Shoot", 2, 9} : RenameHost::Names{"new.zyr", 1, 1};
        RenameCommand::Run(sheet, host);
        std::vector<std::string> names;
        for (CommandImage* image : images_) names.push_back(image->GetFileName());
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(boxes_.texts, row.texts);
        EXPECT_EQ(host.recent.size(), row.recentEntries);
        // The flags come back however the batch ended.
        EXPECT_EQ(host.log.back(), "rescan on");
    }
}

// A folder on a read-only disk: the rename the system refuses says why, in
// the message of one image and between the lines of a batch's question.
TEST_F(ClipboardCommandsTest, ARenameTheDiskRefusesSaysWhy) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    lumora::test::TempFolder disk;
    // The files are written beforehand, since the folder cannot be written to inside the read-only
    // scratch.
    for (const char* name : {"a.zyr", "b.zyr"}) disk.write(name, name);
    // The function reports a wrong message as text and does not use EXPECT inside. An empty result
    // means that both rounds told the expected message.
    const std::string told = lumora::test::InScratch(disk.path().string(), lumora::test::Scratch::ReadOnly, [&] {
        std::string wrong;
        for (int files : {1, 2}) {
            Reset();
            // Gives the image its path in the temporary folder, so that the rename reaches the
            // read-only disk.
            for (int i = 0; i < files; ++i) Add(i == 0 ? "a.zyr" : "b.zyr")->PutOnDisk(disk.path().string());
            // Assigned and not appended, so each round starts with just its own answer. No ends
            // the batch of two at its first file, which is why one text is expected there as well.
            boxes_.answers = {files == 1 ? MessageBoxService::kAnswerOk : MessageBoxService::kAnswerNo};
            RecordingRenameHost host;
            host.answer = files == 1 ? RenameHost::Names{"new.zyr", 1, 1} : RenameHost::Names{"Shoot", 2, 9};
            RenameCommand::Run(Sheet(), host);
            const std::string expected =
                files == 1 ? "This image cannot be renamed.\nThe disk or folder is read-only."
                           : "This image cannot be renamed.\nThe disk or folder is read-only.\nDo you want to continue "
                             "and rename the rest of the files?";
            if (boxes_.texts != std::vector<std::string>{expected})
                wrong += "told: " + (boxes_.texts.empty() ? std::string("nothing") : boxes_.texts[0]) + "; ";
        }
        return wrong;
    });
    EXPECT_EQ(told, "");
    // Neither file was renamed and no stray file was left in the folder.
    EXPECT_EQ(disk.List(), (std::vector<std::string>{"a.zyr", "b.zyr"}));
}

// An error of another kind than the coded ones is not told to the user at all. The star in the
// name is where the number goes: the files count 1, 2, 3, b keeps its name, and c still becomes
// 3_x.
TEST_F(ClipboardCommandsTest, AnotherFailureLeavesThatFileAndTheBatchGoesOnWithoutAQuestion) {
    Add("a.zyr");
    Add("b.zyr")->throwOtherOnRename = true;
    Add("c.zyr");
    SheetCommandDoc& sheet = Sheet();
    RecordingRenameHost host;
    host.answer = RenameHost::Names{"*_x", 1, 1};
    RenameCommand::Run(sheet, host);
    EXPECT_EQ(images_[0]->GetFileName(), "1_x.zyr");
    EXPECT_EQ(images_[1]->GetFileName(), "b.zyr");
    EXPECT_EQ(images_[2]->GetFileName(), "3_x.zyr");
    EXPECT_TRUE(boxes_.texts.empty());

    // Without the application nothing is renamed.
    RecordingRenameHost lonely;
    // The answer is ready, but the command must not rename anything when the host has no
    // application.
    lonely.application = false;
    lonely.answer = RenameHost::Names{"Other", 1, 1};
    RenameCommand::Run(sheet, lonely);
    EXPECT_EQ(images_[0]->GetFileName(), "1_x.zyr");
}

// The selected images are a with two sounds and b with one, which makes the five files of the
// question. c is not selected and must not appear in the call to the Trash.
TEST_F(ClipboardCommandsTest, DeleteMovesImagesAndTheirSoundsAfterOneQuestionAndNoKeepsTheSelection) {
    struct Row {
        const char* name;
        int answer;
        std::set<std::string> refused;
        size_t trashCalls;
        bool selectionKept;
        size_t messages;
    } rows[] = {
        {"yes", MessageBoxService::kAnswerYes, {}, 1, false, 1},
        {"no", MessageBoxService::kAnswerNo, {}, 0, true, 1},
        {"a file stays", MessageBoxService::kAnswerYes, {"/photos/b.zyr"}, 1, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        CommandImage* a = Add("a.zyr");
        a->AddSoundNamed("a_1.wav");
        a->AddSoundNamed("a_2.wav");
        // Opened so that the test can see whether the command closes it.
        a->Open();
        Add("b.zyr")->AddSoundNamed("b_1.wav");
        Add("c.zyr");
        SheetCommandDoc& sheet = Sheet();
        // A new sheet comes with its images selected, which the paste and rename tests rely on, so
        // the selection is cleared before two slides are picked.
        sheet.sheet->ClearSelection();
        sheet.sheet->SelectSlide(sheet.sheet->GetSlides()[0]);
        sheet.sheet->SelectSlide(sheet.sheet->GetSlides()[1]);
        // Gives the history a step, so that its clearing by the callback below can be seen.
        TagCommand::Run(sheet, true);
        ASSERT_EQ(sheet.history.UndoCount(), 1u);
        FakeTrash trash;
        trash.refused = row.refused;
        boxes_.answers.push_back(row.answer);
        DeleteCommand::Run(*sheet.sheet, [&sheet] { sheet.history.Clear(); });
        // The callback has run in each row, the one answered No included, so the tagging step is
        // gone there too.
        EXPECT_EQ(sheet.history.UndoCount(), 0u);
        EXPECT_EQ(sheet.history.RedoCount(), 0u);
        // Asserted, so that the texts read by index below exist.
        ASSERT_EQ(boxes_.texts.size(), row.messages);
        // The question and the failure's box hold no lock of the sheet: the
        // folder's watcher waits for it while a box's loop runs.
        EXPECT_EQ(boxes_.held, std::vector<std::string>(row.messages, ""));
        EXPECT_EQ(boxes_.texts[0], "Move 5 files to the Trash?\nThe images and their sound files can be taken back "
                                   "from the Trash.");
        ASSERT_EQ(trash.calls.size(), row.trashCalls);
        if (row.trashCalls) {
            // The files go in one call, each image followed directly by its own sounds. The row
            // with a refused file makes the same call; the refusal only shows in the second
            // message.
            EXPECT_EQ(trash.calls[0], (std::vector<std::string>{"/photos/a.zyr", "/photos/a_1.wav", "/photos/a_2.wav",
                                                                "/photos/b.zyr", "/photos/b_1.wav"}));
        }
        // Closed so that its file can go; a No leaves it open.
        EXPECT_EQ(a->IsOpen(), row.trashCalls == 0);
        // A refused file keeps the whole selection of two; after a full success nothing is
        // selected.
        EXPECT_EQ(sheet.sheet->GetSelectionState().size(), row.selectionKept ? 2u : 0u);
        EXPECT_FALSE(sheet.sheet->IsDeleteInProgress());
        if (row.messages > 1) {
            EXPECT_EQ(boxes_.texts[1],
                      "Some files could not be moved to the Trash:\n/photos/b.zyr: Refused by the test.");
        }
    }
}

// With one image selected the question names it, so the user sees which
// file the context menu's Delete takes.
TEST_F(ClipboardCommandsTest, DeleteQuestionNamesTheOneImageAndCountsOtherwise) {
    struct Row {
        std::vector<int> selected;
        const char* question;
    } rows[] = {
        {{2}, "Move \"c.zyr\" to the Trash?\nIt can be taken back from the Trash."},
        {{1}, "Move \"b.zyr\" and its sound files to the Trash?\nThey can be taken back from the Trash."},
        {{0, 2}, "Move 4 files to the Trash?\nThe images and their sound files can be taken back from the Trash."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.question);
        Reset();
        CommandImage* a = Add("a.zyr");
        a->AddSoundNamed("a_1.wav");
        a->AddSoundNamed("a_2.wav");
        Add("b.zyr")->AddSoundNamed("b_1.wav");
        Add("c.zyr");
        SheetCommandDoc& sheet = Sheet();
        sheet.sheet->ClearSelection();
        for (int i : row.selected) sheet.sheet->SelectSlide(sheet.sheet->GetSlides()[i]);
        FakeTrash trash;
        boxes_.answers.push_back(MessageBoxService::kAnswerNo);
        // Answering No keeps the files, so just the question is tested. The callback may be empty,
        // although the command reaches the point of calling it even after a No.
        DeleteCommand::Run(*sheet.sheet, {});
        ASSERT_EQ(boxes_.texts.size(), 1u);
        EXPECT_EQ(boxes_.texts[0], row.question);
        EXPECT_TRUE(trash.calls.empty());
    }
}

// Slide 2 is selected before slide 0, and the paths must come in that order, not in the order of
// the sheet.
TEST_F(ClipboardCommandsTest, OpenSelectedOpensEachSelectedImageInSelectionOrder) {
    Add("a.zyr");
    Add("b.zyr");
    Add("c.zyr");
    SheetCommandDoc& sheet = Sheet();
    sheet.sheet->ClearSelection();
    sheet.sheet->SelectSlide(sheet.sheet->GetSlides()[2]);
    sheet.sheet->SelectSlide(sheet.sheet->GetSlides()[0]);
    std::vector<std::string> opened, held;
    OpenSelectedCommand::Run(*sheet.sheet, [&](const std::string& path) {
        opened.push_back(path);
        // Names the locks held at the moment of the call. An empty string means that none was
        // held.
        held.push_back(lumora::HeldLocks::Names());
    });
    EXPECT_EQ(opened, (std::vector<std::string>{"/photos/c.zyr", "/photos/a.zyr"}));
    // A preview's open renders behind its progress window, a nested loop:
    // the sheet's lock is let go by then.
    EXPECT_EQ(held, (std::vector<std::string>{"", ""}));
}

// Two entries: a plain command, and a submenu that holds a single placeholder item, 45000, for the
// looks to replace.
FakeMenu MenuWithLooks() { return FakeMenu({{32866, true, {}}, {0, true, {45000}}}); }

// Items are numbered from 45000 in the order of the image's looks, so the four looks take 45000 to
// 45003. Portrait, the image's current look, is second in the list and therefore 45001 carries the
// check mark.
TEST_F(ClipboardCommandsTest, TheLookSubmenuListsTheFocusedImagesLooksOrIsGreyed) {
    ImageProcessParam params;
    params.lookName = "Portrait";
    CommandImage* image = Add("a.zyr", 3000, 2000, params);
    image->looks = {"Standard", "Portrait", "Vivid", "Landscape"};
    SheetCommandDoc& sheet = Sheet();
    NimbalCore::ImageRendering* focused = nullptr;
    ASSERT_TRUE(sheet.GetFocusedImage(&focused));

    FakeMenu menu = MenuWithLooks();
    LookMenu::Prepare(menu, focused);
    EXPECT_EQ(menu.entries[1].submenu, (std::vector<int>{45000, 45001, 45002, 45003}));
    EXPECT_TRUE(menu.entries[1].enabled);
    std::vector<std::string> labels;
    for (int id = 45000; id <= 45003; ++id) {
        labels.push_back(menu.At(id).label);
        EXPECT_EQ(menu.At(id).checked, id == 45001) << id;
        EXPECT_TRUE(menu.At(id).enabled) << id;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Standard", "Portrait", "Vivid", "Landscape"}));

    // An image whose look cannot change, and no focused image at all.
    image->changeLook = false;
    LookMenu::Prepare(menu, focused);
    // Preparing the same menu again removes the earlier items. One blank, disabled item remains,
    // and the entry that opens the submenu is greyed too.
    EXPECT_EQ(menu.entries[1].submenu, std::vector<int>{45000});
    EXPECT_EQ(menu.At(45000).label, " ");
    EXPECT_FALSE(menu.At(45000).enabled);
    EXPECT_FALSE(menu.entries[1].enabled);
    FakeMenu fresh = MenuWithLooks();
    LookMenu::Prepare(fresh, nullptr);
    EXPECT_FALSE(fresh.entries[1].enabled);
}

// The command number minus 45000 is the index into the list of looks: 45002 is index 2, Vivid.
// With three looks, 45003 is past the end and must neither change an image nor add a step.
TEST_F(ClipboardCommandsTest, ALookItemGivesThatLookToEverySelectedImageInOneStep) {
    for (const char* name : {"a.zyr", "b.zyr"}) Add(name)->looks = {"Standard", "Portrait", "Vivid"};
    SheetCommandDoc& sheet = Sheet();
    LookMenu::Run(sheet, 45002);
    for (CommandImage* image : images_) EXPECT_EQ(image->GetProcessParams()->lookName, "Vivid");
    // Two images changed, but the user undoes them together.
    EXPECT_EQ(sheet.history.UndoCount(), 1u);
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_LOOK);
    // Past the list: nothing.
    LookMenu::Run(sheet, 45003);
    EXPECT_EQ(sheet.history.UndoCount(), 1u);

    PreviewCommandDoc& preview = Preview(images_[0]);
    LookMenu::Run(preview, 45000);
    EXPECT_EQ(images_[0]->GetProcessParams()->lookName, "Standard");
}

// The crop's edges are inclusive, while the right and bottom of the result lie one past the last
// pixel. An empty crop means the whole picture. For the third row the scales are 160/3000 and
// 107/2000: the corner 1000, 500 lands at 53, 27, and the extent of 1000 pixels takes the larger
// scale, about 53 pixels, so the result ends at 106, 80.
TEST_F(ClipboardCommandsTest, TheCropInThePictureScalesTheCornerByEachAxisAndTheExtentByTheLargerScale) {
    struct Row {
        NbRect crop;
        NbRect bounds;
        int width, height;
        // In the last row the scales are 0.05 and 0.06. The corner is 100, 60 and the extent 60
        // each way; the right edge would be 160 and is held at the picture's width of 150.
        IntRect expected;
    } rows[] = {
        {NbRect(), NbRect(0, 0, 2999, 1999), 160, 107, IntRect{0, 0, 160, 107}},
        {NbRect(0, 0, 2999, 1999), NbRect(0, 0, 2999, 1999), 160, 107, IntRect{0, 0, 160, 107}},
        {NbRect(1000, 500, 1999, 1499), NbRect(0, 0, 2999, 1999), 160, 107, IntRect{53, 27, 106, 80}},
        // An extent past the picture stops at its edge.
        {NbRect(2000, 1000, 2999, 1999), NbRect(0, 0, 2999, 1999), 150, 120, IntRect{100, 60, 150, 120}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CopyPictureCommand::CropInPicture(row.crop, row.bounds, row.width, row.height), row.expected)
            << row.crop.left << "," << row.crop.top;
}

// The picture is read back from the clipboard and decoded, and its size is compared with the crop
// scaled to the slide's thumbnail.
TEST_F(ClipboardCommandsTest, CopyPutsThePictureOfTheSlidesCropOnTheClipboard) {
    ImageProcessParam params;
    params.crop = NbRect(1000, 500, 1999, 1499);
    CommandImage* image = Add("a.zyr", 3000, 2000, params);
    image->FillPattern();
    SheetCommandDoc& sheet = Sheet();
    FakeClipboard clipboard;
    ASSERT_TRUE(CopyPictureCommand::RunForSheet(sheet));
    const auto picture =
        PackedDib::Decode(lumora::ByteView(clipboard.GetPicture().data(), clipboard.GetPicture().size()));
    ASSERT_TRUE(picture);
    NimbalCore::ImageRendering* focused = nullptr;
    sheet.GetFocusedImage(&focused);
    // The thumbnail's size is asked for and not assumed, so the expected rectangle follows
    // whatever size the sheet rendered.
    const NbRect thumbnail = focused->GetThumbnailBounds();
    const IntRect expected = CopyPictureCommand::CropInPicture(params.crop, focused->GetImageBounds(),
                                                               int(thumbnail.Width()), int(thumbnail.Height()));
    // The expected right and bottom are exclusive, so plain differences give the width and height.
    EXPECT_EQ(picture->width, expected.right - expected.left);
    EXPECT_EQ(picture->height, expected.bottom - expected.top);

    // A clipboard that cannot be opened: the command says so.
    clipboard.locked = true;
    EXPECT_FALSE(CopyPictureCommand::RunForSheet(sheet));
}

} // namespace
