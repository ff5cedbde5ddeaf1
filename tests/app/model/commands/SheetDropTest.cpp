// Drags of slides and drops onto contact sheets over real folders: what a
// drag carries, which effect a drag over a sheet gets, and drops of another
// sheet's images and of other programs' files.
#include "FakeKinds.h"
#include "FakeSheetSeams.h"
#include "HeldGate.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ProgressCB.h"
#include "SheetDocument.h"
#include "SheetDragData.h"
#include "SheetDrop.h"
#include "ScratchMount.h"
#include "TempFolder.h"
#include "UnansweredPipe.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A progress window that keeps what the drop told it, and how many
// messages were up when it closed (none may be: it disables the program).
class SheetDropRecordedProgress : public SheetDrop::Progress, public NimbalCore::ProgressCB {
public:
    explicit SheetDropRecordedProgress(const std::vector<std::string>& messages) : messages_(messages) {}
    NimbalCore::ProgressCB* Open(int count) override {
        opened.push_back(count);
        return this;
    }
    void Close() override {
        if (!opened.empty() && messagesAtClose < 0) messagesAtClose = int(messages_.size());
    }
    bool Progress(int percent) override {
        percents.push_back(percent);
        return true;
    }
    std::vector<int> opened;
    std::vector<int> percents;
    int messagesAtClose = -1;

private:
    const std::vector<std::string>& messages_;
};

// Stands for a source that stopped answering: whoever opens the file waits
// there until the test lets it go.
using SheetDropStalledOpen = lumora::test::HeldGate;

