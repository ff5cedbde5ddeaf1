// The contact sheet's logic headless, over a real folder read by the core
// with the test kinds, a drained user-interface queue and a logging host:
// opening, the core's callbacks, the selection and focus rules, Save and
// the close question, and undo steps whose slides left the sheet.
#include "DeleteCommand.h"
#include "FakeKinds.h"
#include "FakeSheetSeams.h"
#include "FakeTrash.h"
#include "Image.h"
#include "QuietUndoHost.h"
#include "SheetDocument.h"
#include "SheetLayout.h"
#include "SheetOrganizeCommands.h"
#include "SheetSelectionTracker.h"
#include "StringIds.h"
#include "TempFolder.h"
#include "UndoHistory.h"
#include "UndoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using sheettest::DrainedQueue;
using sheettest::LoggingSheetHost;
using sheettest::SheetBoxes;

class SheetDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_.path() / "sheet");
        folder_ = temp_.file("sheet");
        scope_ = std::make_unique<coretest::FactoryScope>(kinds_);
        sheet_ = std::make_shared<SheetDocument>(queue_, nullptr);
        sheet_->SetHost(&host_);
    }
    void TearDown() override {
        sheet_->Close();
        sheet_.reset();
        scope_.reset();
    }
    void Write(const std::string& name) {
        kinds_.opens[name] = {"JPEG"};
        temp_.write("sheet/" + name, "image " + name);
    }
    // The folder read as the watcher's first scan reads it, on this thread.
    void Scan(std::initializer_list<const char*> names) {
        for (const char* name : names) Write(name);
        sheet_->SetFolder(NimbalCore::FilePathSpec(folder_));
        sheet_->ScanFolder();
        queue_->Drain();
    }
    SheetDocument::SlidePtr Slide(const std::string& name) {
        for (const SheetDocument::SlidePtr& slide : sheet_->GetSlides())
            if ((*slide->GetRendering()->GetImage())->GetFileName() == name) return slide;
        return nullptr;
    }
    std::vector<std::string> SlideNames() {
        std::vector<std::string> names;
        for (const SheetDocument::SlidePtr& slide : sheet_->GetSlides())
            names.push_back((*slide->GetRendering()->GetImage())->GetFileName());
        return names;
    }
    std::vector<std::string> SelectedNames() {
        std::vector<std::string> names;
        for (const SheetDocument::SlidePtr& slide : sheet_->GetSelectionState())
            names.push_back((*slide->GetRendering()->GetImage())->GetFileName());
        return names;
    }
    coretest::KindImage* KindOf(const std::string& name) {
        return dynamic_cast<coretest::KindImage*>(Slide(name)->GetRendering()->GetImage()->Get());
    }

    lumora::test::TempFolder temp_;
    std::string folder_;
    coretest::FakeKinds kinds_;
    std::unique_ptr<coretest::FactoryScope> scope_;
    std::shared_ptr<DrainedQueue> queue_ = std::make_shared<DrainedQueue>();
    LoggingSheetHost host_;
    SheetBoxes boxes_;
    std::shared_ptr<SheetDocument> sheet_;
};

TEST_F(SheetDocumentTest, OpeningSomethingThatIsNotAFolderTellsWhyAndFails) {
    const std::string file = temp_.write("notes.txt", "text");
    struct Row {
        std::string path;
        std::string message;
    } rows[] = {
        {file, "Unable to open \"notes.txt\"\nUnsupported image type."},
        {temp_.file("gone"), "Unable to open \"" + temp_.file("gone") + "\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto sheet = std::make_shared<SheetDocument>(queue_, nullptr);
        boxes_.texts.clear();
        EXPECT_FALSE(sheet->Open(row.path));
        EXPECT_EQ(boxes_.texts, std::vector<std::string>{row.message});
        sheet->Close();
    }
}

TEST_F(SheetDocumentTest, AnEmptyFolderOpensWithNoSlides) {
    EXPECT_TRUE(sheet_->Open(folder_));
    queue_->DrainUntil([] { return false; }, 100);
    EXPECT_EQ(sheet_->SlideCount(), 0);
    EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(SheetDocumentTest, SlidesComeInSortedPlacesOnceEachAndNoneAfterTheStop) {
    Scan({"C.JPG", "A.JPG"});
    Write("B.JPG");
    sheet_->CheckForFolderChanges();
    queue_->Drain();
    EXPECT_EQ(SlideNames(), (std::vector<std::string>{"A.JPG", "B.JPG", "C.JPG"}));
    EXPECT_EQ(host_.added, 3);

    // An image the sheet lists already gets no second slide.
    const NimbalCore::ImageRef listed = *Slide("B.JPG")->GetRendering()->GetImage();
    EXPECT_EQ(sheet_->ImageFound(listed), 0);
    EXPECT_EQ(sheet_->SlideCount(), 3);

    // Once the close began, what the watcher still finds is turned away.
    Write("D.JPG");
    NimbalCore::ImageRef late;
    ASSERT_EQ(NimbalCore::ImageWerks().OpenImage(NimbalCore::FilePathSpec(temp_.file("sheet/D.JPG")), late), 0);
    sheet_->Close();
    EXPECT_EQ(sheet_->ImageFound(late), SheetDocument::kIgnoredWhileStopping);
    EXPECT_EQ(sheet_->SlideCount(), 3);
}

TEST_F(SheetDocumentTest, ADeletedFileDeselectsItsSlideAndTheViewIsToldToRemoveIt) {
    Scan({"A.JPG", "B.JPG", "C.JPG"});
    sheet_->SelectSlide(Slide("A.JPG"));
    // Clicked twice: it is in the selection twice, and leaves it wholly.
    sheet_->SelectSlide(Slide("B.JPG"));
    sheet_->SelectSlide(Slide("B.JPG"));
    host_.TakeLog();
    fs::remove(temp_.path() / "sheet" / "B.JPG");
    sheet_->CheckForFolderChanges();
    queue_->Drain();
    EXPECT_EQ(SlideNames(), (std::vector<std::string>{"A.JPG", "C.JPG"}));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"A.JPG"});
    const std::vector<std::string> log = host_.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "remove 1"), log.end());
    EXPECT_EQ(host_.counts, "2 images,  1 selected");
}

