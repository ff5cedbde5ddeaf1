// The preview window with a JPEG file of 1200 x 800: the zoom steps and
// Scale View, no render for a zoom or a scroll, Faster on an image without a
// fast picture, the crop tool's table of presses and drags, Ctrl over a crop
// edge, the hand, and a rotation turning the picture.
#include "AdjustmentCommands.h"
#include "AdjustCursorEvent.h"
#include "AdjustmentSession.h"
#include "CLMPreviewView.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "CPreviewPrintout.h"
#include "CZoomFactorDlg.h"
#include "FakeKeys.h"
#include "FakeShell.h"
#include "FileDoor.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImageRendering.h"
#include "MainFrameState.h"
#include "PreviewCropFrame.h"
#include "ProgramFrame.h"
#include "ToolkitCallback.h"
#include "TurnedJpeg.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/dcprint.h>
#include <wx/gtk/print.h>
#include <wx/print.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class PreviewViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        jpeg_ = settings_.Dir() / "wide.jpg";
        ASSERT_EQ(
            std::system(("convert -size 1200x800 gradient:white-navy -quality 90 '" + jpeg_.string() + "'").c_str()),
            0);
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
        frame_->State().SetQuality(1);
        doc_ = dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(jpeg_.string()), wxDOC_SILENT));
        ASSERT_NE(doc_, nullptr);
        gui::Settle(200);
        view_ = dynamic_cast<CLMPreviewView*>(doc_->GetFirstView());
        ASSERT_NE(view_, nullptr);
        view_->FitToView();
        gui::Settle(50);
    }
    void TearDown() override {
        if (frame_) {
            // The crops and turns of a test are not to be saved: no question.
            if (doc_) doc_->Modify(false);
            frame_->Close(true);
            gui::Settle(200);
        }
        delete manager_;
        NimbalCore::ImagePool::DeleteInstance();
    }
    wxString Pane(int indicator) {
        const int panes[] = {0, 59149, 59145, 59144, 59143};
        for (int i = 0; i < 5; ++i)
            if (panes[i] == indicator) return frame_->GetStatusBar()->GetStatusText(i);
        return {};
    }
    // A drag with the crop tool in client coordinates.
    void Drag(IntPoint from, IntPoint to) {
        view_->MouseMove(from, false, false);
        view_->MouseDown(from);
        const int steps = 5;
        for (int i = 1; i <= steps; ++i)
            view_->MouseMove({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, true, false);
        view_->MouseUp(to);
        gui::Settle(20);
    }
    NimbalCore::NbRect Crop() { return doc_->GetCropOrBounds(); }
    // A raw image of the test's own in a preview of its own; null when it
    // cannot be made.
    CPreviewDoc* OpenRaw(const std::string& name) {
        const fs::path raw = settings_.Dir() / name;
        if (!gui::WriteSampleRaw(raw)) return nullptr;
        auto* doc =
            dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(raw.string()), wxDOC_SILENT));
        gui::Settle(100);
        return doc;
    }
    NimbalCore::NbRect Bounds() { return doc_->GetImageBounds(); }

    gui::TempSettings settings_;
    fs::path jpeg_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    CPreviewDoc* doc_ = nullptr;
    CLMPreviewView* view_ = nullptr;
};

TEST_F(PreviewViewTest, ZoomStepsAndScrollsRenderNothing) {
    // Fitted: one side fills the window, the other fits in it.
    const wxSize client = view_->GetCanvas()->GetClientSize();
    EXPECT_LE(view_->Geometry().PictureWidth(), client.x);
    EXPECT_LE(view_->Geometry().PictureHeight(), client.y);
    EXPECT_TRUE(view_->Geometry().PictureWidth() == client.x || view_->Geometry().PictureHeight() == client.y);
    EXPECT_EQ(Pane(59149), wxString::Format("%d%%", view_->Geometry().ZoomPercent()));
    const uint64_t rendered = doc_->GetPicture().GetGeneration();
    view_->SetZoom(1.0);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        view_->ZoomIn();
        seen.push_back(view_->Geometry().ZoomPercent());
    }
    EXPECT_EQ(seen, (std::vector<int>{200, 300, 400, 400}));
    EXPECT_EQ(Pane(59149), "400%");
    EXPECT_EQ(view_->Geometry().PictureWidth(), 4800);
    view_->GetCanvas()->Scroll(100, 200);
    view_->GetCanvas()->Update();
    gui::Settle(50);
    view_->SetZoom(0.25);
    view_->ZoomOut();
    EXPECT_EQ(view_->Geometry().ZoomPercent(), 25);
    view_->FitToView();
    gui::Settle(50);
    EXPECT_EQ(doc_->GetPicture().GetGeneration(), rendered);
}