class SheetDropTest : public ::testing::Test {
protected:
    void SetUp() override { scope_ = std::make_unique<coretest::FactoryScope>(kinds_); }
    void TearDown() override {
        for (const std::shared_ptr<SheetDocument>& sheet : sheets_) sheet->Close();
        for (const std::string& folder : readOnly_) ::chmod(folder.c_str(), 0755);
        sheets_.clear();
        scope_.reset();
    }
    // A folder of that name holding the files (JPEG images and their sound
    // files), shown as a sheet with every slide selected in list order.
    std::shared_ptr<SheetDocument> SheetOf(const std::string& name, const std::vector<std::string>& files,
                                           std::chrono::milliseconds rescanPeriod = std::chrono::milliseconds(100000)) {
        const fs::path folder = temp_.path() / name;
        fs::create_directories(folder);
        const auto isImage = [](const std::string& file) {
            return file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0;
        };
        for (const std::string& file : files) {
            if (isImage(file)) kinds_.opens[file] = {"JPEG"};
            std::ofstream(folder / file) << "bytes of " << file;
        }
        auto sheet = std::make_shared<SheetDocument>(queue_, nullptr, rescanPeriod);
        sheet->SetHost(&host_);
        EXPECT_TRUE(sheet->Open(folder.string()));
        const int images = int(std::count_if(files.begin(), files.end(), isImage));
        EXPECT_TRUE(queue_->DrainUntil([&] { return sheet->SlideCount() == images; }, 5000));
        for (const SheetDocument::SlidePtr& slide : sheet->GetSlides()) sheet->SelectSlide(slide);
        sheets_.push_back(sheet);
        return sheet;
    }
    std::string Folder(const std::string& name) { return (temp_.path() / name).string(); }
    // A sheet of a.jpg whose watcher is held inside the open of a picture
    // that arrived after the sheet opened, until the stand-in is released
    // (at the latest when the test lets go of it); null when the watcher
    // never came to the picture.
    std::shared_ptr<SheetDocument> HeldSheet(const std::string& name,
                                             const std::shared_ptr<SheetDropStalledOpen>& open) {
        const std::string stalled = "stalled-" + name + ".jpg";
        kinds_.opens[stalled] = {"JPEG"};
        kinds_.beforeOpen[stalled] = [open](coretest::KindImage*) { open->Hold(); };
        auto held = SheetOf(name, {"a.jpg"}, std::chrono::milliseconds(1));
        std::ofstream(fs::path(Folder(name)) / stalled) << "bytes of " << stalled;
        if (!lumora::test::WaitUntil([&] { return open->Entered(); })) return nullptr;
        return held;
    }
    // Runs a step of the window's thread elsewhere, and releases the held
    // open once the step ended or the wait gave up: whether it ended while
    // the open was held, and its answer.
    static std::pair<bool, bool> RunWhileHeld(const std::function<bool()>& step, SheetDropStalledOpen& open) {
        auto running = std::async(std::launch::async, step);
        const bool done = lumora::test::WaitUntil(
            [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        open.Release();
        return {done, running.get()};
    }
    void MakeReadOnly(const std::string& name) {
        ::chmod(Folder(name).c_str(), 0555);
        readOnly_.push_back(Folder(name));
    }

    lumora::test::TempFolder temp_;
    coretest::FakeKinds kinds_;
    std::unique_ptr<coretest::FactoryScope> scope_;
    std::shared_ptr<sheettest::DrainedQueue> queue_ = std::make_shared<sheettest::DrainedQueue>();
    sheettest::LoggingSheetHost host_;
    sheettest::SheetBoxes boxes_;
    std::vector<std::shared_ptr<SheetDocument>> sheets_;
    std::vector<std::string> readOnly_;
};

TEST_F(SheetDropTest, ADragCarriesTheSelectedImagesWithTheirSoundsAndOnlyThisProcessReadsIt) {
    auto sheet = SheetOf("harbour", {"a.jpg", "a.wav", "b.jpg", "c.jpg", "c.wav"});
    ASSERT_EQ(sheet->SlideCount(), 3);
    sheet->ClearSelection();
    sheet->SelectSlide(sheet->GetSlides()[2]);
    sheet->SelectSlide(sheet->GetSlides()[0]);
    const SheetDragData data = SheetDragData::FromSelection(sheet);
    const std::string folder = Folder("harbour") + "/";
    EXPECT_EQ(data.images, (std::vector<std::string>{folder + "c.jpg", folder + "a.jpg"}));
    EXPECT_EQ(data.files,
              (std::vector<std::string>{folder + "c.jpg", folder + "c.wav", folder + "a.jpg", folder + "a.wav"}));

    const std::optional<SheetDragData> back = SheetDragData::Decode(data.Encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->images, data.images);
    EXPECT_EQ(back->SourceSheet(), sheet);
    ASSERT_EQ(back->SourceSlides().size(), 2u);
    EXPECT_EQ(back->SourceSlides()[0], sheet->GetSlides()[2]);

    std::vector<uint8_t> cut = data.Encode();
    cut.pop_back();
    EXPECT_FALSE(SheetDragData::Decode(cut));
    std::vector<uint8_t> otherProcess = data.Encode();
    otherProcess[0] ^= 0x5a;
    EXPECT_FALSE(SheetDragData::Decode(otherProcess));
    EXPECT_FALSE(SheetDragData::Decode({}));
}

TEST_F(SheetDropTest, ADragOverASheetIsRefusedOnItsOwnSheetAndOnAReadOnlyFolder) {
    auto sheet = SheetOf("pier", {"a.jpg"});
    EXPECT_EQ(SheetDrop::DragOverEffect(*sheet, false), SheetDrop::Effect::kMove);
    EXPECT_EQ(SheetDrop::DragOverEffect(*sheet, true), SheetDrop::Effect::kCopy);
    EXPECT_TRUE(SheetDrop::SourceAllowsMove(*sheet));
    sheet->SetOwnDragInProgress(true);
    EXPECT_EQ(SheetDrop::DragOverEffect(*sheet, true), SheetDrop::Effect::kNone);
    sheet->SetOwnDragInProgress(false);
    // As the sheet's scans find the folder: a drag asks at every move.
    MakeReadOnly("pier");
    EXPECT_EQ(SheetDrop::DragOverEffect(*sheet, false), SheetDrop::Effect::kMove);
    sheet->ReadFileFacts();
    EXPECT_EQ(SheetDrop::DragOverEffect(*sheet, false), SheetDrop::Effect::kNone);
    EXPECT_FALSE(SheetDrop::SourceAllowsMove(*sheet));
}

TEST_F(SheetDropTest, ImagesFromAnotherSheetAreCopiedOrMovedWithTheirSoundsAndNeverOntoTheirOwnSheet) {
    struct Row {
        const char* name;
        SheetDrop::Effect effect;
        bool leftInSource;
    } rows[] = {
        {"copy", SheetDrop::Effect::kCopy, true},
        {"move", SheetDrop::Effect::kMove, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string from = std::string("from-") + row.name, to = std::string("to-") + row.name;
        auto source = SheetOf(from, {"a.jpg", "a.wav", "b.jpg"});
        auto target = SheetOf(to, {"z.jpg"});
        const SheetDragData data = SheetDragData::FromSelection(source);
        EXPECT_FALSE(SheetDrop::DropSheetImages(*source, data, row.effect, nullptr));
        ASSERT_TRUE(SheetDrop::DropSheetImages(*target, data, row.effect, nullptr));
        for (const char* file : {"a.jpg", "a.wav", "b.jpg"}) {
            EXPECT_TRUE(fs::exists(fs::path(Folder(to)) / file)) << file;
            EXPECT_EQ(fs::exists(fs::path(Folder(from)) / file), row.leftInSource) << file;
        }
        EXPECT_TRUE(boxes_.texts.empty());
    }
}

TEST_F(SheetDropTest, FilesFromAnotherProgramNeverReplaceAFileOfTheirNameAndAReadOnlySourceIsCopied) {
    auto target = SheetOf("deck", {"a.jpg"});
    const fs::path outside = temp_.path() / "outside";
    fs::create_directories(outside);
    for (const char* file : {"a.jpg", "n.jpg", "m.jpg", "r.jpg"}) std::ofstream(outside / file) << "outside " << file;
    ::chmod((outside / "r.jpg").c_str(), 0444);
    const std::vector<std::string> paths{(outside / "a.jpg").string(), (outside / "n.jpg").string(),
                                         (outside / "r.jpg").string()};
    ASSERT_TRUE(SheetDrop::DropFiles(*target, paths, SheetDrop::Effect::kMove));
    std::ifstream kept(fs::path(Folder("deck")) / "a.jpg");
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "bytes of a.jpg");
    EXPECT_TRUE(fs::exists(outside / "a.jpg"));
    EXPECT_TRUE(fs::exists(fs::path(Folder("deck")) / "n.jpg"));
    EXPECT_FALSE(fs::exists(outside / "n.jpg"));
    EXPECT_TRUE(fs::exists(fs::path(Folder("deck")) / "r.jpg"));
    EXPECT_TRUE(fs::exists(outside / "r.jpg"));
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_NE(boxes_.texts[0].find("\"a.jpg\" already exists"), std::string::npos) << boxes_.texts[0];

    // A copy leaves the file where it was.
    ASSERT_TRUE(SheetDrop::DropFiles(*target, {(outside / "m.jpg").string()}, SheetDrop::Effect::kCopy));
    EXPECT_TRUE(fs::exists(outside / "m.jpg"));
    EXPECT_TRUE(fs::exists(fs::path(Folder("deck")) / "m.jpg"));

    // Onto a read-only folder nothing is tried.
    MakeReadOnly("deck");
    target->ReadFileFacts();
    EXPECT_FALSE(SheetDrop::DropFiles(*target, {(outside / "m.jpg").string()}, SheetDrop::Effect::kCopy));
}

TEST_F(SheetDropTest, ACoreFailureIsReportedWithTheDropsAction) {
    auto source = SheetOf("quay", {"a.jpg"});
    auto target = SheetOf("slip", {});
    // A file the copy cannot read: the core's copy fails.
    const fs::path file = fs::path(Folder("quay")) / "a.jpg";
    fs::remove(file);
    const SheetDragData data = SheetDragData::FromSelection(source);
    ASSERT_TRUE(SheetDrop::DropSheetImages(*target, data, SheetDrop::Effect::kCopy, nullptr));
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "Unable to copy selection into the destination folder.\n Either the file(s) already "
                               "exist in this folder or they are in use by another application.");
}

TEST_F(SheetDropTest, ADropOfSeveralFilesShowsItsProgressAndClosesItBeforeAnyMessage) {
    auto target = SheetOf("pier", {"a.jpg"});
    const fs::path outside = temp_.path() / "outside";
    fs::create_directories(outside);
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) std::ofstream(outside / file) << "outside " << file;