TEST_F(SheetDocumentTest, TheCountsPaneSaysHowManyImageFilesNoKindCouldOpen) {
    // A raw file of no bytes and a JPEG file no kind reads beside two
    // pictures; a voice note and a text file are no image files.
    temp_.write("sheet/EMPTY.ZYR", "");
    temp_.write("sheet/BROKEN.jpg", "noise");
    temp_.write("sheet/A.WAV", "RIFF");
    temp_.write("sheet/NOTES.TXT", "notes");
    Scan({"A.JPG", "B.JPG"});
    EXPECT_EQ(sheet_->FilesNotShown(), 2);
    sheet_->UpdateCountsPane();
    queue_->Drain();
    EXPECT_EQ(host_.counts, "2 images,  0 selected,  2 not shown");
    // The raw file leaves the folder: one is left out.
    fs::remove(temp_.path() / "sheet" / "EMPTY.ZYR");
    sheet_->CheckForFolderChanges();
    queue_->Drain();
    EXPECT_EQ(host_.counts, "2 images,  0 selected,  1 not shown");
    fs::remove(temp_.path() / "sheet" / "BROKEN.jpg");
    sheet_->CheckForFolderChanges();
    queue_->Drain();
    EXPECT_EQ(host_.counts, "2 images,  0 selected");
}

TEST_F(SheetDocumentTest, ASheetInTheBackgroundLeavesTheCountsPaneToTheActiveOne) {
    Scan({"A.JPG", "B.JPG"});
    // Another document is active and shows its own counts; this sheet's
    // watcher finds a picture and a file no kind reads.
    host_.activeSheet = false;
    host_.counts = "1 images,  0 selected";
    Write("C.JPG");
    temp_.write("sheet/BROKEN.jpg", "noise");
    sheet_->CheckForFolderChanges();
    queue_->Drain();
    ASSERT_EQ(sheet_->SlideCount(), 3);
    ASSERT_EQ(sheet_->FilesNotShown(), 1);
    EXPECT_EQ(host_.counts, "1 images,  0 selected");
    // Its view is activated (the frame still names the other document as
    // the active one while it tells the view): its own counts.
    sheet_->ViewActivated();
    queue_->Drain();
    EXPECT_EQ(host_.counts, "3 images,  0 selected,  1 not shown");
}

TEST_F(SheetDocumentTest, TheFilesCountedAsImagesAreThoseOfTheKindsExtensionsInAnyCase) {
    // No kind opens any of these. The finished, raw and plug-in extensions
    // count whatever their case; names that only begin like one do not,
    // nor does a plug-in's extension when no such plug-in is loaded.
    kinds_.plugInExtensions = {"QRW"};
    for (const char* name : {"A.tif", "B.TIFF", "C.jpg", "D.Jpeg", "E.zyr", "F.qrw"})
        temp_.write(std::string("sheet/") + name, "unreadable");
    for (const char* name : {"G.jpe", "H.tifx", "I.zpx", "J.txt", "K.wav", "NOEXT"})
        temp_.write(std::string("sheet/") + name, "unreadable");
    Scan({"SHOWN.JPG"});
    EXPECT_EQ(sheet_->SlideCount(), 1);
    EXPECT_EQ(sheet_->FilesNotShown(), 6);
}

TEST_F(SheetDocumentTest, TheFocusFollowsItsRules) {
    Scan({"A.JPG", "B.JPG"});
    const SheetDocument::SlidePtr a = Slide("A.JPG"), b = Slide("B.JPG");
    sheet_->SelectSlide(a);
    EXPECT_EQ(a->GetMark(), SheetSlide::Mark::kFocused);
    host_.TakeLog();

    // The focused slide again: the bars are emptied and the focus stays.
    EXPECT_EQ(sheet_->SetFocusedSlide(a), nullptr);
    EXPECT_EQ(host_.TakeLog(), std::vector<std::string>{"bars cleared"});
    EXPECT_EQ(sheet_->GetFocusedSlide(), a);

    // Another slide takes it; the previous one stays selected, and an
    // unpinned close-up follows the new focus.
    sheet_->SelectSlide(b);
    EXPECT_EQ(a->GetMark(), SheetSlide::Mark::kSelected);
    EXPECT_EQ(b->GetMark(), SheetSlide::Mark::kFocused);
    EXPECT_EQ(host_.TakeLog(), (std::vector<std::string>{"bars B.JPG", "close-up B.JPG"}));

    // Null after the last selected image's file went (as the watcher's
    // rescan found): bars emptied, focus as it was.
    fs::remove(temp_.path() / "sheet" / "B.JPG");
    sheet_->ReadFileFacts();
    EXPECT_EQ(sheet_->SetFocusedSlide(nullptr), nullptr);
    EXPECT_EQ(host_.TakeLog(), std::vector<std::string>{"bars cleared"});
    EXPECT_EQ(sheet_->GetFocusedSlide(), b);
}