// The picture scrolls by its own line (a hundredth) and page (a tenth):
// a wheel notch moves the desktop's three lines, a fast turn at most a page,
// Shift and the horizontal wheel go sideways, the arrows a line.
TEST_F(PreviewViewTest, TheWheelAndTheArrowsScrollByThePicturesLinesAndPages) {
    view_->SetZoom(2.0);
    gui::Settle(30);
    ASSERT_EQ(view_->Geometry().PictureWidth(), 2400);
    ASSERT_EQ(view_->Geometry().PictureHeight(), 1600);
    wxScrolledWindow* canvas = view_->GetCanvas();
    const auto wheel = [canvas](int rotation, bool shift, wxMouseWheelAxis axis) {
        wxMouseEvent turn(wxEVT_MOUSEWHEEL);
        turn.m_wheelRotation = rotation;
        turn.m_wheelDelta = 120;
        turn.m_linesPerAction = 3;
        turn.m_wheelAxis = axis;
        turn.SetShiftDown(shift);
        turn.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(turn);
        return canvas->GetViewStart();
    };
    canvas->Scroll(0, 0);
    EXPECT_EQ(wheel(-120, false, wxMOUSE_WHEEL_VERTICAL), wxPoint(0, 48));
    EXPECT_EQ(wheel(-600, false, wxMOUSE_WHEEL_VERTICAL), wxPoint(0, 48 + 160)) << "at most a page";
    EXPECT_EQ(wheel(120, false, wxMOUSE_WHEEL_VERTICAL), wxPoint(0, 160));
    EXPECT_EQ(wheel(-120, true, wxMOUSE_WHEEL_VERTICAL), wxPoint(72, 160));
    EXPECT_EQ(wheel(120, false, wxMOUSE_WHEEL_HORIZONTAL), wxPoint(144, 160));
    gui::Key(canvas, WXK_DOWN);
    EXPECT_EQ(canvas->GetViewStart(), wxPoint(144, 176));
    gui::Key(canvas, WXK_LEFT);
    EXPECT_EQ(canvas->GetViewStart(), wxPoint(120, 176));
}

TEST_F(PreviewViewTest, ScaleViewTakesTenToTwoHundred) {
    FakeMessageBoxes boxes;
    CZoomFactorDlg dialog(view_->GetCanvas());
    EXPECT_EQ(dialog.GetPercent(), 75);
    for (const char* refused : {"5", "250"}) {
        dialog.GetEdit()->ChangeValue(refused);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.ProcessWindowEvent(ok);
        EXPECT_EQ(dialog.GetPercent(), 75) << refused;
    }
    EXPECT_EQ(boxes.shown, (std::vector<std::string>(2, "Please enter an integer between 10 and 200.")));
    dialog.GetEdit()->ChangeValue("150");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog.ProcessWindowEvent(ok);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog.GetPercent(), 150);
    view_->SetZoom(dialog.GetPercent() * 0.01);
    EXPECT_EQ(Pane(59149), "150%");
}

TEST_F(PreviewViewTest, FasterOnAnImageWithoutAFastPictureOnlyChangesTheSetting) {
    ASSERT_FALSE((*doc_->GetCurrentRendering()->GetImage())->CanRenderFastPreview());
    const uint64_t rendered = doc_->GetPicture().GetGeneration();
    view_->SetQuality(0);
    EXPECT_EQ(frame_->State().quality, 0);
    EXPECT_EQ(view_->GetViewQuality(), 0);
    EXPECT_EQ(doc_->GetPicture().GetGeneration(), rendered);
    view_->SetQuality(1);
}