    // Three files, one of them clashing: the window follows each file and
    // is gone before the clash is reported.
    SheetDropRecordedProgress progress(boxes_.texts);
    ASSERT_TRUE(SheetDrop::DropFiles(
        *target, {(outside / "a.jpg").string(), (outside / "b.jpg").string(), (outside / "c.jpg").string()},
        SheetDrop::Effect::kCopy, &progress));
    EXPECT_EQ(progress.opened, std::vector<int>{3});
    EXPECT_EQ(progress.percents, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(progress.messagesAtClose, 0);
    EXPECT_EQ(boxes_.texts.size(), 1u);
    EXPECT_TRUE(fs::exists(fs::path(Folder("pier")) / "b.jpg"));
    EXPECT_TRUE(fs::exists(fs::path(Folder("pier")) / "c.jpg"));

    // One file needs no window.
    SheetDropRecordedProgress single(boxes_.texts);
    ASSERT_TRUE(SheetDrop::DropFiles(*target, {(outside / "d.jpg").string()}, SheetDrop::Effect::kCopy, &single));
    EXPECT_TRUE(single.opened.empty());
    EXPECT_TRUE(fs::exists(fs::path(Folder("pier")) / "d.jpg"));
}

// A rescan held inside the open of a new file (a network folder that
// stopped answering) holds no drop onto its sheet: files from another
// program and images from another sheet, copied or moved, arrive at once,
// and once the open returns the sheet shows them with the held picture.
TEST_F(SheetDropTest, ADropIsNotHeldByARescanWaitingInTheOpenOfAFile) {
    struct Row {
        const char* name;
        bool fromSheet;
        SheetDrop::Effect effect;
    } rows[] = {
        {"files-copy", false, SheetDrop::Effect::kCopy},
        {"files-move", false, SheetDrop::Effect::kMove},
        {"images-copy", true, SheetDrop::Effect::kCopy},
        {"images-move", true, SheetDrop::Effect::kMove},
    };
    const fs::path outside = temp_.path() / "outside";
    fs::create_directories(outside);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name, dropped = "dropped-" + name + ".jpg";
        std::shared_ptr<SheetDocument> source;
        if (row.fromSheet) {
            source = SheetOf("from-" + name, {dropped});
        } else {
            kinds_.opens[dropped] = {"JPEG"};
            std::ofstream(outside / dropped) << "outside " << dropped;
        }
        const auto open = std::make_shared<SheetDropStalledOpen>();
        auto held = HeldSheet("held-" + name, open);
        ASSERT_TRUE(held) << "the rescan never opened the file";

        const auto [done, dropDone] = RunWhileHeld(
            [&] {
                if (!row.fromSheet) return SheetDrop::DropFiles(*held, {(outside / dropped).string()}, row.effect);
                return SheetDrop::DropSheetImages(*held, SheetDragData::FromSelection(source), row.effect, nullptr);
            },
            *open);
        EXPECT_TRUE(done) << "the drop waited for the held rescan";
        EXPECT_TRUE(dropDone);
        EXPECT_TRUE(fs::exists(fs::path(Folder("held-" + name)) / dropped));
        const fs::path from = row.fromSheet ? fs::path(Folder("from-" + name)) : outside;
        EXPECT_EQ(fs::exists(from / dropped), row.effect == SheetDrop::Effect::kCopy);
        EXPECT_TRUE(queue_->DrainUntil([&] { return held->SlideCount() == 3; }, 10000)) << held->SlideCount();
        EXPECT_TRUE(boxes_.texts.empty());
    }
}

