// A close given while a window of the program holds the mouse: a drag on
// the tab strip begun with Ctrl held (so that W makes Ctrl+W), a band drawn
// on a sheet, a crop drawn in a preview, a close-up panned, a press on a
// bar's caption. The window that holds the mouse may be the one the close
// destroys (the toolkit asserts then, and a window holding the mouse on its
// way out crashes later): the close waits until the button is let go, and
// is carried out then. Every road of a close is tried on the tab strip's
// drag, and a close of the document or the program on each other holder. A
// toolkit assertion fails the test (GuiTestMain.cpp).
#include "CCloseUpView.h"
#include "CContactSheetDoc.h"
#include "CContactSheetViewCanvas.h"
#include "CLMPreviewView.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "CloseUpViewBase.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "MainFrameState.h"
#include "MessageBoxService.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibook.h>
#include <wx/aui/dockart.h>
#include <wx/aui/framemanager.h>
#include <wx/aui/tabmdi.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Where the pointer is pressed, on the screen, to begin each drag.
enum class PointerHolder { kTabStrip, kSheetBand, kPreviewCrop, kBarCaption, kCloseUpPan };
// What the close closes: the document under the drag, or the program.
enum class PointerCloses { kTheDocument, kProgram };

struct Case {
    const char* name;
    PointerHolder holder;
    PointerCloses closes;
    std::function<void(CMainFrame& frame)> ask;
};

class HeldPointerFixture : public ::testing::Test {
protected:
    // The window the test has a drag hold the mouse in.
    virtual PointerHolder TheHolder() const = 0;
    void SetUp() override {
        settings_.Install();
        const fs::path folder = settings_.Dir() / "Sheet";
        fs::create_directories(folder);
        for (const char* name : {"A.JPG", "B.JPG"})
            ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + (folder / name).string() + "'").c_str()), 0);
        const fs::path picture = settings_.Dir() / "wide.jpg";
        ASSERT_EQ(std::system(("convert -size 1200x800 gradient:white-navy '" + picture.string() + "'").c_str()), 0);
        frame_ = gui::StartProgramFrame(manager_, true, 100);
        ASSERT_NE(frame_, nullptr);
        if (TheHolder() == PointerHolder::kPreviewCrop || TheHolder() == PointerHolder::kCloseUpPan) {
            doc_ = manager_->CreateDocument(wxString::FromUTF8(picture.string()), wxDOC_SILENT);
        } else {
            doc_ = gui::OpenSheet(manager_, folder);
            if (doc_) gui::WaitForSlides(doc_->GetFirstView()->GetFrame(), 2);
        }
        ASSERT_NE(doc_, nullptr);
        window_ = doc_->GetFirstView()->GetFrame();
        gui::Settle(200);
    }
    void TearDown() override {
        wxUIActionSimulator sim;
        sim.MouseUp();
        sim.KeyUp(WXK_CONTROL);
        gui::Delivered();
        if (doc_ && gui::Listed(manager_, doc_)) doc_->Modify(false);
        gui::EndProgramFrame(frame_, manager_);
    }
    // The tab strip that shows the document's tab, and the tab's index.
    wxAuiTabCtrl* TabStrip(int* index) {
        wxAuiNotebook* book = frame_->GetNotebook();
        wxAuiTabCtrl* tabs = nullptr;
        if (!book || !book->FindTab(window_, &tabs, index)) return nullptr;
        return tabs;
    }
    // Where the drag begins and the way it goes, on the screen.
    std::pair<wxPoint, wxPoint> Drag() {
        switch (TheHolder()) {
        case PointerHolder::kTabStrip: {
            int index = -1;
            wxAuiTabCtrl* tabs = TabStrip(&index);
            if (!tabs) return {};
            const wxRect tab = static_cast<wxAuiTabContainer*>(tabs)->GetPage(size_t(index)).rect;
            const wxPoint at = tabs->ClientToScreen(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2));
            return {at, wxPoint(8, 0)};
        }
        case PointerHolder::kSheetBand: {
            std::vector<CContactSheetViewCanvas*> canvases;
            gui::CollectSheetCanvases(window_, canvases);
            if (canvases.size() != 1) return {};
            const wxSize size = canvases[0]->GetClientSize();
            return {canvases[0]->ClientToScreen(wxPoint(size.x - 20, size.y - 20)), wxPoint(-60, -40)};
        }
        case PointerHolder::kPreviewCrop: {
            auto* view = dynamic_cast<CLMPreviewView*>(doc_->GetFirstView());
            if (!view) return {};
            frame_->State().currentTool = MainFrameState::kToolCrop;
            const IntRect& picture = view->Geometry().Picture();
            return {view->GetCanvas()->ClientToScreen(wxPoint(picture.left + 30, picture.top + 30)), wxPoint(80, 60)};
        }
        case PointerHolder::kCloseUpPan: {
            // The picture's close-up, panned: it goes with the picture.
            auto* preview = dynamic_cast<CPreviewDoc*>(doc_);
            if (!preview) return {};
            preview->ShowCloseUpAt(600, 400);
            gui::Settle(200);
            auto* closeUp = dynamic_cast<CCloseUpView*>(NimbalCore::CloseUpViewBase::FindUnpinnedView());
            if (!closeUp || !closeUp->GetPictureWindow()) return {};
            const wxSize size = closeUp->GetPictureWindow()->GetClientSize();
            return {closeUp->GetPictureWindow()->ClientToScreen(wxPoint(size.x / 2, size.y / 2)), wxPoint(30, 20)};
        }
        case PointerHolder::kBarCaption: {
            // A press on a docked bar's caption: the frame's pane manager
            // holds the mouse from it (a move of a few pixels is not yet
            // the bar's drag out of its dock).
            wxAuiManager& panes = frame_->GetAuiManager();
            wxAuiPaneInfo& pane = panes.GetPane("ImageInfo");
            if (!pane.IsOk()) return {};
            pane.Show().Dock();
            panes.Update();
            gui::Settle(100);
            const int caption = panes.GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
            // The caption sits right above the bar's window.
            if (!pane.window || !pane.window->IsShown()) return {};
            return {pane.window->ClientToScreen(wxPoint(20, -caption / 2 - 1)), wxPoint(2, 0)};
        }
        }
        return {};
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
    wxDocument* doc_ = nullptr;
    wxWeakRef<wxWindow> window_;
};