TEST_F(PreviewViewTest, CropToolTable) {
    frame_->State().currentTool = MainFrameState::kToolCrop;
    // The mouse has not been seen yet: it is nowhere near the picture.
    EXPECT_FALSE(view_->Geometry().InPicture(view_->LastMouse()));
    const IntRect picture = view_->Geometry().Picture();
    const IntPoint start{picture.left + 41, picture.top + 33};

    Drag(start, {start.x + 201, start.y + 121});
    NimbalCore::NbRect crop = Crop();
    EXPECT_NE(crop, Bounds());
    EXPECT_EQ(crop.left % 2, 0);
    EXPECT_EQ(crop.top % 2, 0);
    EXPECT_EQ(crop.Width() % 2, 0);
    EXPECT_EQ(crop.Height() % 2, 0);
    EXPECT_EQ(view_->GetCropState(), PreviewCropFrame::kNewRect);
    EXPECT_EQ(Pane(59143), wxString::Format("width: %d, height: %d", int(crop.Width()), int(crop.Height())));
    // No crop change is an undo step.
    EXPECT_EQ(doc_->History().GetUndoTextId(), 62091);

    // A click away from the frame removes the crop.
    const IntPoint away{picture.right - 20, picture.bottom - 20};
    Drag(away, away);
    EXPECT_EQ(Crop(), Bounds());
    EXPECT_EQ(view_->GetCropState(), PreviewCropFrame::kNoFrame);

    // A drag of 6 pixels does too.
    Drag(start, {start.x + 6, start.y + 6});
    EXPECT_EQ(Crop(), Bounds());

    // A drag beyond the picture stays inside it.
    Drag({picture.right - 100, picture.bottom - 80}, {picture.right + 300, picture.bottom + 300});
    crop = Crop();
    EXPECT_NE(crop, Bounds());
    EXPECT_LE(crop.right, Bounds().right);
    EXPECT_LE(crop.bottom, Bounds().bottom);
    EXPECT_GE(crop.Width(), 8);
    // A new rectangle started at the very edge, dragged outward: inside too.
    Drag({picture.right - 1, picture.bottom - 1}, {picture.right - 60, picture.bottom - 50});
    crop = Crop();
    EXPECT_LE(crop.right, Bounds().right);
    EXPECT_LE(crop.bottom, Bounds().bottom);
}

TEST_F(PreviewViewTest, CtrlOverAFixedRatioEdgeShowsTheFreeCursorUntilReleased) {
    FakeKeys keys;
    frame_->State().currentTool = MainFrameState::kToolCrop;
    frame_->SetCropMode(1);
    const IntRect picture = view_->Geometry().Picture();
    Drag({picture.left + 40, picture.top + 40}, {picture.left + 240, picture.top + 240});
    const IntRect frame = view_->GetCropRectOnScreen();
    const IntPoint edge{frame.left + 1, (frame.top + frame.bottom) / 2};
    view_->MouseMove(edge, false, false);
    EXPECT_EQ(view_->GetCropState(), PreviewCropFrame::kLeftEdge);
    EXPECT_EQ(view_->ShownCursor(), 224);
    const NimbalCore::NbRect before = Crop();
    keys.ctrl = true;
    view_->OnCtrlDown();
    EXPECT_EQ(view_->ShownCursor(), PreviewCropFrame::kSizeWE);
    keys.ctrl = false;
    view_->OnCtrlUp();
    EXPECT_EQ(view_->ShownCursor(), 224);
    EXPECT_EQ(Crop(), before);
    frame_->SetCropMode(0);
}

TEST_F(PreviewViewTest, TheHandScrollsOnlyALargerPictureAndKeepsTheGrabbedPoint) {
    frame_->State().currentTool = MainFrameState::kToolScrollingHand;
    const IntRect fitted = view_->Geometry().Picture();
    const IntPoint at{fitted.left + 100, fitted.top + 100};
    view_->MouseDown(at);
    view_->MouseMove({at.x + 30, at.y + 20}, true, false);
    view_->MouseUp({at.x + 30, at.y + 20});
    EXPECT_EQ(view_->GetCanvas()->GetViewStart(), wxPoint(0, 0));
    EXPECT_EQ(Crop(), Bounds());

    view_->SetZoom(2.0);
    gui::Settle(30);
    const wxPoint start = view_->GetCanvas()->GetViewStart();
    const IntPoint grab{300, 200};
    view_->MouseDown(grab);
    view_->MouseMove({grab.x - 30, grab.y - 20}, true, false);
    view_->MouseUp({grab.x - 30, grab.y - 20});
    EXPECT_EQ(view_->GetCanvas()->GetViewStart(), start + wxPoint(30, 20));
}

// A busy window may take no motion between a press and its release: the
// release alone ends a crop's drag and the hand's scroll where it is.
TEST_F(PreviewViewTest, ADragReleasedWithNoMotionSinceItsPressEndsAtTheRelease) {
    frame_->State().currentTool = MainFrameState::kToolCrop;
    const IntRect fitted = view_->Geometry().Picture();
    const IntPoint from{fitted.left + 41, fitted.top + 33}, to{fitted.left + 241, fitted.top + 153};
    view_->MouseMove(from, false, false);
    view_->MouseDown(from);
    view_->MouseUp(to);
    gui::Settle(20);
    const NimbalCore::NbRect crop = Crop();
    EXPECT_NE(crop, Bounds()) << "the crop of a press and a release alone";
    EXPECT_EQ(view_->GetCropState(), PreviewCropFrame::kNewRect);
    // The drawn frame's shape, 200 by 120 on the screen.
    ASSERT_GT(crop.Height(), 0);
    EXPECT_NEAR(double(crop.Width()) / crop.Height(), 200.0 / 120.0, 0.1);

    frame_->State().currentTool = MainFrameState::kToolScrollingHand;
    view_->SetZoom(2.0);
    gui::Settle(30);
    const wxPoint start = view_->GetCanvas()->GetViewStart();
    const IntPoint grab{300, 200};
    view_->MouseDown(grab);
    view_->MouseUp({grab.x - 30, grab.y - 20});
    EXPECT_EQ(view_->GetCanvas()->GetViewStart(), start + wxPoint(30, 20));
}