// Slides moved out of a held sheet: the sheet they came from reads its
// folder on the window's thread once the drag is over, and that is not
// held by its watcher either; the moved picture then leaves it.
TEST_F(SheetDropTest, TheRescanAfterADragOutOfAHeldSheetIsNotHeldByItsWatcher) {
    const auto open = std::make_shared<SheetDropStalledOpen>();
    auto held = HeldSheet("held-out", open);
    ASSERT_TRUE(held) << "the rescan never opened the file";
    auto onto = SheetOf("onto", {"t.jpg"});
    ASSERT_TRUE(
        SheetDrop::DropSheetImages(*onto, SheetDragData::FromSelection(held), SheetDrop::Effect::kMove, nullptr));
    EXPECT_TRUE(fs::exists(fs::path(Folder("onto")) / "a.jpg"));

    const auto [done, rescanned] = RunWhileHeld(
        [&] {
            held->CheckForFolderChanges();
            return true;
        },
        *open);
    EXPECT_TRUE(done) << "the rescan after the drag waited for the held one";
    EXPECT_TRUE(rescanned);
    // The held picture alone.
    EXPECT_TRUE(queue_->DrainUntil([&] { return held->SlideCount() == 1; }, 10000)) << held->SlideCount();
    EXPECT_TRUE(boxes_.texts.empty());
}

