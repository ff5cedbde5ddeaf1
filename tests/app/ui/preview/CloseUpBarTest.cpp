// The close-up window opened by the close-up tool in a preview: its
// caption, zoom list and steps, least size, drag, pin and tooltips, its
// emptying when the image's window closes (by every road, however the
// window was opened), an image too small for it, and the frame's menu keys
// typed into it.
#include "CCloseUpDialogBar.h"
#include "CCloseUpToolsBar.h"
#include "CCloseUpView.h"
#include "CLMPreviewView.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "CloseUp.h"
#include "CloseUpViewBase.h"
#include "FakeShell.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImagePool.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"
#include "SheetOrganizeCommands.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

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
        auto* doc =
            dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(file.string()), wxDOC_SILENT));
        gui::Settle(200);
        return doc;
    }
    // The image of that name in a preview (1200 x 800) whose close-up window
    // shows its centre: the close-up's view, or null; doc the preview.
    CCloseUpView* OpenCloseUp(const std::string& name, CPreviewDoc** doc) {
        *doc = Open(name, "1200x800");
        if (!*doc) return nullptr;
        (*doc)->ShowCloseUpAt(600, 400);
        gui::Settle(200);
        return OpenView();
    }
    static CCloseUpView* OpenView() {
        return dynamic_cast<CCloseUpView*>(NimbalCore::CloseUpViewBase::FindUnpinnedView());
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
};

TEST_F(CloseUpBarTest, CaptionZoomListDragPinAndRelease) {
    const std::string name = "a-rather-long-file-name-that-would-not-fit-a-small-buffer-of-tooltip-text-at-all.jpg";
    CPreviewDoc* doc = nullptr;
    CCloseUpView* view = OpenCloseUp(name, &doc);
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
    CPreviewDoc* doc = nullptr;
    CCloseUpView* view = OpenCloseUp("wide.jpg", &doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetParent()->GetLabel(), "Close-up: wide.jpg");
    manager_->CloseDocument(doc, true);
    gui::Settle(300);
    ASSERT_EQ(OpenView(), view);
    EXPECT_EQ(view->GetCloseUp(), nullptr);
    EXPECT_EQ(view->GetParent()->GetLabel(), "Close-up");
    EXPECT_FALSE(view->GetZoomChoice()->IsEnabled());
}

