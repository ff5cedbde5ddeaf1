// A slide's mouse input headless over a recording host: crop editing on
// the thumbnail (even crops, a click removing the crop, the image's last
// column, Ctrl during a drag), selection reports, the drag threshold,
// double-clicks and the status panes.
#include "CropGeometry.h"
#include "MainFrameState.h"
#include "SlideGeometry.h"
#include "SlideInput.h"
#include "SlideInputHost.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

class RecordingSlideHost : public SlideInputHost {
public:
    int CurrentTool() override { return tool; }
    CropGeometry* CropState() override { return &crop; }
    bool AdjustmentDialogActive() override { return dialogOpen; }
    bool SheetBusy() override { return busy; }
    int SelectionCount() override { return selected; }
    bool IsSelected() override { return selected > 0; }
    int ImageWidth() override { return width; }
    int ImageHeight() override { return height; }
    IntRect ImageCrop() override { return imageCrop; }
    bool ImageFileExists() override { return true; }
    // The colour comes at once, as a sampler that answered before the next
    // event would show it.
    void AskPixelColor(IntPoint, double) override {
        if (sampleFails) throw std::runtime_error("the picture is gone");
        detail = SlideInput::ColourText(10, 20, 30);
    }
    void ReportSelection(int flags) override { events.push_back("select " + std::to_string(flags)); }
    void StartSelectionDrag(int) override { events.push_back("drag"); }
    void ShowContextMenu() override { events.push_back("menu"); }
    void SetCrop(const IntRect& c) override {
        imageCrop = c;
        ++cropsSet;
    }
    void ClickBalance(IntPoint at, double) override {
        events.push_back("balance " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
    void FollowWithCloseUp(bool, IntPoint, bool centre) override { events.push_back(centre ? "centre" : "follow"); }
    void OpenImage() override { events.push_back("open"); }
    void SetCropTarget(bool) override {}
    void SetCursor(int cursor) override { cursors.push_back(cursor); }
    void ShowStatus(const std::string& p, const std::string& d) override {
        position = p;
        detail = d;
    }

    int tool = MainFrameState::kToolCrop;
    CropGeometry crop;
    bool dialogOpen = false;
    bool busy = false;
    bool sampleFails = false;
    int selected = 0;
    int width = 101, height = 101;
    IntRect imageCrop{0, 0, 100, 100};
    int cropsSet = 0;
    std::vector<std::string> events;
    std::vector<int> cursors;
    std::string position, detail;
};

class SlideInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        geometry_.Place(178, 210, 100, 100); // image rectangle at (39, 55)
        input_.ResetZone();
    }
    // A client point from a point on the thumbnail.
    IntPoint At(int x, int y) const { return {geometry_.ImageRect().left + x, geometry_.ImageRect().top + y}; }
    void Crop(const IntRect& crop) {
        host_.imageCrop = crop;
        input_.ResetZone();
    }

    RecordingSlideHost host_;
    SlideGeometry geometry_;
    SlideInput input_{host_, geometry_};
};

TEST_F(SlideInputTest, ACropDrawnFromAnOddPointIsStoredEven) {
    input_.Move(At(11, 13), 0);
    EXPECT_EQ(input_.GetZone(), SlideInput::kUncropped);
    EXPECT_EQ(host_.cursors.back(), SlideInput::kCross);
    input_.LeftDown(At(11, 13), 1);
    input_.Move(At(50, 50), 1);
    EXPECT_EQ(host_.imageCrop, (IntRect{10, 12, 49, 49}));
    input_.LeftUp(At(50, 50), 0);
    EXPECT_EQ(input_.GetZone(), SlideInput::kOutside);
    EXPECT_EQ(host_.width, 101);
}