// The memory pool may take a shown picture's pixels. They are rendered
// again after the paint that finds them gone, never inside it: the render
// pumps messages through its progress window and may tell of a failure,
// and either loop begun inside a paint fails the test (the window tests'
// program guards as the program does).
TEST_F(PreviewViewTest, PixelsThePoolTookComeBackAfterThePaintThatFoundThemGone) {
    ASSERT_TRUE(doc_->GetPicture().HasBits());
    doc_->GetPicture().ReleaseBits();
    view_->GetCanvas()->Refresh();
    view_->GetCanvas()->Update();
    EXPECT_FALSE(doc_->GetPicture().HasBits()) << "rendered inside the paint";
    EXPECT_TRUE(gui::WaitFor([&] { return doc_->GetPicture().HasBits(); }));
    const uint64_t generation = doc_->GetPicture().GetGeneration();
    view_->GetCanvas()->Refresh();
    view_->GetCanvas()->Update();
    gui::Settle(50);
    EXPECT_EQ(doc_->GetPicture().GetGeneration(), generation) << "a paint with the pixels there renders nothing";
}

TEST_F(PreviewViewTest, ARotationTurnsThePictureAtTheNextPaint) {
    EXPECT_GT(view_->Geometry().PictureWidth(), view_->Geometry().PictureHeight());
    NimbalCore::ImageRef image = *doc_->GetCurrentRendering()->GetImage();
    NimbalCore::ImageProcessParam turned = *image->GetProcessParams();
    turned.rotation = 90.0f;
    image->SetProcessParams(turned);
    view_->GetCanvas()->Refresh();
    view_->GetCanvas()->Update();
    gui::Settle(50);
    EXPECT_LT(view_->Geometry().PictureWidth(), view_->Geometry().PictureHeight());
}

TEST_F(PreviewViewTest, ATurnedPictureLargerThanTheWindowCanBeScrolledToItsFarEnd) {
    // 200 %: 2400 x 1600, larger than the window both ways.
    view_->SetZoom(2.0);
    gui::Settle(30);
    NimbalCore::ImageRef image = *doc_->GetCurrentRendering()->GetImage();
    NimbalCore::ImageProcessParam turned = *image->GetProcessParams();
    turned.rotation = 90.0f;
    image->SetProcessParams(turned);
    view_->GetCanvas()->Refresh();
    view_->GetCanvas()->Update();
    gui::Settle(100);
    ASSERT_EQ(view_->Geometry().PictureWidth(), 1600);
    ASSERT_EQ(view_->Geometry().PictureHeight(), 2400);
    EXPECT_EQ(view_->GetCanvas()->GetVirtualSize(), wxSize(1600, 2400));
    // Scrolled to the end, the picture's bottom edge shows.
    view_->GetCanvas()->Scroll(0, 100000);
    const wxPoint end = view_->GetCanvas()->CalcUnscrolledPosition(wxPoint(0, 0));
    EXPECT_EQ(end.y + view_->GetCanvas()->GetClientSize().y, 2400);
}

} // namespace

