// The contact sheet's sort and selection commands headless, over a real
// folder read by the core with the test kinds: the slide order of each
// mode, the same mode chosen again, and the selection, focus and counts
// each selection command leaves.
#include "FakeKinds.h"
#include "FakeSheetSeams.h"
#include "Image.h"
#include "SheetDocument.h"
#include "SheetOrganizeCommands.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

// Each test fills the sheet through Scan or ScanTimed, runs a command on it and compares what the
// sheet then reports. For selection tests, SelectByMarks sets the start, and Marks, Names and the
// host's counts describe the result as short strings. The sheet and the fixture share one queue,
// which is drained after a scan and after a selection change before anything is read. A new test
// has to keep that order.
class SheetOrganizeTest : public ::testing::Test {
protected:
    // The folder has to exist before ScanTimed writes into it, and the factory scope is in place
    // before a sheet can open an image.
    void SetUp() override {
        fs::create_directories(temp_.path() / "sheet");
        scope_ = std::make_unique<coretest::FactoryScope>(kinds_);
        sheet_ = std::make_shared<SheetDocument>(queue_, nullptr);
        // The sheet gets a plain pointer to a fixture member, so TearDown closes and releases the
        // sheet before the members go.
        sheet_->SetHost(&host_);
    }
    // Undoes SetUp in reverse: the sheet goes first, while the test kinds are still in scope.
    void TearDown() override {
        sheet_->Close();
        sheet_.reset();
        scope_.reset();
    }
    // Each name with its capture time, read as the watcher's first scan.
    void ScanTimed(const std::map<std::string, time_t>& images) {
        for (const auto& [name, time] : images) {
            kinds_.opens[name] = {"JPEG"};
            // The time is copied into the lambda by name because C++17 cannot capture a structured
            // binding directly. The hook is keyed by bare file name, not by path, and sets the
            // time on the image object.
            kinds_.beforeOpen[name] = [time = time](coretest::KindImage* image) { image->captureTime_ = time; };
            temp_.write("sheet/" + name, "image " + name);
        }
        // The scan starts only after the last file is written, so a single pass finds them all.
        sheet_->SetFolder(NimbalCore::FilePathSpec(temp_.file("sheet")));
        sheet_->ScanFolder();
        queue_->Drain();
    }
    // Gives each image time 0, for tests where dates do not matter. An empty list leaves an
    // existing folder with no images.
    void Scan(std::initializer_list<const char*> names) {
        std::map<std::string, time_t> images;
        for (const char* name : names) images[name] = 0;
        ScanTimed(images);
    }
    static std::string NameOf(const SheetDocument::SlidePtr& slide) {
        return (*slide->GetRendering()->GetImage())->GetFileName();
    }
    // Gives null for a name that is not on the sheet. Callers use the result unchecked, so ask
    // only for scanned names.
    SheetDocument::SlidePtr Slide(const std::string& name) {
        for (const SheetDocument::SlidePtr& slide : sheet_->GetSlides())
            if (NameOf(slide) == name) return slide;
        return nullptr;
    }
    // Keeps the order it is given, so comparing the result checks order as well as membership.
    std::vector<std::string> Names(const std::vector<SheetDocument::SlidePtr>& slides) {
        std::vector<std::string> names;
        for (const SheetDocument::SlidePtr& slide : slides) names.push_back(NameOf(slide));
        return names;
    }
    // Each slide's mark: "-" unselected, "s" selected, "F" focused.
    std::string Marks() {
        std::string marks;
        // Focus is looked at first because a focused slide is also in the selection: "sssF" stands
        // for four selected slides.
        for (const SheetDocument::SlidePtr& slide : sheet_->GetSlides())
            marks += slide->GetMark() == SheetSlide::Mark::kFocused ? 'F' : slide->IsSelected() ? 's' : '-';
        return marks;
    }
    // Only '-' is told apart: 's' and 'F' both select the slide, from left to right, and the sheet
    // itself decides the focus. The string must not be longer than the sheet, as the index is
    // unchecked.
    void SelectByMarks(const std::string& marks) {
        sheet_->ClearSelection();
        const std::vector<SheetDocument::SlidePtr> slides = sheet_->GetSlides();
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i] != '-') sheet_->SelectSlide(slides[i]);
        queue_->Drain();
    }

    lumora::test::TempFolder temp_;
    coretest::FakeKinds kinds_;
    std::unique_ptr<coretest::FactoryScope> scope_;
    std::shared_ptr<sheettest::DrainedQueue> queue_ = std::make_shared<sheettest::DrainedQueue>();
    sheettest::LoggingSheetHost host_;
    sheettest::SheetBoxes boxes_;
    std::shared_ptr<SheetDocument> sheet_;
};