TEST_F(SheetDocumentTest, DeselectingAndAskingForTheFocusedImage) {
    Scan({"A.JPG", "B.JPG"});
    const SheetDocument::SlidePtr a = Slide("A.JPG"), b = Slide("B.JPG");
    NimbalCore::ImageRendering* focused = a->GetRendering();
    EXPECT_FALSE(sheet_->GetFocusedImage(&focused)) << "slides but nothing selected";
    EXPECT_EQ(focused, nullptr);
    EXPECT_FALSE(sheet_->DeselectSlide(a)) << "not selected";
    EXPECT_FALSE(sheet_->DeselectSlide(nullptr));

    // Without a sheet view nothing takes the focus: the last selected slide
    // stands for it.
    host_.sheetView = false;
    sheet_->SelectSlide(b);
    sheet_->SelectSlide(a);
    EXPECT_EQ(sheet_->GetFocusedSlide(), nullptr);
    ASSERT_TRUE(sheet_->GetFocusedImage(&focused));
    EXPECT_EQ(focused, a->GetRendering());
    host_.sheetView = true;

    EXPECT_TRUE(sheet_->DeselectSlide(a));
    EXPECT_EQ(a->GetMark(), SheetSlide::Mark::kNotSelected);
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"B.JPG"});
}

TEST_F(SheetDocumentTest, RestoringASelectionSkipsSlidesThatLeftAndAnEmptyOneClearsIt) {
    Scan({"A.JPG", "B.JPG", "C.JPG"});
    sheet_->SelectSlide(Slide("C.JPG"));
    sheet_->SelectSlide(Slide("A.JPG"));
    const UndoSelection saved = *sheet_->GetUndoSelection();
    sheet_->RestoreSelection({});
    EXPECT_TRUE(sheet_->GetSelectionState().empty());
    EXPECT_EQ(sheet_->GetFocusedSlide(), nullptr);

    fs::remove(temp_.path() / "sheet" / "C.JPG");
    sheet_->CheckForFolderChanges();
    queue_->Drain();
    sheet_->RestoreSelection(saved);
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"A.JPG"});
    EXPECT_EQ(Slide("A.JPG")->GetMark(), SheetSlide::Mark::kFocused);
}

TEST_F(SheetDocumentTest, SaveWithAFailingImage) {
    struct Row {
        const char* name;
        std::deque<int> answers;
        bool result;
        bool stillModified;
        size_t questions;
        std::vector<std::string> told; // after the close question
    } rows[] = {
        // No stops the save: the close is cancelled and the mark stays.
        {"no", {kSaveQuestionNo}, false, true, 1, {}},
        // Yes goes on; the failed image keeps its changes, so does the mark.
        {"yes", {kSaveQuestionYes, kSaveQuestionYes}, true, true, 2, {}},
        // Yes to All asks no more and saves the others; the end says how
        // many were saved, since the later failures passed without a word.
        {"yes to all", {kSaveQuestionYesToAll}, true, true, 1, {"1 of 3 images were saved; 2 could not be saved."}},
    };
    Scan({"A.JPG", "B.JPG", "C.JPG"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) {
            KindOf(name)->SetModified(true);
            KindOf(name)->writeFailure = std::string(name) == "C.JPG" ? 0 : NimbalCore::NbErrFileWriteFailed;
            KindOf(name)->metadataWrites = 0;
        }
        sheet_->SetModifiedFlag(true);
        host_.questions.clear();
        host_.saveAnswers = row.answers;
        boxes_.answers = {MessageBoxService::kAnswerYes};
        boxes_.texts.clear();
        EXPECT_EQ(sheet_->SaveModified(), row.result);
        EXPECT_EQ(std::vector<std::string>(boxes_.texts.begin() + 1, boxes_.texts.end()), row.told);
        EXPECT_EQ(sheet_->IsModified(), row.stillModified);
        EXPECT_EQ(host_.questions.size(), row.questions);
        EXPECT_EQ(host_.questions.front(),
                  "Unable to save \"" + temp_.file("sheet/A.JPG") + "\".\nContinue with the save operation?");
        EXPECT_EQ(KindOf("C.JPG")->metadataWrites, row.result ? 1 : 0);
        EXPECT_FALSE(sheet_->IsSaveInProgress());
    }
    // A file another program changed since it was read is named as such.
    KindOf("A.JPG")->writeFailure = NimbalCore::NbErrFileChangedOutside;
    host_.questions.clear();
    host_.saveAnswers = {kSaveQuestionNo};
    boxes_.answers = {MessageBoxService::kAnswerYes};
    EXPECT_FALSE(sheet_->SaveModified());
    ASSERT_EQ(host_.questions.size(), 1u);
    EXPECT_EQ(host_.questions.front(), "Unable to save \"" + temp_.file("sheet/A.JPG") +
                                           "\": another program changed the file after Lumora read it, and "
                                           "nothing was written into it.\nContinue with the save operation?");
    // Once every image wrote its settings, the mark goes.
    for (const char* name : {"A.JPG", "B.JPG"}) KindOf(name)->writeFailure = 0;
    sheet_->Save();
    EXPECT_FALSE(sheet_->IsModified());
    EXPECT_EQ(sheet_->GetLastSaveResult(), 1);
}

