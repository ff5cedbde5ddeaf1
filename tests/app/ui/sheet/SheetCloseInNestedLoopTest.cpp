// A contact sheet closed by the user while a progress window pumps the
// messages (a preview opening from a double-clicked slide), with an event
// of one of its slides still queued for its window. The code that runs the
// pump goes on with the documents and windows it walks, so the close waits
// until the pump is over, whoever asks for it; and an event queued for a
// view that has gone goes with it, never reaching the freed view.
#include "CChildFrame.h"
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CContactSheetViewCanvas.h"
#include "CMainFrame.h"
#include "CProgressDlg.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"
#include "SheetSlideEvent.h"
#include "SheetSlides.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

bool Listed(wxDocManager* manager, wxDocument* doc) {
    const wxList& docs = manager->GetDocuments();
    return std::find(docs.begin(), docs.end(), doc) != docs.end();
}

// What a request closes: the sheet alone, every document, the program.
enum class Closes { kTheSheet, kAll, kProgram };

// One way a user asks for the sheet's window to close.
struct CloseRequest {
    const char* name;
    Closes closes;
    std::function<void(CMainFrame& frame, wxWindow& sheetWindow)> ask;
};

void SendMenu(CMainFrame& frame, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    frame.ProcessWindowEvent(command);
}

// An item of the Window menu the notebook of document windows adds.
void SendWindowMenu(CMainFrame& frame, const char* label) {
    wxMenu* menu = frame.GetWindowMenu();
    const int id = menu ? menu->FindItem(label) : wxNOT_FOUND;
    ASSERT_NE(id, wxNOT_FOUND) << label;
    SendMenu(frame, id);
}

class SheetCloseInNestedLoop : public ::testing::TestWithParam<CloseRequest> {
protected:
    void SetUp() override {
        settings_.Install();
        folder_ = settings_.Dir() / "Sheet";
        fs::create_directories(folder_);
        for (int i = 1; i <= 4; ++i) {
            const fs::path file = folder_ / ("P0" + std::to_string(i) + ".JPG");
            ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + file.string() + "'").c_str()), 0);
        }
        fs::create_directories(settings_.Dir() / "Other");
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
        NestedLoops::Install();
        // Another sheet open behind: a close meant for the active sheet
        // leaves it open.
        other_ = gui::OpenSheet(manager_, settings_.Dir() / "Other");
        ASSERT_NE(other_, nullptr);
        sheet_ = gui::OpenSheet(manager_, folder_);
        ASSERT_NE(sheet_, nullptr);
        view_ = sheet_->GetFirstView();
        ASSERT_NE(view_.get(), nullptr);
        ASSERT_EQ(gui::WaitForSlides(view_->GetFrame(), 4).size(), 4u);
        gui::Settle(100);
        canvas_ = dynamic_cast<CContactSheetView*>(view_.get())->Canvas();
        ASSERT_NE(canvas_, nullptr);
        ASSERT_EQ(manager_->GetCurrentDocument(), sheet_);
        // Bound after the window's own handler, so it runs first: an event
        // that reaches the window once its view has gone stops here instead
        // of reaching the freed view.
        canvas_->Bind(EVT_SHEET_SLIDE, [this](SheetSlideEvent& event) {
            if (!view_) {
                ++reachedWithoutView_;
                return;
            }
            ++handled_;
            event.Skip();
        });
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }

    // A double-click on a slide queued its selection for the sheet's window;
    // then the progress window of the preview it opens pumps the messages,
    // and among them is the user's request to close.
    void CloseInsidePump() {
        CProgressDlg progress;
        ASSERT_TRUE(progress.Create(frame_));
        bool ran = false;
        frame_->CallAfter([this, &ran] {
            ran = true;
            inLoop_ = NestedLoops::Running();
            canvas_->PostSlideEvent(SheetSlideEvent::kSelectAtPoint, 0);
            GetParam().ask(*frame_, *view_->GetFrame());
            openRightAfter_ = Listed(manager_, sheet_);
        });
        progress.StepIt();
        EXPECT_TRUE(ran) << "the pump did not run the request";
        openAfterPump_ = Listed(manager_, sheet_);
        progress.DestroyWindow();
    }

    gui::TempSettings settings_;
    fs::path folder_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
    CContactSheetDoc* other_ = nullptr;
    CContactSheetDoc* sheet_ = nullptr;
    wxWeakRef<wxView> view_;
    CContactSheetViewCanvas* canvas_ = nullptr;
    int handled_ = 0;
    int reachedWithoutView_ = 0;
    bool inLoop_ = false;
    bool openRightAfter_ = false;
    bool openAfterPump_ = false;
};