// A picture removed while the held watcher opens it (the window's own
// rescan meanwhile saw it go) gets no slide once the open returns: no later
// rescan would take such a slide away.
TEST_F(SheetDropTest, APictureThatLeftWhileItWasOpenedGetsNoSlide) {
    const auto open = std::make_shared<SheetDropStalledOpen>();
    auto held = HeldSheet("held-gone", open);
    ASSERT_TRUE(held) << "the rescan never opened the file";
    fs::remove(fs::path(Folder("held-gone")) / "stalled-held-gone.jpg");
    const auto [done, rescanned] = RunWhileHeld(
        [&] {
            held->CheckForFolderChanges();
            return true;
        },
        *open);
    EXPECT_TRUE(done && rescanned);
    // A picture that arrives later shows once the held rescan is over (the
    // watcher rescans in turn): by then the removed one would have shown.
    kinds_.opens["later.jpg"] = {"JPEG"};
    std::ofstream(fs::path(Folder("held-gone")) / "later.jpg") << "bytes of later.jpg";
    EXPECT_TRUE(queue_->DrainUntil([&] { return held->SlideCount() >= 2; }, 10000)) << held->SlideCount();
    std::vector<std::string> shown;
    for (const SheetDocument::SlidePtr& slide : held->GetSlides()) shown.push_back(slide->GetImagePath().GetFileName());
    EXPECT_EQ(shown, (std::vector<std::string>{"a.jpg", "later.jpg"}));
}

} // namespace

namespace {

// The drop's first line; the cause the system gave follows it on its own.
const char kDropCopyFailed[] = "Unable to copy selection into the destination folder.";
const char kDropMoveFailed[] = "Unable to move selection into the destination folder.";

} // namespace

// Files from another program meet a full disk, a disk that answers writes
// with an input/output error, or a pipe among them: the drop's first line
// stands, and under it the cause the system gave instead of the guess
// (files already there or in use). The file that could not go stays where
// it was.
TEST_F(SheetDropTest, ADropTheSystemRefusesSaysWhy) {
    const fs::path outside = temp_.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "big.jpg") << std::string(64 * 1024, 'b');
    if (lumora::test::CanMountScratch()) {
        const struct {
            const char* folder;
            lumora::test::Scratch kind;
            const char* cause;
        } disks[] = {
            {"full", lumora::test::Scratch::Full, "The disk is full"},
            {"failing", lumora::test::Scratch::InputOutputError, "The disk reported an input/output error"},
        };
        for (const auto& d : disks) {
            SCOPED_TRACE(d.folder);
            fs::create_directories(Folder(d.folder));
            const std::string told = lumora::test::InScratch(Folder(d.folder), d.kind, [&] {
                auto target = SheetOf(d.folder, {});
                if (d.kind == lumora::test::Scratch::Full && !lumora::test::FillUp(Folder(d.folder)))
                    return std::string("the disk did not fill");
                std::string wrong;
                for (const auto effect : {SheetDrop::Effect::kCopy, SheetDrop::Effect::kMove}) {
                    boxes_.texts.clear();
                    SheetDrop::DropFiles(*target, {(outside / "big.jpg").string()}, effect);
                    const std::string expected =
                        std::string(effect == SheetDrop::Effect::kCopy ? kDropCopyFailed : kDropMoveFailed) + "\n" +
                        d.cause + ".";
                    if (boxes_.texts != std::vector<std::string>{expected})
                        wrong += "told: " + (boxes_.texts.empty() ? std::string("nothing") : boxes_.texts[0]) + "; ";
                }
                if (fs::exists(fs::path(Folder(d.folder)) / "big.jpg")) wrong += "a part of the file arrived; ";
                return wrong;
            });
            if (told == lumora::test::kScratchNotMade && d.kind == lumora::test::Scratch::InputOutputError) continue;
            EXPECT_EQ(told, "");
            EXPECT_TRUE(fs::exists(outside / "big.jpg"));
        }
    }

    auto target = SheetOf("deck", {});
    std::ofstream(outside / "n.jpg") << "n";
    std::ofstream(outside / "m.jpg") << "m";
    const lumora::test::UnansweredPipe pipe((outside / "pipe.jpg").string());
    boxes_.texts.clear();
    EXPECT_TRUE(pipe.ReturnsUnanswered([&] {
        SheetDrop::DropFiles(*target, {(outside / "n.jpg").string(), pipe.path(), (outside / "m.jpg").string()},
                             SheetDrop::Effect::kCopy);
    }));
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{std::string(kDropCopyFailed) +
                                                     "\nIt is not a regular file (a folder, pipe or device has "
                                                     "that name)."});
    EXPECT_TRUE(fs::exists(fs::path(Folder("deck")) / "n.jpg"));
    EXPECT_FALSE(fs::exists(fs::path(Folder("deck")) / "pipe.jpg"));
}