// A close-up window opened for a preview's picture, by the preview's
// close-up tool or by the frame alone (as the slide's tool, a window test
// or any later opener does, without a word of the preview), goes with the
// preview: whichever road closes the preview, an unpinned window is left
// empty and a pinned one closes, and neither keeps the image.
TEST_F(CloseUpBarTest, AWindowTheFrameOpensForAPreviewGoesWithItByEveryRoad) {
    enum class Road { kCtrlWInTheCloseUp, kFileClose, kTabClose, kCloseAll, kFileChanged };
    const char* names[] = {"Ctrl+W typed into the close-up", "File > Close", "the tab's close", "Close All",
                           "the file changed on disk"};
    int round = 0;
    for (const bool byTool : {true, false})
        for (const bool pinned : {false, true})
            for (const Road road :
                 {Road::kCtrlWInTheCloseUp, Road::kFileClose, Road::kTabClose, Road::kCloseAll, Road::kFileChanged}) {
                // The tool's window has the preview listening from the start:
                // Ctrl+W typed into it stands for the other roads.
                if (byTool && road != Road::kCtrlWInTheCloseUp) continue;
                SCOPED_TRACE(std::string(byTool ? "the preview's tool, " : "the frame alone, ") +
                             (pinned ? "pinned, " : "unpinned, ") + names[int(road)]);
                // No window of an earlier round: a new preview would point an
                // unpinned one at its picture itself.
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* open = dynamic_cast<CCloseUpDialogBar*>(window)) open->Close();
                ASSERT_TRUE(gui::WaitFor([this] { return frame_->State().closeUpBarCount == 0; }));
                CPreviewDoc* doc = Open("road" + std::to_string(++round) + ".jpg", "1200x800");
                ASSERT_TRUE(doc && doc->GetCurrentRendering());
                const NimbalCore::FilePathSpec path = doc->GetCurrentRendering()->GetImage()->Get()->GetFilePathSpec();
                if (byTool)
                    doc->ShowCloseUpAt(600, 400);
                else
                    ASSERT_NE(frame_->OpenCloseUpBar(doc->GetCurrentRendering()), nullptr);
                gui::Settle(100);
                CCloseUpView* view = OpenView();
                ASSERT_NE(view, nullptr);
                ASSERT_NE(view->GetCloseUp(), nullptr);
                if (pinned) view->OnPin();
                const wxWeakRef<wxWindow> bar = view->GetParent();
                const int bars = frame_->State().closeUpBarCount;
                switch (road) {
                case Road::kCtrlWInTheCloseUp:
                    gui::Focus(view->GetZoomChoice());
                    gui::KeyHere('W', wxMOD_CONTROL);
                    break;
                case Road::kFileClose:
                case Road::kCloseAll: {
                    wxCommandEvent command(wxEVT_MENU, road == Road::kFileClose ? wxID_CLOSE : wxID_CLOSE_ALL);
                    frame_->ProcessWindowEvent(command);
                    break;
                }
                case Road::kTabClose: doc->GetFirstView()->GetFrame()->Close(); break;
                case Road::kFileChanged:
                    doc->GetCurrentRendering()->GetImage()->Get()->NotifyImageChange(NimbalCore::ImageChangeFile);
                    break;
                }
                ASSERT_TRUE(gui::WaitFor([this] { return manager_->GetDocuments().empty(); })) << "the preview stayed";
                if (pinned) {
                    EXPECT_TRUE(gui::WaitFor([&] { return !bar && frame_->State().closeUpBarCount == bars - 1; }))
                        << "the pinned window stayed";
                } else {
                    EXPECT_TRUE(gui::WaitFor([&] { return bar && !view->GetCloseUp(); }))
                        << "the window kept its image";
                    if (bar) {
                        EXPECT_EQ(bar->GetLabel(), "Close-up");
                    }
                }
                EXPECT_TRUE(gui::WaitFor([&] { return !NimbalCore::ImagePool::Instance()->Contains(path); }))
                    << "the image stayed";
            }
}

// The close-up window's close box pressed while a nested loop runs (a
// dialog over the program, whose code goes on with the windows it knows
// once it ends): the window closes once the loop is over, not inside it.
TEST_F(CloseUpBarTest, ItsCloseAskedInsideANestedLoopWaitsForTheLoopsEnd) {
    NestedLoops::Install();
    CPreviewDoc* doc = nullptr;
    CCloseUpView* view = OpenCloseUp("wide.jpg", &doc);
    ASSERT_NE(view, nullptr);
    const wxWeakRef<wxWindow> bar = view->GetParent();
    ASSERT_EQ(frame_->State().closeUpBarCount, 1);
    bool inLoop = false, openAfterItsClose = false;
    gui::ModalScenario scenario([&](wxDialog* d) {
        inLoop = NestedLoops::Running();
        bar->Close();
        // Whatever the close queued runs now, still inside the loop.
        wxTheApp->ProcessPendingEvents();
        openAfterItsClose = bar && frame_->State().closeUpBarCount == 1;
        d->EndModal(wxID_OK);
    });
    wxDialog loop(frame_, wxID_ANY, "Busy");
    loop.ShowModal();
    EXPECT_TRUE(inLoop);
    EXPECT_TRUE(openAfterItsClose) << "the close-up window closed inside the loop";
    EXPECT_TRUE(gui::WaitFor([&] { return !bar && frame_->State().closeUpBarCount == 0; }))
        << "the close-up window stayed after the loop";
}