TEST_P(SheetCloseInNestedLoop, TheSheetClosesOnlyOnceThePumpIsOver) {
    CloseInsidePump();
    EXPECT_TRUE(inLoop_);
    EXPECT_TRUE(openRightAfter_) << "the sheet closed inside the pump";
    EXPECT_TRUE(openAfterPump_) << "the sheet closed inside the pump";
    EXPECT_EQ(reachedWithoutView_, 0) << "a queued slide event reached the window of a closed sheet";
    EXPECT_EQ(handled_, 1) << "the slide's event was lost while its sheet was open";
    // Afterwards the close goes ahead, as asked.
    EXPECT_TRUE(gui::WaitFor([this] { return !view_ && !Listed(manager_, sheet_); }))
        << "the sheet stayed open after the pump";
    const Closes closes = GetParam().closes;
    if (closes == Closes::kTheSheet) {
        gui::Settle(100);
        EXPECT_TRUE(Listed(manager_, other_)) << "the close reached a sheet it was not meant for";
    } else {
        EXPECT_TRUE(gui::WaitFor([this] { return manager_->GetDocuments().empty(); })) << "a document stayed open";
    }
    if (closes == Closes::kProgram) {
        EXPECT_TRUE(gui::WaitFor([this] { return !frame_; })) << "the program did not quit after the pump";
    } else {
        EXPECT_TRUE(frame_);
    }
    EXPECT_FALSE(NestedLoops::Running());
    EXPECT_EQ(reachedWithoutView_, 0);
}

// Outside any nested loop the close is at once, as before; an event of a
// slide still queued for the window goes with its view.
using SheetCloseOutsideLoops = SheetCloseInNestedLoop;

TEST_F(SheetCloseOutsideLoops, AnEventQueuedForAClosedSheetsWindowGoesWithIt) {
    canvas_->PostSlideEvent(SheetSlideEvent::kSelectAtPoint, 0);
    SendMenu(*frame_, wxID_CLOSE);
    EXPECT_FALSE(view_) << "the close waited outside any nested loop";
    EXPECT_FALSE(Listed(manager_, sheet_));
    EXPECT_TRUE(Listed(manager_, other_));
    gui::Settle(200);
    EXPECT_EQ(reachedWithoutView_, 0) << "a queued slide event reached the window of a closed sheet";
}

// Window > Close All is the toolkit's own command, under its own text;
// outside any nested loop it closes every document at once.
TEST_F(SheetCloseOutsideLoops, WindowCloseAllIsTheToolkitsCommand) {
    wxMenu* menu = frame_->GetWindowMenu();
    ASSERT_NE(menu, nullptr);
    const wxMenuItem* item = menu->FindItem(wxID_CLOSE_ALL);
    ASSERT_NE(item, nullptr) << "Window > Close All is not the toolkit's command";
    EXPECT_EQ(item->GetItemLabel().BeforeFirst('\t'), "Close &All");
    EXPECT_EQ(menu->FindItem("Close All"), wxID_CLOSE_ALL) << "another Close All in the Window menu";
    SendMenu(*frame_, wxID_CLOSE_ALL);
    EXPECT_FALSE(view_) << "the close waited outside any nested loop";
    EXPECT_TRUE(manager_->GetDocuments().empty()) << "a document stayed open";
    EXPECT_TRUE(frame_);
}

INSTANTIATE_TEST_SUITE_P(
    ByEveryRoad, SheetCloseInNestedLoop,
    ::testing::Values(
        CloseRequest{"FileClose", Closes::kTheSheet, [](CMainFrame& frame, wxWindow&) { SendMenu(frame, wxID_CLOSE); }},
        CloseRequest{"WindowClose", Closes::kTheSheet,
                     [](CMainFrame& frame, wxWindow&) { SendWindowMenu(frame, "Close"); }},
        CloseRequest{"WindowCloseAll", Closes::kAll,
                     [](CMainFrame& frame, wxWindow&) { SendWindowMenu(frame, "Close All"); }},
        // The toolkit's own command, as a key or another window sends it.
        CloseRequest{"CloseAllCommand", Closes::kAll,
                     [](CMainFrame& frame, wxWindow&) { SendMenu(frame, wxID_CLOSE_ALL); }},
        // The tab's close button and the window manager close the window.
        CloseRequest{"TabClose", Closes::kTheSheet, [](CMainFrame&, wxWindow& sheetWindow) { sheetWindow.Close(); }},
        CloseRequest{"FileExit", Closes::kProgram, [](CMainFrame& frame, wxWindow&) { SendMenu(frame, wxID_EXIT); }},
        CloseRequest{"FrameClose", Closes::kProgram, [](CMainFrame& frame, wxWindow&) { frame.Close(); }}),
    [](const ::testing::TestParamInfo<CloseRequest>& info) { return std::string(info.param.name); });

} // namespace