// A busy window may take no motion between a press and its release: the
// release alone ends the drag where a motion there would have.
TEST_F(SlideInputTest, ACropDragEndsAtItsReleaseWithNoMotionBetween) {
    const struct Row {
        const char* name;
        IntRect before; // empty: no crop yet
        IntPoint press, release;
    } rows[] = {{"a new crop", {}, {11, 13}, {50, 50}},
                {"a crop moved", {20, 20, 59, 59}, {40, 40}, {50, 45}},
                {"an edge dragged", {20, 20, 59, 59}, {59, 36}, {80, 36}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntRect moved, released;
        for (const bool withMotion : {true, false}) {
            if (row.before.right > 0)
                Crop(row.before);
            else
                Crop({0, 0, 100, 100});
            input_.ResetZone();
            input_.Move(At(row.press.x, row.press.y), 0);
            input_.LeftDown(At(row.press.x, row.press.y), 1);
            if (withMotion) input_.Move(At(row.release.x, row.release.y), 1);
            input_.LeftUp(At(row.release.x, row.release.y), 0);
            (withMotion ? moved : released) = host_.imageCrop;
        }
        EXPECT_EQ(released, moved);
        EXPECT_NE(released, row.before.right > 0 ? row.before : (IntRect{0, 0, 100, 100}));
    }
}

TEST_F(SlideInputTest, AClickWithoutMovingRemovesTheCrop) {
    Crop({20, 20, 59, 59});
    input_.Move(At(80, 80), 0);
    EXPECT_EQ(input_.GetZone(), SlideInput::kOutside);
    input_.LeftDown(At(80, 80), 1);
    input_.LeftUp(At(80, 80), 0);
    EXPECT_EQ(host_.imageCrop, (IntRect{0, 0, 100, 100}));
    EXPECT_EQ(input_.GetZone(), SlideInput::kUncropped);
}

TEST_F(SlideInputTest, TheRightEdgeDraggedToTheImagesEndStaysInsideIt) {
    // A taller image: the common scale overshoots the width, the crop is
    // limited to the last column, which is even here.
    host_.height = 121;
    Crop({20, 20, 59, 59});
    input_.Move(At(59, 36), 0);
    ASSERT_EQ(input_.GetZone(), SlideInput::kRightEdge);
    input_.LeftDown(At(59, 36), 1);
    input_.Move(At(99, 36), 1);
    EXPECT_EQ(host_.imageCrop.right, 99);
    EXPECT_EQ(host_.imageCrop.left, 20);
    EXPECT_EQ((host_.imageCrop.right - host_.imageCrop.left + 1) % 2, 0);
    EXPECT_EQ((host_.imageCrop.bottom - host_.imageCrop.top + 1) % 2, 0);
}

TEST_F(SlideInputTest, CtrlDuringADragChangesTheCursorAtOnce) {
    Crop({20, 20, 59, 59});
    input_.Move(At(20, 40), 0);
    ASSERT_EQ(input_.GetZone(), SlideInput::kLeftEdge);
    EXPECT_EQ(host_.cursors.back(), SlideInput::kSizeWE);
    // Ctrl makes a free crop constrained.
    input_.CtrlDown();
    EXPECT_EQ(host_.cursors.back(), 224);
    input_.LeftDown(At(20, 40), 1);
    ASSERT_TRUE(input_.IsCropDragging());
    const size_t before = host_.cropsSet;
    input_.CtrlUp();
    EXPECT_EQ(host_.cursors.back(), SlideInput::kSizeWE);
    EXPECT_EQ(input_.GetZone(), SlideInput::kLeftEdge); // the drag keeps its handle
    EXPECT_EQ(size_t(host_.cropsSet), before);          // and the crop waits for the mouse
    // Shift on a free crop keeps the current aspect.
    input_.ShiftDown();
    EXPECT_EQ(host_.cursors.back(), 227);
}

TEST_F(SlideInputTest, CropHandleZones) {
    Crop({20, 20, 59, 59});
    struct Case {
        int x, y, zone;
    } cases[] = {{20, 40, SlideInput::kLeftEdge}, {59, 40, SlideInput::kRightEdge},
                 {40, 20, SlideInput::kTopEdge},  {40, 59, SlideInput::kBottomEdge},
                 {21, 21, SlideInput::kTopLeft},  {58, 58, SlideInput::kBottomRight},
                 {58, 21, SlideInput::kTopRight}, {21, 58, SlideInput::kBottomLeft},
                 {40, 40, SlideInput::kInside},   {90, 90, SlideInput::kOutside}};
    for (const Case& c : cases) {
        input_.Move(At(c.x, c.y), 0);
        EXPECT_EQ(input_.GetZone(), c.zone) << c.x << "," << c.y;
    }
    // A move of the crop keeps its size and stops at the thumbnail's edge.
    input_.Move(At(40, 40), 0);
    input_.LeftDown(At(40, 40), 1);
    EXPECT_EQ(host_.cursors.back(), SlideInput::kHandGrab);
    input_.Move(At(50, 40), 1);
    EXPECT_EQ(host_.imageCrop, (IntRect{30, 20, 69, 59}));
    input_.Move(At(95, 40), 1);
    EXPECT_LE(host_.imageCrop.right, 100);
    EXPECT_EQ(host_.imageCrop.right - host_.imageCrop.left, 39);
    input_.LeftUp(At(95, 40), 0);
    EXPECT_EQ(input_.GetZone(), SlideInput::kInside);
}

TEST_F(SlideInputTest, SelectionReportsDragsAndDoubleClicks) {
    host_.tool = MainFrameState::kToolSelect;
    input_.LeftDown(At(10, 10), 1);
    // A release on a lone selected slide reports nothing; with Ctrl it does.
    host_.selected = 1;
    input_.LeftUp(At(10, 10), 0);
    input_.LeftUp(At(10, 10), 8);
    EXPECT_EQ(host_.events, (std::vector<std::string>{"select 1", "follow", "select 8"}));
    host_.events.clear();
    // Past 17 pixels from the press a selected slide starts a drag, once.
    input_.LeftDown(At(10, 10), 1);
    input_.Move(At(27, 10), 1);
    input_.Move(At(28, 10), 1);
    input_.Move(At(40, 10), 1);
    EXPECT_EQ(host_.events, (std::vector<std::string>{"select 1", "drag"}));
    host_.events.clear();
    // An open adjustment dialog: no selection clicks.
    host_.dialogOpen = true;
    host_.selected = 2;
    input_.LeftDown(At(10, 10), 1);
    input_.LeftUp(At(10, 10), 8);
    EXPECT_EQ(host_.events, std::vector<std::string>{});
    host_.dialogOpen = false;
    input_.DoubleClick(At(10, 10));
    host_.tool = MainFrameState::kToolCrop;
    input_.DoubleClick(At(10, 10)); // on the image with another tool: nothing
    input_.DoubleClick({2, 2});
    EXPECT_EQ(host_.events, (std::vector<std::string>{"open", "open"}));
}

TEST_F(SlideInputTest, ClickBalanceCloseUpAndStatusPanes) {
    host_.tool = MainFrameState::kToolClickBalance;
    input_.LeftDown(At(50, 25), 1);
    input_.LeftUp(At(50, 25), 0); // no close-up for the balance click
    EXPECT_EQ(host_.events, std::vector<std::string>{"balance 51,25"});
    host_.events.clear();
    host_.tool = MainFrameState::kToolCloseUp;
    input_.LeftUp(At(50, 25), 0);
    EXPECT_EQ(host_.events, std::vector<std::string>{"centre"});
    input_.Move(At(50, 25), 0);
    EXPECT_EQ(host_.position, "x: 51,  y: 25");
    EXPECT_EQ(host_.detail, "r: 10,  g: 20,  b: 30");
    host_.tool = MainFrameState::kToolCrop;
    input_.Move(At(50, 25), 0);
    EXPECT_EQ(host_.detail, "width: 101, height: 101");
    input_.Move({1, 1}, 0);
    EXPECT_EQ(host_.position, "");
    // An adjustment dialog's cursor shows the colour also with the crop tool.
    input_.ShowCursorInfo(At(50, 25));
    EXPECT_EQ(host_.detail, "r: 10,  g: 20,  b: 30");
    input_.Move(At(50, 25), 0);
    input_.Leave();
    EXPECT_EQ(host_.detail, "");
}

TEST_F(SlideInputTest, WhileDeleteOrSaveRunsTheMouseLeavesThePanesAloneOverThePicture) {
    host_.tool = MainFrameState::kToolSelect;
    host_.busy = true;
    host_.position = host_.detail = "Saving";
    input_.Move(At(50, 25), 0);
    EXPECT_EQ(host_.position, "Saving");
    EXPECT_EQ(host_.detail, "Saving");
    // Off the picture the panes are emptied as ever.
    input_.Move({1, 1}, 0);
    EXPECT_EQ(host_.position, "");
    host_.busy = false;
    input_.Move(At(50, 25), 0);
    EXPECT_EQ(host_.position, "x: 51,  y: 25");
}

TEST_F(SlideInputTest, APictureThatCannotBeSampledLeavesTheColourPaneEmpty) {
    // A picture that cannot be asked about under the pointer: the move is
    // no error.
    host_.tool = MainFrameState::kToolSelect;
    host_.sampleFails = true;
    EXPECT_NO_THROW(input_.Move(At(50, 25), 0));
    EXPECT_EQ(host_.position, "x: 51,  y: 25");
    EXPECT_EQ(host_.detail, "");
    EXPECT_NO_THROW(input_.ShowCursorInfo(At(50, 25)));
    EXPECT_EQ(host_.detail, "");
}

} // namespace