TEST_F(CloseUpBarTest, AnImageTooSmallIsToldAndEmptiesTheUnpinnedView) {
    FakeMessageBoxes boxes;
    CPreviewDoc* large = nullptr;
    CCloseUpView* view = OpenCloseUp("wide.jpg", &large);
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
    CPreviewDoc* first = nullptr;
    CCloseUpView* view = OpenCloseUp("first.jpg", &first);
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

namespace {

// The picture window as it shows now.
wxImage CloseUpShot(wxWindow* window) {
    window->Refresh();
    window->Update();
    gui::Settle(50);
    const wxSize size = window->GetClientSize();
    wxBitmap shot(size);
    {
        wxClientDC from(window);
        wxMemoryDC to(shot);
        to.Blit(0, 0, size.x, size.y, &from, 0, 0);
    }
    return shot.ConvertToImage();
}

// Columns of the shot that show the window's gray background alone.
int CloseUpGrayColumns(const wxImage& image, int from, int to) {
    int gray = 0;
    for (int x = from; x < to; ++x) {
        bool all = true;
        for (int y = 0; y < image.GetHeight() && all; y += 4)
            all = image.GetRed(x, y) == 152 && image.GetGreen(x, y) == 152 && image.GetBlue(x, y) == 152;
        gray += all;
    }
    return gray;
}

TEST_F(CloseUpBarTest, ADragShowsTheWholeImageAroundTheViewedPart) {
    CPreviewDoc* doc = nullptr;
    CCloseUpView* view = OpenCloseUp("drag.jpg", &doc);
    ASSERT_NE(view, nullptr);
    wxWindow* picture = view->GetPictureWindow();
    // The first paint renders the whole image once, as large as the image.
    ASSERT_TRUE(gui::WaitFor([&] { return view->IsSecondPictureReady(); }));
    const NimbalCore::NbRect whole = view->GetSecondPicture().GetBounds();
    EXPECT_EQ(whole.Width(), 1200);
    EXPECT_EQ(whole.Height(), 800);
    // The tools are their own bar.
    EXPECT_EQ(view->GetToolBar()->GetButtonCount(), 4);

    // Grabbed and moved 60 pixels right and down: the strips that open at
    // the left and top show the image beyond the viewed part, not the
    // window's background.
    const wxSize area = picture->GetClientSize();
    ASSERT_GT(area.x, 120);
    ASSERT_GT(area.y, 120);
    const IntPoint press{area.x / 2, area.y / 2};
    view->PressPicture(press);
    view->MovePicture({press.x + 60, press.y + 60});
    EXPECT_TRUE(view->IsPanning());
    const wxImage dragged = CloseUpShot(picture);
    EXPECT_EQ(CloseUpGrayColumns(dragged, 0, 60), 0);
    const NimbalCore::NbPoint centre = view->GetCloseUp()->GetCentre();
    view->ReleasePicture({press.x + 60, press.y + 60});
    EXPECT_FALSE(view->IsPanning());
    EXPECT_EQ(view->GetCloseUp()->GetCentre().x, centre.x - 60);
    EXPECT_EQ(view->GetCloseUp()->GetCentre().y, centre.y - 60);
    // The whole picture is kept for the next drag.
    EXPECT_TRUE(view->IsSecondPictureReady());
}

// Keys pressed for real in the close-up window, which is a window of its
// own, reach the frame's menus as from the frame: a menu item's key
// (Ctrl+A), and the key the toolkit gives File > Close (Ctrl+W), which
// closes the preview.
TEST_F(CloseUpBarTest, TheFramesMenuKeysWorkFromTheCloseUpWindow) {
    CPreviewDoc* doc = nullptr;
    CCloseUpView* view = OpenCloseUp("keys.jpg", &doc);
    ASSERT_NE(view, nullptr);
    const int selectAll = ToWxId(SheetOrganizeCommands::kSelectAll);
    std::vector<int> commands;
    frame_->Bind(
        wxEVT_MENU, [&commands](wxCommandEvent& e) { commands.push_back(e.GetId()); }, selectAll);
    frame_->Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, selectAll);
    gui::Focus(view->GetZoomChoice());
    gui::KeyHere('A', wxMOD_CONTROL);
    EXPECT_TRUE(gui::WaitFor([&] { return !commands.empty(); }, 2000)) << "Ctrl+A from the close-up went nowhere";
    EXPECT_EQ(commands, std::vector<int>{selectAll});
    gui::KeyHere('W', wxMOD_CONTROL);
    EXPECT_TRUE(gui::WaitFor([this] { return manager_->GetDocuments().empty(); }, 2000))
        << "Ctrl+W from the close-up closed nothing";
}

} // namespace