// The Save shows its progress, a step per slide, and Cancel stops it
// between two files: the file under way is finished, the rest keep their
// changes and the sheet its mark, and the close waits.
TEST_F(SheetDocumentTest, SaveShowsItsProgressAndCancelStopsItBetweenFiles) {
    Scan({"A.JPG", "B.JPG", "C.JPG"});
    const auto changeAll = [this] {
        for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) {
            KindOf(name)->SetModified(true);
            KindOf(name)->metadataWrites = 0;
        }
        sheet_->SetModifiedFlag(true);
        host_.TakeLog();
    };
    changeAll();
    host_.cancelAfterSteps = 1;
    boxes_.answers = {MessageBoxService::kAnswerYes};
    EXPECT_FALSE(sheet_->SaveModified()) << "a cancelled save keeps the sheet open";
    EXPECT_EQ(host_.TakeLog(), (std::vector<std::string>{"save progress 3", "save step 1", "save progress closed"}));
    EXPECT_EQ(KindOf("A.JPG")->metadataWrites + KindOf("B.JPG")->metadataWrites + KindOf("C.JPG")->metadataWrites, 1);
    EXPECT_TRUE(sheet_->IsModified());
    EXPECT_EQ(sheet_->GetLastSaveResult(), 0);
    EXPECT_FALSE(sheet_->IsSaveInProgress());

    // Not cancelled, every file is written, a step each.
    changeAll();
    host_.cancelAfterSteps = -1;
    sheet_->Save();
    EXPECT_EQ(host_.TakeLog(), (std::vector<std::string>{"save progress 3", "save step 1", "save step 2", "save step 3",
                                                         "save progress closed"}));
    EXPECT_EQ(KindOf("A.JPG")->metadataWrites + KindOf("B.JPG")->metadataWrites + KindOf("C.JPG")->metadataWrites, 3);
    EXPECT_FALSE(sheet_->IsModified());
    EXPECT_EQ(sheet_->GetLastSaveResult(), 1);
}

TEST_F(SheetDocumentTest, AChangeTheFileCannotHoldIsAFailedSaveAndKeepsTheMark) {
    Scan({"A.JPG", "B.JPG"});
    // A finished file's kind keeps the tag in memory only: it reports no
    // changes. A raw file's kind reports them and writes them.
    KindOf("A.JPG")->SetTagged(true);
    KindOf("A.JPG")->SetModified(false);
    KindOf("B.JPG")->SetTagged(true);
    ASSERT_TRUE(sheet_->IsModified());
    host_.saveAnswers = {kSaveQuestionYes};
    sheet_->Save();
    // The question says why: the file has no place for the change.
    const auto noPlace = [this](const char* name) {
        return "Unable to save \"" + temp_.file(std::string("sheet/") + name) +
               "\": the file has no place for a tag, IPTC record or setting that was changed, and nothing was "
               "written into it.\nContinue with the save operation?";
    };
    EXPECT_EQ(host_.questions, std::vector<std::string>{noPlace("A.JPG")});
    EXPECT_EQ(KindOf("A.JPG")->metadataWrites, 0);
    EXPECT_EQ(KindOf("B.JPG")->metadataWrites, 1) << "a kind that stores its changes saves as before";
    EXPECT_TRUE(sheet_->IsModified()) << "the tag of A.JPG is still not stored";
    sheet_->ImageSaved(NimbalCore::FilePathSpec(temp_.file("sheet/B.JPG")));
    EXPECT_TRUE(sheet_->IsModified()) << "another image's save leaves the mark";

    // A raw file's kind that finds no place for its tag says the same.
    host_.questions.clear();
    KindOf("B.JPG")->SetModified(true);
    KindOf("B.JPG")->writeFailure = NimbalCore::NbErrNoPlaceInFile;
    host_.saveAnswers = {kSaveQuestionYes, kSaveQuestionYes};
    sheet_->Save();
    EXPECT_EQ(host_.questions, (std::vector<std::string>{noPlace("A.JPG"), noPlace("B.JPG")}));
    KindOf("B.JPG")->writeFailure = 0;
    KindOf("B.JPG")->SetModified(false);

    // No stops the save and the close.
    host_.questions.clear();
    host_.saveAnswers = {kSaveQuestionNo};
    boxes_.answers = {MessageBoxService::kAnswerYes};
    EXPECT_FALSE(sheet_->SaveModified());
    EXPECT_EQ(host_.questions.size(), 1u);

    // Taken back, the tag leaves nothing to store: the mark can go.
    KindOf("A.JPG")->SetTagged(false);
    KindOf("A.JPG")->SetModified(false);
    sheet_->ImageSaved(NimbalCore::FilePathSpec(temp_.file("sheet/B.JPG")));
    EXPECT_FALSE(sheet_->IsModified());
}

TEST_F(SheetDocumentTest, TheCloseQuestion) {
    Scan({"A.JPG"});
    EXPECT_TRUE(sheet_->SaveModified()) << "nothing changed: no question";
    EXPECT_TRUE(boxes_.texts.empty());

    sheet_->SetModifiedFlag(true);
    boxes_.answers = {MessageBoxService::kAnswerCancel, MessageBoxService::kAnswerNo};
    EXPECT_FALSE(sheet_->SaveModified()) << "Cancel keeps the sheet open";
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Save changes to sheet?"});
    EXPECT_TRUE(sheet_->SaveModified()) << "No closes without saving";
    EXPECT_TRUE(sheet_->IsModified());

    // A read-only folder saves elsewhere: Save As of the whole sheet, once
    // the user is told why Save cannot write into it.
    ::chmod(folder_.c_str(), 0555);
    host_.TakeLog();
    host_.saveAsResult = 0;
    boxes_.answers = {MessageBoxService::kAnswerYes};
    boxes_.texts.clear();
    EXPECT_FALSE(sheet_->SaveModified());
    EXPECT_EQ(boxes_.texts, (std::vector<std::string>{"Save changes to sheet?",
                                                      "The folder " + folder_ +
                                                          " is read-only, so the changes cannot be saved into its "
                                                          "images. Choose where to save copies of them."}));
    EXPECT_EQ(host_.TakeLog(), std::vector<std::string>{"save as 1 " + std::to_string(IDS_SAVE_AS_TITLE)});
    ::chmod(folder_.c_str(), 0755);
}