namespace {

// The mean of the three samples of a row of the page.
double RowMean(const wxImage& page, int y) {
    double sum = 0;
    for (int x = 0; x < page.GetWidth(); ++x) sum += page.GetRed(x, y) + page.GetGreen(x, y) + page.GetBlue(x, y);
    return sum / (3.0 * page.GetWidth());
}

TEST_F(PreviewViewTest, ACroppedImagePrintsItsCropAloneCentredAndTheWindowKeepsItsPicture) {
    frame_->State().currentTool = MainFrameState::kToolCrop;
    const IntRect picture = view_->Geometry().Picture();
    // A wide crop from the dark lower part of the image.
    Drag({picture.left + 40, picture.bottom - 150}, {picture.left + 440, picture.bottom - 20});
    const NimbalCore::NbRect crop = Crop();
    ASSERT_NE(crop, Bounds());
    const uint64_t shown = doc_->GetPicture().GetGeneration();

    std::unique_ptr<wxPrintout> printout(view_->MakePrintout());
    ASSERT_TRUE(printout);
    wxBitmap pageBitmap(600, 800, 24);
    {
        wxMemoryDC dc(pageBitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printout->SetDC(&dc);
        printout->SetPageSizePixels(600, 800);
        ASSERT_TRUE(printout->OnPrintPage(1));
        printout->SetDC(nullptr);
    }
    const wxImage page = pageBitmap.ConvertToImage();
    // The crop fills the page's width; its height, in proportion, sits in
    // the middle between two equal white margins.
    const int height = int(600.0 * crop.Height() / crop.Width());
    const int margin = (800 - height) / 2;
    EXPECT_EQ(RowMean(page, margin / 2), 255.0);
    EXPECT_EQ(RowMean(page, 800 - margin / 2), 255.0);
    EXPECT_LT(RowMean(page, 400), 200.0);
    EXPECT_LT(RowMean(page, margin + 3), 220.0);
    EXPECT_LT(RowMean(page, 800 - margin - 3), 220.0);
    // The window's picture is the one it had.
    EXPECT_EQ(doc_->GetPicture().GetGeneration(), shown);
}

} // namespace

namespace {

// The page's picture reads the image's file, which may lie on a share that
// stopped answering: every print (its one door) renders it before the
// toolkit's print begins, whose page callback cannot run the window's loop
// while it waits.
TEST_F(PreviewViewTest, APrintRendersItsPictureBeforeTheToolkitsPrintBegins) {
    // The window's door, telling where each wait for file work began.
    class Watch final : public FileDoor::Waiter {
    public:
        bool WaitFor(const std::function<bool()>& answered, std::chrono::milliseconds bound) override {
            Note();
            const auto end = std::chrono::steady_clock::now() + bound;
            while (!answered())
                if (std::chrono::steady_clock::now() >= end) return false;
            return true;
        }
        bool AnsweredAtOnce(const std::function<bool()>& answered) override {
            Note();
            return answered();
        }
        bool GuardsThisThread() const override { return wxThread::IsMain(); }
        std::vector<std::string> asked;

    private:
        void Note() {
            const char* inside = ToolkitCallback::Current();
            asked.push_back(inside ? inside : "outside every callback");
        }
    } watch;
    FileDoor::Waiter* const before = FileDoor::Install(&watch);
    std::unique_ptr<CPreviewPrintout> printout(view_->MakePrintout());
    ASSERT_TRUE(printout);
    wxBitmap pageBitmap(600, 800, 24);
    bool printed = false;
    {
        wxMemoryDC dc(pageBitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printed = ToolkitPrint(*printout, [&] {
            printout->SetDC(&dc);
            printout->SetPageSizePixels(600, 800);
            const bool page = printout->OnPrintPage(1);
            printout->SetDC(nullptr);
            return page;
        });
    }
    FileDoor::Install(before);
    EXPECT_TRUE(printed);
    EXPECT_FALSE(watch.asked.empty()) << "no file work for the page";
    for (const std::string& where : watch.asked) EXPECT_EQ(where, "outside every callback");
    // The page shows the picture.
    EXPECT_LT(RowMean(pageBitmap.ConvertToImage(), 400), 250.0);
}

TEST_F(PreviewViewTest, AnAdjustmentDialogsCursorFillsThePanesAndLeavingKeepsThem) {
    const IntRect picture = view_->Geometry().Picture();
    const wxPoint screen = view_->GetCanvas()->ClientToScreen(wxPoint(picture.left + 10, picture.top + 10));
    view_->ShowCursorPosition(&screen);
    EXPECT_TRUE(Pane(59144).StartsWith("x: ")) << Pane(59144);
    // The colour is sampled by the window's reader thread and comes after.
    EXPECT_TRUE(gui::WaitFor([this] { return Pane(59143).StartsWith("r: "); })) << Pane(59143);
    // Leaving the window while the dialog runs keeps what the dialog shows.
    doc_->SetDialogActive(true);
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    view_->GetCanvas()->ProcessWindowEvent(leave);
    EXPECT_FALSE(Pane(59144).empty());
    doc_->SetDialogActive(false);
    view_->GetCanvas()->ProcessWindowEvent(leave);
    EXPECT_TRUE(Pane(59144).empty());
    view_->ShowCursorPosition(&screen);
    view_->ShowCursorPosition(nullptr);
    EXPECT_TRUE(Pane(59143).empty());
}

TEST_F(PreviewViewTest, AnAdjustmentDialogsCursorReportReachesThePanes) {
    // The report an open dialog sends to the document's view every 200 ms.
    const auto send = [this](long param) {
        wxCommandEvent report(EVT_LM_CURSOR_POS);
        report.SetExtraLong(param);
        doc_->GetFirstView()->ProcessEvent(report);
    };
    const IntRect picture = view_->Geometry().Picture();
    const wxPoint screen = view_->GetCanvas()->ClientToScreen(wxPoint(picture.left + 10, picture.top + 10));
    send(AdjustmentSession::CursorParam(IntRect{3000, 3000, 3100, 3100}, IntPoint{screen.x, screen.y}));
    EXPECT_TRUE(Pane(59144).StartsWith("x: ")) << Pane(59144);
    EXPECT_TRUE(gui::WaitFor([this] { return Pane(59143).StartsWith("r: "); })) << Pane(59143);
    // Over the dialog: the panes are emptied.
    send(0);
    EXPECT_TRUE(Pane(59144).empty());
    EXPECT_TRUE(Pane(59143).empty());
}

} // namespace

namespace {

// The label of a menu item as a dialog's title reads it.
wxString PreviewMenuPlainLabel(const wxMenuItem* item) {
    wxString label = wxMenuItem::GetLabelText(item->GetItemLabel());
    label.Replace("...", "");
    return label.Trim();
}

// A document's window is a tab of the main window: its dialogs belong to the
// main window and open centred on it, whatever the tab's place.
TEST_F(PreviewViewTest, NoiseReductionAndPasteSpecialOpenCentredOnTheMainWindow) {
    CPreviewDoc* rawDoc = OpenRaw("centred.zyr");
    ASSERT_NE(rawDoc, nullptr);
    frame_->SetSize(wxRect(300, 200, 1100, 800));
    gui::Settle(100);
    frame_->State().settingsCopied = 1;
    const wxRect main = frame_->GetScreenRect();
    const auto check = [&](const char* name, const std::function<void()>& open) {
        SCOPED_TRACE(name);
        bool seen = false;
        gui::ModalScenario scenario([&](wxDialog* d) {
            seen = true;
            EXPECT_EQ(d->GetParent(), frame_);
            const wxRect r = d->GetScreenRect();
            const wxPoint centre(r.x + r.width / 2, r.y + r.height / 2);
            EXPECT_NEAR(centre.x, main.x + main.width / 2, 2);
            EXPECT_NEAR(centre.y, main.y + main.height / 2, 2);
            d->EndModal(wxID_CANCEL);
        });
        open();
        EXPECT_TRUE(seen);
    };
    check("noise reduction", [&] {
        wxCommandEvent command(wxEVT_MENU, ToWxId(AdjustmentCommands::kNoiseReduction));
        rawDoc->ProcessEvent(command);
    });
    check("paste special", [&] { rawDoc->RunPasteSpecial(); });
}

// Help Topics without an installed help book says so.
TEST_F(PreviewViewTest, HelpTopicsWithoutAHelpBookSaysNoHelpIsInstalled) {
    FakeMessageBoxes boxes;
    gui::SendMenuCommand(frame_, CMainFrame::ID_HELP_TOPICS);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"No help is installed for Zyn Lumora."});
}

TEST_F(PreviewViewTest, AContextMenuItemOpensItsAdjustmentDialog) {
    // A raw image: the finished JPEG takes none of the dialogs.
    CPreviewDoc* rawDoc = OpenRaw("menu.zyr");
    ASSERT_NE(rawDoc, nullptr);
    auto* rawView = dynamic_cast<CLMPreviewView*>(rawDoc->GetFirstView());
    ASSERT_NE(rawView, nullptr);
    std::unique_ptr<wxMenu> menu = rawView->MakeContextMenu();
    ASSERT_TRUE(menu);
    // The first adjustment dialog this image allows, chosen as the popup
    // hands a choice to the window it opened over.
    const int dialogs[] = {32806, 33187, 33152, 33183, 33197, 33150, 33149};
    const wxMenuItem* chosen = nullptr;
    for (int id : dialogs) {
        const wxMenuItem* item = menu->FindItem(ToWxId(id));
        ASSERT_NE(item, nullptr) << id;
        if (!chosen && item->IsEnabled()) chosen = item;
    }
    ASSERT_NE(chosen, nullptr);
    wxString title;
    gui::ModalScenario scenario([&](wxDialog* dialog) {
        title = dialog->GetTitle();
        dialog->EndModal(wxID_CANCEL);
    });
    wxCommandEvent command(wxEVT_MENU, chosen->GetId());
    command.SetEventObject(menu.get());
    rawView->GetCanvas()->ProcessWindowEvent(command);
    gui::Settle(50);
    EXPECT_EQ(title, PreviewMenuPlainLabel(chosen));
    rawDoc->Modify(false);
}

} // namespace

