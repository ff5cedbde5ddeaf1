// The close-up window opened by the close-up tool in a preview: its
// caption, zoom list and steps, least size, drag, pin and tooltips, its
// emptying when the image's window closes, and an image too small for it.
#include "CCloseUpDialogBar.h"
#include "CCloseUpView.h"
#include "CLMPreviewView.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "CloseUp.h"
#include "CloseUpViewBase.h"
#include "FakeShell.h"
#include "GuiTest.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <filesystem>

namespace {

class CloseUpBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        if (frame_) {
            frame_->Close(true);
            gui::Settle(200);
        }
        delete manager_;
        NimbalCore::ImagePool::DeleteInstance();
    }
    CPreviewDoc* Open(const std::string& name, const char* size) {
        const std::filesystem::path file = settings_.Dir() / name;
        const std::string command =
            std::string("convert -size ") + size + " gradient:white-navy -quality 90 '" + file.string() + "'";
        if (std::system(command.c_str()) != 0) return nullptr;
        auto* doc = dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(file.string()), wxDOC_SILENT));
        gui::Settle(200);
        return doc;
    }
    static CCloseUpView* OpenView() { return dynamic_cast<CCloseUpView*>(NimbalCore::CloseUpViewBase::FindUnpinnedView()); }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
};

TEST_F(CloseUpBarTest, CaptionZoomListDragPinAndRelease) {
    const std::string name = "a-rather-long-file-name-that-would-not-fit-a-small-buffer-of-tooltip-text-at-all.jpg";
    CPreviewDoc* doc = Open(name, "1200x800");
    ASSERT_NE(doc, nullptr);
    doc->ShowCloseUpAt(600, 400);
    gui::Settle(200);
    CCloseUpView* view = OpenView();
    ASSERT_NE(view, nullptr);
    auto* bar = dynamic_cast<CCloseUpDialogBar*>(view->GetParent());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetLabel(), "Close-up: " + name);

    // Eight steps, 100 % first.
    wxChoice* combo = view->GetZoomChoice();
    ASSERT_EQ(combo->GetCount(), 8u);
    EXPECT_EQ(combo->GetString(0), "400%");
    EXPECT_EQ(combo->GetString(7), "25%");
    EXPECT_EQ(combo->GetSelection(), 3);
    EXPECT_EQ(view->GetZoom(), 100);
    for (int i = 0; i < 5; ++i) view->ZoomOut();
    EXPECT_EQ(view->GetZoom(), 25);
    EXPECT_EQ(combo->GetSelection(), 7);
    view->ZoomIn();
    EXPECT_EQ(view->GetZoom(), 33);

    // A 50-pixel drag to the right at 200 % moves the centre 25 pixels left.
    view->SetZoom(200);
    NimbalCore::CloseUp* closeUp = view->GetCloseUp();
    ASSERT_NE(closeUp, nullptr);
    const NimbalCore::NbPoint centre = closeUp->GetCentre();
    view->DragPicture({100, 100}, {150, 100});
    EXPECT_EQ(closeUp->GetCentre().x, centre.x - 25);
    EXPECT_EQ(closeUp->GetCentre().y, centre.y);

    // Never smaller than 170 x 128.
    bar->Place(NimbalCore::NbRect(10, 10, 59, 59));
    gui::Settle(50);
    EXPECT_GE(bar->GetSize().x, 170);
    EXPECT_GE(bar->GetSize().y, 128);

    // Tooltips: our own texts, the whole name in them.
    EXPECT_EQ(view->GetToolBar()->GetToolShortHelp(CCloseUpView::kPin), "Pin to image " + name);
    view->OnPin();
    EXPECT_TRUE(view->IsPinned());
    EXPECT_EQ(view->GetToolBar()->GetToolShortHelp(CCloseUpView::kPin),
              "Pinned to image " + name + ". Pinned close-ups cannot be unpinned.");
    EXPECT_EQ(view->GetToolBar()->GetToolShortHelp(CCloseUpView::kShowParent), "Show " + name);

    // A pinned window closes with its image's last window.
    EXPECT_EQ(frame_->State().closeUpBarCount, 1);
    manager_->CloseDocument(doc, true);
    gui::Settle(300);
    EXPECT_EQ(frame_->State().closeUpBarCount, 0);
}

TEST_F(CloseUpBarTest, AnUnpinnedViewEmptiesWhenTheImagesWindowCloses) {
    CPreviewDoc* doc = Open("wide.jpg", "1200x800");
    ASSERT_NE(doc, nullptr);
    doc->ShowCloseUpAt(600, 400);
    gui::Settle(200);
    CCloseUpView* view = OpenView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetParent()->GetLabel(), "Close-up: wide.jpg");
    manager_->CloseDocument(doc, true);
    gui::Settle(300);
    ASSERT_EQ(OpenView(), view);
    EXPECT_EQ(view->GetCloseUp(), nullptr);
    EXPECT_EQ(view->GetParent()->GetLabel(), "Close-up");
    EXPECT_FALSE(view->GetZoomChoice()->IsEnabled());
}

TEST_F(CloseUpBarTest, AnImageTooSmallIsToldAndEmptiesTheUnpinnedView) {
    FakeMessageBoxes boxes;
    CPreviewDoc* large = Open("wide.jpg", "1200x800");
    ASSERT_NE(large, nullptr);
    large->ShowCloseUpAt(600, 400);
    gui::Settle(200);
    CCloseUpView* view = OpenView();
    ASSERT_NE(view, nullptr);
    CPreviewDoc* small = Open("small.jpg", "320x240");
    ASSERT_NE(small, nullptr);
    small->ShowCloseUpAt(100, 100);
    gui::Settle(100);
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"Image cannot be displayed in a Close-Up window because it is too small."});
    EXPECT_EQ(view->GetCloseUp(), nullptr);
}

} // namespace

namespace {

TEST_F(CloseUpBarTest, ShowParentImageBringsThePreviewsTabForward) {
    CPreviewDoc* first = Open("first.jpg", "1200x800");
    ASSERT_NE(first, nullptr);
    first->ShowCloseUpAt(600, 400);
    gui::Settle(200);
    CCloseUpView* view = OpenView();
    ASSERT_NE(view, nullptr);
    view->OnPin();
    CPreviewDoc* second = Open("second.jpg", "1200x800");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(frame_->GetActiveChild(), second->GetFirstView()->GetFrame());
    view->ShowParentImage();
    gui::Settle(100);
    EXPECT_EQ(frame_->GetActiveChild(), first->GetFirstView()->GetFrame());
}

} // namespace