TEST_F(SheetDocumentTest, ClosingWaitsForAPlayingSoundAndEmptiesTheBars) {
    Scan({"A.JPG"});
    host_.soundPlaying = true;
    host_.TakeLog();
    sheet_->Close();
    EXPECT_EQ(host_.TakeLog(),
              (std::vector<std::string>{"wait: Please wait while the current sound plays to conclusion.",
                                        "bars cleared", "panes cleared"}));
}

TEST_F(SheetDocumentTest, TheSheetsOwnRenameReordersOnceAtItsEnd) {
    Scan({"A.JPG", "B.JPG", "C.JPG"});
    sheet_->SetRenameInProgress(true);
    for (const char* name : {"A.JPG", "B.JPG"}) {
        NimbalCore::Image& image = *Slide(name)->GetRendering()->GetImage()->Get();
        const NimbalCore::FilePathSpec from = image.GetFilePathSpec();
        NimbalCore::FilePathSpec to(temp_.file(std::string("sheet/Z") + name));
        image.Close();
        image.Rename(to);
    }
    queue_->Drain();
    EXPECT_EQ(host_.reordered, 0);
    sheet_->SetRenameInProgress(false);
    queue_->Drain();
    EXPECT_EQ(host_.reordered, 1);
    EXPECT_EQ(SlideNames(), (std::vector<std::string>{"C.JPG", "ZA.JPG", "ZB.JPG"}));
}

TEST_F(SheetDocumentTest, TheWatchersChangesReachTheWindowsOnlyThroughTheQueue) {
    Scan({"A.JPG", "B.JPG"});
    sheet_->SelectSlide(Slide("B.JPG"));
    host_.TakeLog();
    // The image's file went while its slide held the focus; the watcher's
    // rescan delivers that on its own thread.
    fs::remove(temp_.path() / "sheet" / "B.JPG");
    std::thread watcher([this] { sheet_->CheckForFolderChanges(); });
    watcher.join();
    EXPECT_TRUE(host_.TakeLog().empty()) << "nothing reached the windows from the watcher";
    EXPECT_GT(queue_->Pending(), 0u);
    queue_->Drain();
    const std::vector<std::string> log = host_.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "remove 1"), log.end());
    EXPECT_TRUE(sheet_->GetSelectionState().empty());
}

TEST_F(SheetDocumentTest, AnUndoAfterItsSlideLeftTouchesNothingThatWasFreed) {
    Scan({"A.JPG", "B.JPG"});
    apptest::QuietUndoHost undoHost;
    UndoHistory history(*sheet_, undoHost);
    host_.forgetInUndo = [&history](const NimbalCore::ImageRendering* r) { history.RemoveImageFromUndo(r); };
    sheet_->SelectSlide(Slide("A.JPG"));
    sheet_->SelectSlide(Slide("B.JPG"));
    history.BeginUndo(62077, 62078, true, false, true, false, false);
    for (const char* name : {"A.JPG", "B.JPG"}) Slide(name)->GetRendering()->GetImage()->Get()->SetTagged(true);
    history.EndUndo();
    ASSERT_EQ(history.UndoCount(), 1u);

    NimbalCore::ImageRef kept = *Slide("A.JPG")->GetRendering()->GetImage();
    fs::remove(temp_.path() / "sheet" / "B.JPG");
    std::thread watcher([this] { sheet_->CheckForFolderChanges(); });
    watcher.join();
    queue_->Drain();
    ASSERT_EQ(SlideNames(), std::vector<std::string>{"A.JPG"});
    history.Undo();
    EXPECT_FALSE(kept->IsTagged());
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"A.JPG"});
    history.Redo();
    EXPECT_TRUE(kept->IsTagged());
}

TEST_F(SheetDocumentTest, AnImageAskedForByItsCloseUpIsSelectedAndScrolledIntoSight) {
    Scan({"A.JPG", "B.JPG", "C.JPG"});
    sheet_->SelectSlide(Slide("A.JPG"));
    host_.TakeLog();
    sheet_->ActivateImage(Slide("C.JPG")->GetImagePath());
    const std::vector<std::string> log = host_.TakeLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "shown");
    EXPECT_EQ(log[1], "in sight 2");
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"C.JPG"});

    // Without the sheet's own view nothing scrolls.
    host_.sheetView = false;
    sheet_->ActivateImage(Slide("B.JPG")->GetImagePath());
    const std::vector<std::string> without = host_.TakeLog();
    EXPECT_EQ(std::find(without.begin(), without.end(), "in sight 1"), without.end());
}

TEST_F(SheetDocumentTest, ClearingTheSelectionWritesTheZoomPaneAgain) {
    Scan({"A.JPG"});
    sheet_->SelectSlide(Slide("A.JPG"));
    host_.zoomPaneWrites = 0;
    sheet_->ClearSelection();
    const std::vector<std::string> log = host_.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "panes cleared"), log.end());
    EXPECT_EQ(host_.zoomPaneWrites, 1);
}