namespace {

// The toolkit's print operation exporting its pages into a PDF file, the
// way its print dialog's "Print to File" does, with the program's printout
// drawing each page through the toolkit's printer device context. Needs no
// printer and no dialog. False when the toolkit does not offer it here.
struct PdfExportJob {
    wxPrintout* printout = nullptr;
    bool drawn = false;
};

void PdfExportDrawPage(void*, void* context, int page, void* user) {
    auto* job = static_cast<PdfExportJob*>(user);
    wxPrintData data;
    data.SetOrientation(wxPORTRAIT);
    static_cast<wxGtkPrintNativeData*>(data.GetNativeData())->SetPrintContext(static_cast<GtkPrintContext*>(context));
    wxPrinterDC dc(data);
    if (!dc.IsOk()) return;
    int width = 0, height = 0;
    dc.GetSize(&width, &height);
    job->printout->SetDC(&dc);
    job->printout->SetPageSizePixels(width, height);
    // The page's scale from device pixels to the context's points.
    dc.StartPage();
    job->drawn = job->printout->OnPrintPage(page + 1);
    dc.EndPage();
    job->printout->SetDC(nullptr);
}

bool PrintToPdf(wxPrintout* printout, const fs::path& pdf) {
    using NewFn = void* (*)();
    using SetPagesFn = void (*)(void*, int);
    using SetFileFn = void (*)(void*, const char*);
    using ConnectFn = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);
    using RunFn = int (*)(void*, int, void*, void**);
    using UnrefFn = void (*)(void*);
    auto create = reinterpret_cast<NewFn>(dlsym(RTLD_DEFAULT, "gtk_print_operation_new"));
    auto setPages = reinterpret_cast<SetPagesFn>(dlsym(RTLD_DEFAULT, "gtk_print_operation_set_n_pages"));
    auto setFile = reinterpret_cast<SetFileFn>(dlsym(RTLD_DEFAULT, "gtk_print_operation_set_export_filename"));
    auto connect = reinterpret_cast<ConnectFn>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    auto run = reinterpret_cast<RunFn>(dlsym(RTLD_DEFAULT, "gtk_print_operation_run"));
    auto unref = reinterpret_cast<UnrefFn>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    if (!create || !setPages || !setFile || !connect || !run || !unref) return false;
    constexpr int kActionExport = 3, kResultApply = 1;
    PdfExportJob job{printout};
    void* operation = create();
    setPages(operation, 1);
    setFile(operation, pdf.c_str());
    connect(operation, "draw-page", reinterpret_cast<void (*)()>(&PdfExportDrawPage), &job, nullptr, 0);
    void* error = nullptr;
    const int result = run(operation, kActionExport, nullptr, &error);
    unref(operation);
    return result == kResultApply && job.drawn;
}

