// The selection rules of the sheet's window headless, over a sheet of six
// slides in three columns: presses and releases reported by slides, Shift
// ranges from the anchor, Ctrl by tool, and the rubber band.
#include "FakeKinds.h"
#include "FakeSheetSeams.h"
#include "MainFrameState.h"
#include "SheetDocument.h"
#include "SheetLayout.h"
#include "SheetSelectionTracker.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SheetSelectionTrackerTest : public ::testing::Test {
protected:
    static constexpr int kPress = SheetSelectionTracker::kLeftButton;
    static constexpr int kCtrlRelease = SheetSelectionTracker::kControl;
    static constexpr int kShiftPress = SheetSelectionTracker::kLeftButton | SheetSelectionTracker::kShift;

    void SetUp() override {
        std::filesystem::create_directories(temp_.path() / "band");
        scope_ = std::make_unique<coretest::FactoryScope>(kinds_);
        sheet_ = std::make_shared<SheetDocument>(queue_, nullptr);
        sheet_->SetHost(&host_);
        for (const char* name : {"A.JPG", "B.JPG", "C.JPG", "D.JPG", "E.JPG", "F.JPG"}) {
            kinds_.opens[name] = {"JPEG"};
            temp_.write(std::string("band/") + name, name);
        }
        sheet_->SetFolder(NimbalCore::FilePathSpec(temp_.file("band")));
        sheet_->ScanFolder();
        queue_->Drain();
        ASSERT_EQ(sheet_->SlideCount(), 6);
        ASSERT_TRUE(layout_.Layout(6, 640, 600)); // two rows of three
    }
    void TearDown() override {
        sheet_->Close();
        sheet_.reset();
        scope_.reset();
    }
    IntPoint Centre(int index) const {
        const IntRect& r = layout_.SlideRects()[size_t(index)];
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    bool Click(int index, int flags, int tool = MainFrameState::kToolSelect, bool frame = true) {
        return tracker_.SelectAtPoint(*sheet_, layout_.SlideRects(), Centre(index), flags, tool, frame);
    }
    // The selection as letters in selection order, the focused one last
    // after a "/".
    std::string Selection() {
        std::string letters;
        for (const SheetDocument::SlidePtr& slide : sheet_->GetSelectionState())
            letters += (*slide->GetRendering()->GetImage())->GetFileName()[0];
        const SheetDocument::SlidePtr focused = sheet_->GetFocusedSlide();
        return letters + "/" +
               (focused ? std::string(1, (*focused->GetRendering()->GetImage())->GetFileName()[0]) : "");
    }

    lumora::test::TempFolder temp_;
    coretest::FakeKinds kinds_;
    std::unique_ptr<coretest::FactoryScope> scope_;
    std::shared_ptr<sheettest::DrainedQueue> queue_ = std::make_shared<sheettest::DrainedQueue>();
    sheettest::LoggingSheetHost host_;
    sheettest::SheetBoxes boxes_;
    std::shared_ptr<SheetDocument> sheet_;
    SheetLayout layout_;
    SheetSelectionTracker tracker_;
};

TEST_F(SheetSelectionTrackerTest, APressOnASelectedSlideKeepsTheSelectionAndItsReleaseMovesTheFocus) {
    Click(0, kPress);
    EXPECT_EQ(Selection(), "A/A");
    Click(2, kCtrlRelease);
    EXPECT_EQ(Selection(), "AC/C");
    Click(0, kPress);
    EXPECT_EQ(Selection(), "AC/C");
    host_.TakeLog();
    Click(0, 0);
    EXPECT_EQ(Selection(), "AC/A");
    // Releasing on the focused slide again leaves the bars showing it.
    host_.TakeLog();
    Click(0, 0);
    EXPECT_EQ(host_.TakeLog(), std::vector<std::string>{});
    // A plain press on an unselected slide starts afresh.
    EXPECT_FALSE(Click(4, kPress));
    EXPECT_EQ(Selection(), "E/E");
}