TEST_F(SheetDocumentTest, AnUnpinnedCloseUpFollowsTheFocusOnlyOnceAMouseDragHasEnded) {
    Scan({"A.JPG", "B.JPG"});
    host_.TakeLog();
    host_.inMouseDrag = true;
    sheet_->SelectSlide(Slide("A.JPG"));
    sheet_->SelectSlide(Slide("B.JPG"));
    EXPECT_EQ(host_.TakeLog(), (std::vector<std::string>{"bars A.JPG", "bars B.JPG"}));
    host_.inMouseDrag = false;
    sheet_->SelectSlide(Slide("A.JPG"));
    EXPECT_EQ(host_.TakeLog(), (std::vector<std::string>{"bars A.JPG", "close-up A.JPG"}));
}

TEST_F(SheetDocumentTest, TheViewsActivationRefreshesUnlessDeleteRunsOrTheCloseQuestionIsUp) {
    Scan({"A.JPG"});
    sheet_->SelectSlide(Slide("A.JPG"));
    host_.TakeLog();
    host_.zoomPaneWrites = 0;
    sheet_->ViewActivated();
    EXPECT_EQ(host_.TakeLog(), std::vector<std::string>{"bars A.JPG"});
    EXPECT_EQ(host_.zoomPaneWrites, 1);
    EXPECT_EQ(host_.counts, "1 images,  1 selected");

    host_.counts.clear();
    sheet_->SetDeleteInProgress(true);
    sheet_->ViewActivated();
    sheet_->SetDeleteInProgress(false);

    // The close question's box lets the windows activate while it is up.
    struct ActivatingBox : MessageBoxService {
        std::function<void()> whileUp;
        ActivatingBox() { MessageBoxService::SetCurrent(this); }
        ~ActivatingBox() override { MessageBoxService::SetCurrent(nullptr); }
        int Show(const std::string&, const std::string&, Buttons) override {
            whileUp();
            return kAnswerNo;
        }
    } box;
    bool askingSeen = false;
    box.whileUp = [this, &askingSeen] {
        askingSeen = sheet_->IsAskingToSave();
        sheet_->ViewActivated();
    };
    sheet_->SetModifiedFlag(true);
    EXPECT_TRUE(sheet_->SaveModified());
    EXPECT_TRUE(askingSeen);
    EXPECT_FALSE(sheet_->IsAskingToSave());
    EXPECT_TRUE(host_.TakeLog().empty());
    EXPECT_EQ(host_.zoomPaneWrites, 1);
    EXPECT_EQ(host_.counts, "");
}

TEST_F(SheetDocumentTest, SlidesThatLeaveSetTheModifiedMarkToWhatTheRestStillHold) {
    struct Row {
        const char* name;
        bool restChanged;
    } rows[] = {{"only the removed image was changed", false}, {"another image is changed too", true}};
    Scan({"A.JPG", "B.JPG", "C.JPG"});
    const char* removed[] = {"A.JPG", "B.JPG"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        KindOf(removed[i])->SetModified(true);
        KindOf("C.JPG")->SetModified(rows[i].restChanged);
        sheet_->SetModifiedFlag(true);
        fs::remove(temp_.path() / "sheet" / removed[i]);
        sheet_->CheckForFolderChanges();
        queue_->Drain();
        EXPECT_EQ(sheet_->IsModified(), rows[i].restChanged);
    }
}