// Mean brightness of a row or column of a page image, 0..255.
double PageLineMean(const wxImage& page, int at, bool row) {
    const int count = row ? page.GetWidth() : page.GetHeight();
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const int x = row ? i : at, y = row ? at : i;
        sum += page.GetRed(x, y) + page.GetGreen(x, y) + page.GetBlue(x, y);
    }
    return sum / (3.0 * count);
}

// The first and last index (rows or columns) that are not white.
std::pair<int, int> PageInkSpan(const wxImage& page, bool rows) {
    const int count = rows ? page.GetHeight() : page.GetWidth();
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        if (PageLineMean(page, i, rows) < 254.0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}

TEST_F(PreviewViewTest, PrintingACroppedImageToAPdfFilePutsTheCropAloneCentredOnThePage) {
    frame_->State().currentTool = MainFrameState::kToolCrop;
    const IntRect picture = view_->Geometry().Picture();
    Drag({picture.left + 40, picture.bottom - 150}, {picture.left + 440, picture.bottom - 20});
    const NimbalCore::NbRect crop = Crop();
    ASSERT_NE(crop, Bounds());

    // The page stays beside the test's other output, to be looked at.
    const fs::path folder = fs::path(std::getenv("LUMORA_BUILD_DIR")) / "tests" / "output" / "ui" / "PreviewPrintToPdf";
    fs::create_directories(folder);
    const fs::path pdf = folder / "preview-print.pdf";
    fs::remove(pdf);
    std::unique_ptr<wxPrintout> printout(view_->MakePrintout());
    ASSERT_TRUE(printout);
    if (!PrintToPdf(printout.get(), pdf) || !fs::exists(pdf) || fs::file_size(pdf) == 0)
        GTEST_SKIP() << "the toolkit's print operation wrote no PDF file here, so there is no page to check";

    // One page, read back by a tool of its own at 50 dots per inch.
    const fs::path png = folder / "page";
    ASSERT_EQ(std::system(("pdftoppm -r 50 -png -singlefile '" + pdf.string() + "' '" + png.string() + "'").c_str()),
              0);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage page;
    ASSERT_TRUE(page.LoadFile(wxString::FromUTF8(png.string() + ".png"), wxBITMAP_TYPE_PNG));
    const auto [top, bottom] = PageInkSpan(page, true);
    const auto [left, right] = PageInkSpan(page, false);
    ASSERT_GE(top, 0);
    ASSERT_GE(left, 0);
    // The crop's shape alone: its width and height in the crop's proportion.
    const double printedRatio = double(right - left + 1) / double(bottom - top + 1);
    const double cropRatio = double(crop.Width()) / double(crop.Height());
    EXPECT_NEAR(printedRatio, cropRatio, cropRatio * 0.03);
    // Centred: the margins left and right, and above and below, agree.
    EXPECT_NEAR(left, page.GetWidth() - 1 - right, 3);
    EXPECT_NEAR(top, page.GetHeight() - 1 - bottom, 3);
    // It fills the page's width but for the margins, and shows the dark
    // lower part of the image.
    EXPECT_GT(right - left + 1, page.GetWidth() * 3 / 4);
    EXPECT_LT(PageLineMean(page, (top + bottom) / 2, true), 200.0);
}

} // namespace