class HeldPointerClose : public HeldPointerFixture, public ::testing::WithParamInterface<Case> {
protected:
    PointerHolder TheHolder() const override { return GetParam().holder; }
};

TEST_P(HeldPointerClose, TheCloseWaitsForTheButtonAndIsCarriedOutThen) {
    // A crop drawn changes the picture: its close asks, and is told not to
    // save.
    HookedMessageBoxes boxes;
    boxes.answer = MessageBoxService::kAnswerNo;
    const auto [from, way] = Drag();
    ASSERT_NE(from, wxPoint()) << "no place to begin the drag";
    wxUIActionSimulator sim;
    sim.MouseMove(from);
    gui::Delivered();
    // Ctrl held from before the press, as a photographer who then types W.
    sim.KeyDown(WXK_CONTROL);
    sim.MouseDown();
    for (int step = 1; step <= 4; ++step) sim.MouseMove(from + wxPoint(way.x * step / 4, way.y * step / 4));
    gui::Delivered();
    ASSERT_NE(wxWindow::GetCapture(), nullptr) << "the drag holds no mouse";
    GetParam().ask(*frame_);
    gui::Settle(200);
    EXPECT_TRUE(frame_ && window_ && gui::Listed(manager_, doc_)) << "the close went ahead while the mouse was held";

    sim.MouseUp();
    sim.KeyUp(WXK_CONTROL);
    gui::Delivered();
    if (GetParam().closes == PointerCloses::kProgram) {
        EXPECT_TRUE(gui::WaitFor([&] { return !frame_; })) << "the program did not quit once the button was let go";
    } else {
        EXPECT_TRUE(gui::WaitFor([&] { return !window_ && !gui::Listed(manager_, doc_); }))
            << "the document stayed open once the button was let go";
        EXPECT_TRUE(frame_);
    }
}

// A window may keep the mouse with no button down (a release it never got):
// nothing is being dragged, and a close need not wait. The window lets the
// mouse go first, so that the toolkit never destroys one that holds it.
class MouseHeldWithNoButton : public HeldPointerFixture {
protected:
    PointerHolder TheHolder() const override { return PointerHolder::kTabStrip; }
};

TEST_F(MouseHeldWithNoButton, TheWindowLetsItGoAndTheCloseGoesAhead) {
    int index = -1;
    wxAuiTabCtrl* tabs = TabStrip(&index);
    ASSERT_NE(tabs, nullptr);
    tabs->CaptureMouse();
    ASSERT_EQ(wxWindow::GetCapture(), tabs);
    gui::SendToolkitMenuCommand(*frame_, wxID_CLOSE);
    EXPECT_TRUE(gui::WaitFor([&] { return !window_ && !gui::Listed(manager_, doc_); }))
        << "the document stayed open with no button down";
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
    EXPECT_TRUE(frame_);
}

INSTANTIATE_TEST_SUITE_P(ByEveryRoad, HeldPointerClose,
                         ::testing::Values(
                             // W typed while Ctrl is held: the toolkit's key of File > Close.
                             Case{"TabStripCtrlW", PointerHolder::kTabStrip, PointerCloses::kTheDocument,
                                  [](CMainFrame&) {
                                      wxUIActionSimulator keys;
                                      keys.Char('w');
                                      gui::Delivered();
                                  }},
                             Case{"TabStripCloseAll", PointerHolder::kTabStrip, PointerCloses::kTheDocument,
                                  [](CMainFrame& frame) { gui::SendToolkitMenuCommand(frame, wxID_CLOSE_ALL); }},
                             Case{"TabStripExit", PointerHolder::kTabStrip, PointerCloses::kProgram,
                                  [](CMainFrame& frame) { gui::SendToolkitMenuCommand(frame, wxID_EXIT); }},
                             Case{"TabStripWindowManager", PointerHolder::kTabStrip, PointerCloses::kProgram,
                                  [](CMainFrame& frame) { ASSERT_TRUE(gui::WindowManagerClose(frame)); }},
                             Case{"CloseUpPanFileClose", PointerHolder::kCloseUpPan, PointerCloses::kTheDocument,
                                  [](CMainFrame& frame) { gui::SendToolkitMenuCommand(frame, wxID_CLOSE); }},
                             Case{"BarCaptionExit", PointerHolder::kBarCaption, PointerCloses::kProgram,
                                  [](CMainFrame& frame) { gui::SendToolkitMenuCommand(frame, wxID_EXIT); }},
                             Case{"SheetBandCtrlW", PointerHolder::kSheetBand, PointerCloses::kTheDocument,
                                  [](CMainFrame&) {
                                      wxUIActionSimulator keys;
                                      keys.Char('w');
                                      gui::Delivered();
                                  }},
                             Case{"PreviewCropCtrlW", PointerHolder::kPreviewCrop, PointerCloses::kTheDocument,
                                  [](CMainFrame&) {
                                      wxUIActionSimulator keys;
                                      keys.Char('w');
                                      gui::Delivered();
                                  }}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