TEST_F(SheetOrganizeTest, SortingOrdersByCaseBlindNameOrByTimeThenNameAndKeepsTheMode) {
    // Three images tie at 100, so their names decide among them, while c.JPG at 50 comes first by
    // date though last by name.
    ScanTimed({{"b.JPG", 100}, {"A.JPG", 100}, {"c.JPG", 50}, {"AB.JPG", 100}});
    EXPECT_EQ(Names(sheet_->GetSlides()), (std::vector<std::string>{"A.JPG", "AB.JPG", "b.JPG", "c.JPG"}));

    // The rows run in turn on one sheet, so the second depends on the mode the first left behind.
    struct Row {
        int mode;
        bool changes;
        std::vector<std::string> order;
    } rows[] = {
        {SheetOrganizeCommands::kByDate, true, {"c.JPG", "A.JPG", "AB.JPG", "b.JPG"}},
        // The same mode again leaves the sheet and the kept mode alone.
        {SheetOrganizeCommands::kByDate, false, {"c.JPG", "A.JPG", "AB.JPG", "b.JPG"}},
        {SheetOrganizeCommands::kByName, true, {"A.JPG", "AB.JPG", "b.JPG", "c.JPG"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // Set back to 7 for each row, so an unchanged 7 shows that SortBy did not write it. The
        // second row still returns false, so the repeat is judged by the sheet's mode and not by
        // this value.
        int lastMode = 7;
        EXPECT_EQ(SheetOrganizeCommands::SortBy(*sheet_, row.mode, lastMode), row.changes);
        EXPECT_EQ(lastMode, row.changes ? row.mode : 7);
        EXPECT_EQ(Names(sheet_->GetSlides()), row.order);
        const auto byName = SheetOrganizeCommands::SortItem(*sheet_, SheetOrganizeCommands::kByName);
        const auto byDate = SheetOrganizeCommands::SortItem(*sheet_, SheetOrganizeCommands::kByDate);
        EXPECT_FALSE(byName.disabled);
        EXPECT_EQ(byName.checked, row.mode == SheetOrganizeCommands::kByName);
        EXPECT_EQ(byDate.checked, row.mode == SheetOrganizeCommands::kByDate);
    }
}

TEST_F(SheetOrganizeTest, AnEmptySheetGreysTheSortAndSelectionItems) {
    Scan({});
    const auto item = SheetOrganizeCommands::SortItem(*sheet_, SheetOrganizeCommands::kByName);
    EXPECT_TRUE(item.disabled);
    // Unchecked too, although a filled sheet starts out in name order.
    EXPECT_FALSE(item.checked);
    EXPECT_FALSE(SheetOrganizeCommands::CanSelect(*sheet_));
    // The commands themselves have nothing to do.
    SheetOrganizeCommands::SelectAll(*sheet_);
    // With no slides the inverse is empty as well; on four unselected slides it would select all
    // four.
    SheetOrganizeCommands::SelectInverse(*sheet_);
    queue_->Drain();
    EXPECT_TRUE(sheet_->GetSelectionState().empty());
}

TEST_F(SheetOrganizeTest, SelectionCommandsLeaveTheSelectionFocusAndCounts) {
    Scan({"A.JPG", "B.JPG", "C.JPG", "D.JPG"});
    ASSERT_TRUE(SheetOrganizeCommands::CanSelect(*sheet_));
    using Command = void (*)(SheetDocument&);
    // The rows share one sheet but do not depend on each other, since SelectByMarks clears the
    // selection first.
    struct Row {
        const char* name;
        Command command;
        std::string before;
        std::string marks;
        std::vector<std::string> selection;
        std::string counts;
    } rows[] = {
        {"all from one",
         &SheetOrganizeCommands::SelectAll,
         "-F--",
         "sssF",
         {"A.JPG", "B.JPG", "C.JPG", "D.JPG"},
         "4 images,  4 selected"},
        {"inverse of all", &SheetOrganizeCommands::SelectInverse, "sssF", "----", {}, "4 images,  0 selected"},
        {"inverse of none",
         &SheetOrganizeCommands::SelectInverse,
         "----",
         "sssF",
         {"A.JPG", "B.JPG", "C.JPG", "D.JPG"},
         "4 images,  4 selected"},
        {"inverse of two",
         &SheetOrganizeCommands::SelectInverse,
         "F--s",
         "-sF-",
         {"B.JPG", "C.JPG"},
         "4 images,  2 selected"},
        {"deselect all", &SheetOrganizeCommands::DeselectAll, "sF-s", "----", {}, "4 images,  0 selected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SelectByMarks(row.before);
        row.command(*sheet_);
        queue_->Drain();
        EXPECT_EQ(Marks(), row.marks);
        EXPECT_EQ(Names(sheet_->GetSelectionState()), row.selection);
        const SheetDocument::SlidePtr focused = sheet_->GetFocusedSlide();
        // Focus lands on the last selected slide in sheet order: the inverse of "F--s" selects B
        // and C and focuses C. With no selection there is no focused slide.
        EXPECT_EQ(focused ? NameOf(focused) : "", row.selection.empty() ? "" : row.selection.back());
        EXPECT_EQ(host_.counts, row.counts);
    }
}

TEST_F(SheetOrganizeTest, SelectTaggedKeepsAndAddsTaggedSlidesAndDropsTheOthers) {
    Scan({"A.JPG", "B.JPG", "C.JPG", "D.JPG"});
    for (const char* name : {"A.JPG", "C.JPG"}) (*Slide(name)->GetRendering()->GetImage())->SetTagged(true);
    // A is tagged and selected, B only selected, C only tagged and D neither, which covers each
    // combination. A stays, B drops out, C joins and takes the focus as the last one selected.
    SelectByMarks("sF--");
    SheetOrganizeCommands::SelectTagged(*sheet_);
    queue_->Drain();
    EXPECT_EQ(Names(sheet_->GetSelectionState()), (std::vector<std::string>{"A.JPG", "C.JPG"}));
    EXPECT_EQ(Marks(), "s-F-");
    EXPECT_EQ(host_.counts, "4 images,  2 selected");
}

} // namespace