TEST_F(SheetSelectionTrackerTest, ShiftRangesFromTheAnchor) {
    // Without an anchor (nothing clicked yet) a Shift press changes nothing.
    sheet_->SelectSlide(sheet_->GetSlides()[1]);
    Click(4, kShiftPress);
    EXPECT_EQ(Selection(), "B/B");

    Click(0, kPress);
    Click(1, kPress); // anchor B
    Click(4, kShiftPress);
    EXPECT_EQ(Selection(), "BCDE/E");
    EXPECT_EQ(tracker_.Anchor(), sheet_->GetSlides()[1]);
    // Upwards from the anchor: the focus comes back to the clicked end.
    Click(5, kPress); // anchor F
    Click(3, kShiftPress);
    EXPECT_EQ(Selection(), "DEF/D");
    // On the anchor itself: the anchor alone.
    Click(5, kShiftPress);
    EXPECT_EQ(Selection(), "F/F");
    // After a press on the background there is no anchor any more.
    tracker_.BackgroundPress(*sheet_, kPress, MainFrameState::kToolSelect);
    EXPECT_EQ(Selection(), "/");
    sheet_->SelectSlide(sheet_->GetSlides()[0]);
    Click(2, kShiftPress);
    EXPECT_EQ(Selection(), "A/A");
}

TEST_F(SheetSelectionTrackerTest, CtrlReleasesByTool) {
    Click(0, kPress);
    Click(1, kCtrlRelease);
    EXPECT_EQ(Selection(), "AB/B");
    // The close-up tool focuses a selected slide instead of dropping it.
    Click(0, kCtrlRelease, MainFrameState::kToolCloseUp);
    EXPECT_EQ(Selection(), "AB/A");
    // The hand does nothing, nor does anything happen without a main frame.
    Click(0, kCtrlRelease, MainFrameState::kToolScrollingHand);
    Click(3, kCtrlRelease, MainFrameState::kToolSelect, false);
    EXPECT_EQ(Selection(), "AB/A");
    // Another tool takes a selected slide out.
    Click(0, kCtrlRelease);
    EXPECT_EQ(Selection(), "B/B");
    EXPECT_TRUE(Click(1, kCtrlRelease)); // the last one: the bars are to be emptied
    EXPECT_EQ(Selection(), "/");
}

TEST_F(SheetSelectionTrackerTest, TheBandSelectsWhatItCoversAndGivesBackWhatItLeaves) {
    Click(4, kPress);
    // Ctrl keeps the selection at a background press.
    tracker_.BackgroundPress(*sheet_, kPress | SheetSelectionTracker::kControl, MainFrameState::kToolSelect);
    EXPECT_EQ(Selection(), "E/E");
    tracker_.BackgroundPress(*sheet_, kPress, MainFrameState::kToolSelect);
    EXPECT_EQ(Selection(), "/");
    const std::vector<IntRect>& rects = layout_.SlideRects();
    // Dragged from the right of the first row to its left edge.
    EXPECT_FALSE(tracker_.BandStep(*sheet_, rects, 0, 5, IntRect{600, 5, 5, 225}));
    EXPECT_EQ(Selection(), "ABC/C");
    // Back over two slides: the third leaves again.
    EXPECT_FALSE(tracker_.BandStep(*sheet_, rects, 0, 5, IntRect{380, 5, 5, 225}));
    EXPECT_EQ(Selection(), "AB/B");
    // Over nothing whole: empty.
    EXPECT_TRUE(tracker_.BandStep(*sheet_, rects, 0, 5, IntRect{100, 5, 5, 225}));
    EXPECT_EQ(Selection(), "/");
    // A slide selected before the band is left alone by it.
    tracker_.EndBand();
    Click(3, kPress);
    tracker_.BackgroundPress(*sheet_, kPress | SheetSelectionTracker::kControl, MainFrameState::kToolSelect);
    tracker_.BandStep(*sheet_, rects, 0, 5, IntRect{5, 225, 600, 450});
    EXPECT_EQ(Selection(), "DEF/F");
    tracker_.BandStep(*sheet_, rects, 0, 5, IntRect{5, 225, 10, 450});
    EXPECT_EQ(Selection(), "D/D");
}

} // namespace