// A selection made whole in many steps shows in the bars and an unpinned
// close-up once, with the focus it ends with: each showing renders the
// focused image (its histogram). The roads that put many slides into the
// selection or take them out: an Undo and a Redo putting back the
// selection of their step, the Edit menu's four commands, a band over many
// slides, a Shift range, and a rescan on the watcher's thread that takes
// many selected slides away.
TEST_F(SheetDocumentTest, TheBarsFollowASelectionOfManySlidesOnceWhenItIsWhole) {
    constexpr int kSlides = 12;
    for (int i = 1; i <= kSlides; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%02d.JPG", i);
        Write(name);
    }
    Scan({});
    const std::vector<SheetDocument::SlidePtr> slides = sheet_->GetSlides();
    ASSERT_EQ(slides.size(), size_t(kSlides));
    const auto nameOf = [](const SheetDocument::SlidePtr& slide) {
        return (*slide->GetRendering()->GetImage())->GetFileName();
    };
    apptest::QuietUndoHost undoHost;
    UndoHistory history(*sheet_, undoHost);
    SheetLayout layout;
    ASSERT_TRUE(layout.Layout(kSlides, 640, 4000));
    SheetSelectionTracker tracker;
    const auto selectOnly = [this](const SheetDocument::SlidePtr& slide) {
        sheet_->ClearSelection();
        sheet_->SelectSlide(slide);
    };

    struct Road {
        const char* name;
        std::function<void()> before;
        std::function<void()> road;
    } roads[] = {
        {"an Undo of a tag on every slide",
         [&] {
             SheetOrganizeCommands::SelectAll(*sheet_);
             history.BeginUndo(IDS_UNDO_TAG, IDS_REDO_TAG, false, false, true, false, false);
             for (const SheetDocument::SlidePtr& slide : slides) (*slide->GetRendering()->GetImage())->SetTagged(true);
             history.EndUndo();
             selectOnly(slides[0]);
         },
         [&] { history.Undo(); }},
        {"its Redo", [&] { selectOnly(slides[3]); }, [&] { history.Redo(); }},
        {"Select All", [&] { selectOnly(slides[2]); }, [&] { SheetOrganizeCommands::SelectAll(*sheet_); }},
        {"Select Inverse",
         [&] {
             selectOnly(slides[0]);
             sheet_->SelectSlide(slides[1]);
         },
         [&] { SheetOrganizeCommands::SelectInverse(*sheet_); }},
        {"Select Tagged",
         [&] {
             for (size_t i = 0; i < slides.size(); ++i) (*slides[i]->GetRendering()->GetImage())->SetTagged(i % 2 == 0);
             selectOnly(slides[1]);
         },
         [&] { SheetOrganizeCommands::SelectTagged(*sheet_); }},
        {"Deselect All", [&] { SheetOrganizeCommands::SelectAll(*sheet_); },
         [&] { SheetOrganizeCommands::DeselectAll(*sheet_); }},
        {"a band over every slide", [&] { tracker.BackgroundPress(*sheet_, SheetSelectionTracker::kLeftButton, 0); },
         [&] {
             int first = 0, last = 0;
             layout.VisibleRange(0, 4000, first, last);
             tracker.BandStep(*sheet_, layout.SlideRects(), first, last, IntRect{0, 0, 640, 4000});
             tracker.EndBand();
         }},
        {"a Shift range from the first slide to the last",
         [&] {
             sheet_->ClearSelection();
             const IntRect& r = layout.SlideRects()[0];
             tracker.SelectAtPoint(*sheet_, layout.SlideRects(), {r.left + 1, r.top + 1},
                                   SheetSelectionTracker::kLeftButton, 0, true);
         },
         [&] {
             const IntRect& r = layout.SlideRects()[kSlides - 1];
             tracker.SelectAtPoint(*sheet_, layout.SlideRects(), {r.left + 1, r.top + 1},
                                   SheetSelectionTracker::kLeftButton | SheetSelectionTracker::kShift, 0, true);
         }},
        {"a rescan taking the selected slides but one away",
         [&] {
             // Selected last to first: each slide that leaves held the focus.
             sheet_->ClearSelection();
             for (size_t i = slides.size(); i-- > 0;) sheet_->SelectSlide(slides[i]);
             for (size_t i = 0; i + 1 < slides.size(); ++i) fs::remove(temp_.path() / "sheet" / nameOf(slides[i]));
         },
         [&] {
             std::thread watcher([this] { sheet_->CheckForFolderChanges(); });
             watcher.join();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.before();
        queue_->Drain();
        host_.TakeLog();
        road.road();
        queue_->Drain();
        std::vector<std::string> bars, closeUps;
        for (const std::string& line : host_.TakeLog()) {
            if (line.rfind("bars ", 0) == 0) bars.push_back(line);
            if (line.rfind("close-up ", 0) == 0) closeUps.push_back(line);
        }
        EXPECT_LE(closeUps.size(), 1u);
        EXPECT_EQ(bars.size(), 1u) << "the first of them: " << (bars.empty() ? "" : bars[0]);
        if (bars.size() != 1) continue;
        if (const SheetDocument::SlidePtr focused = sheet_->GetFocusedSlide();
            focused && sheet_->HasSlide(focused.get()))
            EXPECT_EQ(bars[0], "bars " + nameOf(focused));
        else
            EXPECT_TRUE(bars[0] == "bars empty" || bars[0] == "bars cleared") << bars[0];
    }
}

} // namespace

namespace {

TEST(SheetTitle, AFolderIsCalledByItsNameAndTheRootByItsPath) {
    const std::pair<std::string, std::string> rows[] = {
        {"/photos/Shoot 12", "Shoot 12"}, {"/photos/Shoot 12/", "Shoot 12"}, {"/", "/"}};
    for (const auto& [path, title] : rows) EXPECT_EQ(SheetDocument::TitleOf(path), title) << path;
}

} // namespace

namespace {

// What a slide's window draws or asks of its file (there, locked, its
// information) is what the scans found, never a look at the file when it
// draws or the mouse moves: a file locked, unlocked or gone since is seen
// at the next rescan, which tells the slide's window.
TEST_F(SheetDocumentTest, AFilesLockAndInformationComeFromTheScans) {
    Scan({"A.JPG", "B.JPG"});
    const fs::path a = temp_.path() / "sheet" / "A.JPG";
    int told = 0;
    Slide("A.JPG")->SetObserver([&told] { ++told; });
    EXPECT_FALSE(Slide("A.JPG")->GetFileFacts().readOnly);
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        fs::permissions(a, locked ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
        const int before = told;
        EXPECT_NE(Slide("A.JPG")->GetFileFacts().readOnly, locked) << "read before the rescan";
        sheet_->ReadFileFacts();
        EXPECT_EQ(Slide("A.JPG")->GetFileFacts().readOnly, locked);
        EXPECT_FALSE(Slide("B.JPG")->GetFileFacts().readOnly);
        EXPECT_EQ(told, before + 1) << "the slide's window was not told";
        sheet_->ReadFileFacts();
        EXPECT_EQ(told, before + 1) << "told of no change";
    }
    // A file that cannot be looked at (gone, or on a source that fails)
    // keeps what was found of it.
    fs::permissions(a, fs::perms::owner_read);
    sheet_->ReadFileFacts();
    fs::remove(a);
    sheet_->ReadFileFacts();
    EXPECT_FALSE(Slide("A.JPG")->GetFileFacts().exists);
    EXPECT_TRUE(Slide("A.JPG")->GetFileFacts().readOnly);
    EXPECT_TRUE(Slide("B.JPG")->GetFileFacts().exists);
}

// A rescan that takes the focused slide away passes the focus to the last
// selected slide that stays, whatever left with it: also when the slide
// selected last left too, its file found gone by the scans' look before
// the rescan, or sent to the wastebasket by Delete with a file of the
// selection staying. The bars show the new focus, or nothing when no slide
// stays selected; the focus never names a slide that left.
TEST_F(SheetDocumentTest, TheFocusLeavesWithItsSlideForTheLastSelectedThatStays) {
    using Names = std::vector<std::string>;
    const struct Row {
        const char* what;
        Names selected; // in this order; then the focus goes to `focused`
        std::string focused;
        Names goneBeforeLook; // gone before the scans last looked at the files
        Names gone;           // gone before the rescan
        bool replaced;        // the focused file replaced by another picture
        bool byDelete;        // `gone` goes by Delete of the selection, the rest refused
        std::string focusAfter;
        std::string bars; // the bars' last showing
    } rows[] = {
        {"the focused slide, selected last",
         {"A.JPG", "B.JPG"},
         "B.JPG",
         {},
         {"B.JPG"},
         false,
         false,
         "A.JPG",
         "bars A.JPG"},
        {"the focused slide, selected before another",
         {"A.JPG", "B.JPG", "C.JPG"},
         "B.JPG",
         {},
         {"B.JPG"},
         false,
         false,
         "C.JPG",
         "bars C.JPG"},
        {"the focused slide and the one selected last, seen gone before",
         {"A.JPG", "B.JPG", "C.JPG"},
         "B.JPG",
         {"C.JPG"},
         {"B.JPG"},
         false,
         false,
         "A.JPG",
         "bars A.JPG"},
        {"the focused slide selected last, and one before it seen gone before",
         {"A.JPG", "C.JPG", "B.JPG"},
         "B.JPG",
         {"C.JPG"},
         {"B.JPG"},
         false,
         false,
         "A.JPG",
         "bars A.JPG"},
        {"the focused slide's file replaced by another picture",
         {"A.JPG", "B.JPG"},
         "B.JPG",
         {},
         {},
         true,
         false,
         "A.JPG",
         "bars A.JPG"},
        {"Delete, the focused slide and the one selected last, a third file staying",
         {"A.JPG", "B.JPG", "C.JPG"},
         "B.JPG",
         {},
         {"B.JPG", "C.JPG"},
         false,
         true,
         "A.JPG",
         "bars A.JPG"},
        {"the one selected slide", {"B.JPG"}, "B.JPG", {}, {"B.JPG"}, false, false, "", "bars cleared"},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sheet_->Close();
        sheet_ = std::make_shared<SheetDocument>(queue_, nullptr);
        sheet_->SetHost(&host_);
        const std::string folder = "sheet" + std::to_string(++round);
        fs::create_directories(temp_.path() / folder);
        for (const char* name : {"A.JPG", "B.JPG", "C.JPG", "D.JPG"}) {
            kinds_.opens[name] = {"JPEG"};
            temp_.write(folder + "/" + name, std::string("image ") + name);
        }
        sheet_->SetFolder(NimbalCore::FilePathSpec(temp_.file(folder)));
        sheet_->ScanFolder();
        queue_->Drain();
        for (const std::string& name : row.selected) sheet_->SelectSlide(Slide(name));
        sheet_->SetFocusedSlide(Slide(row.focused));
        ASSERT_EQ(sheet_->GetFocusedSlide(), Slide(row.focused));
        for (const std::string& name : row.goneBeforeLook) fs::remove(temp_.path() / folder / name);
        sheet_->ReadFileFacts();
        if (row.byDelete) {
            FakeTrash trash;
            trash.removesFiles = true;
            for (const std::string& name : row.selected)
                if (std::find(row.gone.begin(), row.gone.end(), name) == row.gone.end())
                    trash.refused.insert((temp_.path() / folder / name).string());
            DeleteCommand::Run(*sheet_, {});
            ASSERT_EQ(trash.calls.size(), 1u);
            ASSERT_EQ(SelectedNames(), row.selected) << "the selection stays while a file of it does";
        } else {
            for (const std::string& name : row.gone) fs::remove(temp_.path() / folder / name);
        }
        if (row.replaced) {
            fs::remove(temp_.path() / folder / row.focused);
            temp_.write(folder + "/" + row.focused, "another picture under the name");
        }
        const SheetDocument::SlidePtr left = Slide(row.focused);
        host_.TakeLog();
        sheet_->CheckForFolderChanges();
        queue_->Drain();

        ASSERT_FALSE(sheet_->HasSlide(left.get()));
        const SheetDocument::SlidePtr focus = sheet_->GetFocusedSlide();
        EXPECT_TRUE(!focus || sheet_->HasSlide(focus.get())) << "the focus names a slide that left";
        EXPECT_EQ(focus ? (*focus->GetRendering()->GetImage())->GetFileName() : std::string(), row.focusAfter);
        if (focus) {
            EXPECT_EQ(focus->GetMark(), SheetSlide::Mark::kFocused);
        }
        Names bars;
        for (const std::string& line : host_.TakeLog())
            if (line.rfind("bars ", 0) == 0) bars.push_back(line);
        ASSERT_FALSE(bars.empty()) << "the bars were not told";
        EXPECT_EQ(bars.back(), row.bars);
    }
}

} // namespace