namespace {

// One page of a printout drawn into a bitmap of 800 x 800.
wxImage PrintedPage(wxPrintout& printout) {
    wxBitmap pageBitmap(800, 800, 24);
    {
        wxMemoryDC dc(pageBitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printout.SetDC(&dc);
        printout.SetPageSizePixels(800, 800);
        EXPECT_TRUE(printout.OnPrintPage(1));
        printout.SetDC(nullptr);
    }
    return pageBitmap.ConvertToImage();
}

TEST_F(PreviewViewTest, APortraitCameraJpegPrintsAndPreviewsUprightAndWhole) {
    // The upright picture's quarters, top left, top right, bottom left,
    // bottom right, for the turn each Orientation asks.
    const struct {
        int orientation;
        gui::Quarter quarters[4];
    } cases[] = {{6, {gui::kBlue, gui::kRed, gui::kYellow, gui::kGreen}},
                 {8, {gui::kGreen, gui::kYellow, gui::kRed, gui::kBlue}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Orientation " + std::to_string(c.orientation));
        const fs::path path = settings_.Dir() / ("portrait" + std::to_string(c.orientation) + ".jpg");
        ASSERT_TRUE(gui::WriteTurnedJpeg(path, c.orientation));
        auto* doc =
            dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT));
        ASSERT_NE(doc, nullptr);
        gui::Settle(100);
        auto* view = dynamic_cast<CLMPreviewView*>(doc->GetFirstView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(doc->GetImageBounds(), NimbalCore::NbRect(0, 0, 119, 159));
        EXPECT_TRUE(doc->IsCropWholeImage());

        // Printed, and drawn for the print preview (the window's picture):
        // 120 x 160 scaled by 5 to 600 x 800, centred across the page.
        std::unique_ptr<wxPrintout> printed(view->MakePrintout());
        ASSERT_TRUE(printed);
        std::unique_ptr<wxPrintout> previewed(view->MakePrintout());
        ASSERT_TRUE(previewed);
        wxPrintPreview preview(view->MakePrintout(), nullptr);
        previewed->SetPreview(&preview);
        for (wxPrintout* printout : {printed.get(), previewed.get()}) {
            SCOPED_TRACE(printout == printed.get() ? "printed" : "previewed");
            const wxImage page = PrintedPage(*printout);
            const auto [top, bottom] = PageInkSpan(page, true);
            const auto [left, right] = PageInkSpan(page, false);
            EXPECT_NEAR(left, 100, 2);
            EXPECT_NEAR(right, 699, 2);
            EXPECT_NEAR(top, 0, 2);
            EXPECT_NEAR(bottom, 799, 2);
            EXPECT_EQ(gui::QuarterAt(page, 250, 200), c.quarters[0]);
            EXPECT_EQ(gui::QuarterAt(page, 550, 200), c.quarters[1]);
            EXPECT_EQ(gui::QuarterAt(page, 250, 600), c.quarters[2]);
            EXPECT_EQ(gui::QuarterAt(page, 550, 600), c.quarters[3]);
        }
        previewed->SetPreview(nullptr);
        doc->Modify(false);
        doc->GetDocumentManager()->CloseDocument(doc, true);
        gui::Settle(100);
    }
}

} // namespace
