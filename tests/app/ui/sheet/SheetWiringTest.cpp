// A contact sheet of sixteen light grey JPEG files in the program's frame:
// an adjustment dialog's cursor report reaching the status panes, a close-up
// asking for its image (the sheet's tab comes forward and scrolls to the
// slide), the zoom pane after the selection was cleared, Send To offered by
// its rule, the file name only with the information strip, the tools'
// own cursors over the slides, and a slide printed from the whole image in
// sRGB with its crop outlined.
#include "AdjustCursorEvent.h"
#include "AdjustmentSession.h"
#include "BlockOMemoryPool.h"
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CImageHistogram.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "Image.h"
#include "ImageCommandIds.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "LumoraDocManager.h"
#include "MainFrameLayout.h"
#include "MenuCommandIds.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"
#include "ProgramFrame.h"
#include "SheetDragData.h"
#include "SheetOrganizeCommands.h"
#include "SheetSlides.h"
#include "SlideInput.h"
#include "StCriticalSectionLock.h"
#include "WxCommandId.h"
#include "ZynImageLocks.h"

#include <gtest/gtest.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// The toolkit's kind of a cursor: a picture of the program's own, or one of
// the system's by name (the toolkit is loaded with the window library).
int CursorKind(const wxCursor& cursor) {
    using Kind = int (*)(void*);
    static const auto kind = reinterpret_cast<Kind>(::dlsym(RTLD_DEFAULT, "gdk_cursor_get_cursor_type"));
    return kind && cursor.GetCursor() ? kind(cursor.GetCursor()) : 0;
}

namespace fs = std::filesystem;

constexpr int kGdkCursorIsPixmap = -1;
constexpr int kSendTo = 33108;

class SheetWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        folder_ = settings_.Dir() / "Grey";
        fs::create_directories(folder_);
        ASSERT_EQ(
            std::system(
                ("convert -size 300x200 xc:gray80 -quality 95 '" + (folder_ / "IMG01.JPG").string() + "'").c_str()),
            0);
        for (int i = 2; i <= 16; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "IMG%02d.JPG", i);
            fs::copy_file(folder_ / "IMG01.JPG", folder_ / name);
        }
        frame_ = gui::StartProgramFrame(manager_, true);
        ASSERT_NE(frame_, nullptr);
        sheet_ = Open(folder_);
        ASSERT_NE(sheet_, nullptr);
        sheetFrame_ = sheet_->GetFirstView()->GetFrame();
        slides_ = gui::WaitForSlides(sheetFrame_, 16);
        ASSERT_EQ(slides_.size(), 16u);
        canvas_ = gui::CanvasOf(sheetFrame_, slides_[0]);
        ASSERT_NE(canvas_, nullptr);
        gui::PaintSheets(sheetFrame_);
        gui::Settle(100);
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }
    CContactSheetDoc* Open(const fs::path& folder) {
        return dynamic_cast<CContactSheetDoc*>(
            manager_->CreateDocument(wxString::FromUTF8(folder.string()), wxDOC_SILENT));
    }
    wxString Pane(int indicator) {
        const std::vector<int>& panes = StatusIndicators();
        for (size_t i = 0; i < panes.size(); ++i)
            if (panes[i] == indicator) return frame_->GetStatusBar()->GetStatusText(int(i));
        return {};
    }
    // What a dialog far off to the side reports for a screen point.
    static long Report(wxPoint screen) {
        return AdjustmentSession::CursorParam(IntRect{2000, 2000, 2100, 2100}, IntPoint{screen.x, screen.y});
    }
    void SendCursorReport(wxView* view, long param) {
        wxCommandEvent report(EVT_LM_CURSOR_POS);
        report.SetExtraLong(param);
        view->ProcessEvent(report);
    }
    bool SendToEnabled(wxEvtHandler* handler) {
        wxUpdateUIEvent update(ToWxId(kSendTo));
        handler->ProcessEvent(update);
        return update.GetEnabled();
    }

    gui::TempSettings settings_;
    fs::path folder_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    CContactSheetDoc* sheet_ = nullptr;
    wxWindow* sheetFrame_ = nullptr;
    std::vector<CSlideMountView*> slides_;
    CContactSheetViewCanvas* canvas_ = nullptr;
};

TEST_F(SheetWiringTest, AnAdjustmentDialogsCursorReportShowsPositionAndColourOfTheSlideUnderIt) {
    const wxRect slide = gui::SlideScreenRect(canvas_, slides_[0]);
    // The thumbnail sits in the middle of its slide.
    SendCursorReport(sheet_->GetFirstView(), Report(slide.GetPosition() + wxPoint(slide.width / 2, slide.height / 2)));
    EXPECT_TRUE(Pane(59144).StartsWith("x: ")) << Pane(59144);
    // The colour is sampled by the window's reader thread and comes after.
    EXPECT_TRUE(gui::WaitFor([this] { return Pane(59143) == "r: 204,  g: 204,  b: 204"; })) << Pane(59143);
    // Over the dialog itself: nothing to show.
    SendCursorReport(sheet_->GetFirstView(), 0);
    EXPECT_EQ(Pane(59144), "");
    EXPECT_EQ(Pane(59143), "");
}

TEST_F(SheetWiringTest, AClosedUpImageBringsItsSheetForwardSelectedAndInSight) {
    // A second sheet in front of the first.
    const fs::path other = settings_.Dir() / "Other";
    fs::create_directories(other);
    fs::copy_file(folder_ / "IMG01.JPG", other / "ONE.JPG");
    CContactSheetDoc* second = Open(other);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(gui::WaitForSlides(second->GetFirstView()->GetFrame(), 1).size(), 1u);
    gui::Settle(100);

    // Large slides: the sheet runs past the window.
    canvas_->SetZoom(SheetLayout::kZoom200);
    canvas_->ScrollToY(0);
    gui::Settle(50);
    ASSERT_GT(canvas_->GetSheetLayout().SheetHeight(), canvas_->GetClientSize().y) << "the sheet does not scroll";
    // The tab comes forward.
    ASSERT_NE(frame_->GetActiveChild(), sheetFrame_);
    sheet_->ShowSheet();
    EXPECT_EQ(frame_->GetActiveChild(), sheetFrame_) << "the sheet's tab stayed behind";
    second->ShowSheet();
    ASSERT_NE(frame_->GetActiveChild(), sheetFrame_);

    sheet_->Sheet().ActivateImage(slides_[15]->Slide()->GetImagePath());
    gui::Settle(100);
    EXPECT_EQ(frame_->GetActiveChild(), sheetFrame_);
    EXPECT_EQ(sheet_->GetSelectionState(), std::vector<SheetDocument::SlidePtr>{slides_[15]->Slide()});
    const IntRect& last = canvas_->GetSheetLayout().SlideRects()[15];
    EXPECT_GE(last.top, canvas_->ScrollY());
    EXPECT_LE(last.top, canvas_->ScrollY() + canvas_->GetClientSize().y);

    // Clearing the selection empties the panes, the zoom's written again.
    sheet_->Sheet().ClearSelection();
    EXPECT_EQ(Pane(59149), "200%");
    canvas_->SetZoom(SheetLayout::kZoom100);
}

// A busy window may take no motion between a press and its release (its
// motions come late, read as hovers, or not at all): the release alone
// ends a band and the hand's scroll where a motion there would have.
TEST_F(SheetWiringTest, ABandOrAScrollReleasedWithNoMotionSinceItsPressEndsAtTheRelease) {
    const auto send = [&](wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(canvas_);
        if (type == wxEVT_LEFT_DOWN) event.SetLeftDown(true);
        canvas_->GetEventHandler()->ProcessEvent(event);
        gui::Settle(10);
    };
    canvas_->ScrollToY(0);
    const std::vector<IntRect>& rects = canvas_->GetSheetLayout().SlideRects();
    ASSERT_GE(rects.size(), 2u);
    size_t row = 0;
    while (row < rects.size() && rects[row].top == rects[0].top) ++row;
    const IntRect& last = rects[row - 1];
    // From the margin right of the first row's last slide, across the row.
    send(wxEVT_LEFT_DOWN, {last.right + 4, rects[0].top - 4});
    send(wxEVT_LEFT_UP, {rects[0].left - 4, rects[0].bottom + 4});
    EXPECT_EQ(sheet_->Sheet().GetSelectedImages().size(), row) << "the band of a press and a release alone";

    frame_->State().currentTool = MainFrameState::kToolScrollingHand;
    const int range = canvas_->GetVirtualSize().y - canvas_->GetClientSize().y;
    if (range > 20) {
        send(wxEVT_LEFT_DOWN, {rects[0].left + 20, rects[0].top + 40});
        send(wxEVT_LEFT_UP, {rects[0].left + 20, rects[0].top + 20});
        EXPECT_EQ(canvas_->ScrollY(), 20) << "the hand's scroll of a press and a release alone";
    }
    frame_->State().currentTool = MainFrameState::kToolSelect;
}

TEST_F(SheetWiringTest, SendToIsOfferedForAnEditorThatExistsAndASelection) {
    const fs::path editor = settings_.Dir() / "editor";
    std::ofstream(editor) << "#!/bin/sh\n";
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, editor.string());
    EXPECT_FALSE(SendToEnabled(sheet_)) << "nothing selected";
    sheet_->Sheet().SelectSlide(slides_[2]->Slide());
    EXPECT_TRUE(SendToEnabled(sheet_));
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, settings_.Dir().string());
    EXPECT_FALSE(SendToEnabled(sheet_)) << "a folder is no editor";
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, (settings_.Dir() / "gone").string());
    EXPECT_FALSE(SendToEnabled(sheet_));

    // No document: the frame shows the item disabled.
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, editor.string());
    sheet_->Modify(false);
    sheet_->GetDocumentManager()->CloseDocument(sheet_, true);
    sheet_ = nullptr;
    gui::Settle(200);
    EXPECT_FALSE(gui::MenuItemState(frame_, kSendTo).GetEnabled());
}

TEST_F(SheetWiringTest, TheFileNameIsDrawnOnlyWithTheInformationStrip) {
    // Dark pixels under the picture, where the name goes.
    auto darkUnderPicture = [this](bool stripHidden) {
        if (canvas_->GetSheetLayout().IsStripHidden() != stripHidden) canvas_->ToggleStrip();
        const SheetLayout& layout = canvas_->GetSheetLayout();
        const wxSize size(layout.SlideWidth(), layout.SlideHeight());
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            slides_[0]->Draw(dc, {0, 0}, size, 1);
        }
        const wxImage image = bitmap.ConvertToImage();
        const int pictureBottom = (size.y + slides_[0]->ThumbnailSize().y) / 2;
        int dark = 0;
        // Right of the slide number, left of the file-type mark.
        for (int y = pictureBottom + 1; y < size.y - 2; ++y)
            for (int x = 30; x < size.x - 30; ++x)
                if (image.GetRed(x, y) < 100) ++dark;
        return dark;
    };
    EXPECT_GT(darkUnderPicture(false), 0) << "no name with the strip";
    EXPECT_EQ(darkUnderPicture(true), 0) << "a name without the strip";
    canvas_->ToggleStrip();
}

TEST_F(SheetWiringTest, TheSlidesShowTheToolsOwnCursors) {
    for (int cursor : {int(SlideInput::kClickBalanceCursor), int(SlideInput::kHandOpen), int(SlideInput::kHandGrab),
                       int(SlideInput::kCropCursor), int(SlideInput::kCloseUpCursor), 221, 227, 231}) {
        canvas_->SetSlideCursor(cursor);
        EXPECT_EQ(CursorKind(canvas_->GetCursor()), kGdkCursorIsPixmap) << cursor;
    }
    canvas_->SetSlideCursor(SlideInput::kSizeWE);
    EXPECT_NE(CursorKind(canvas_->GetCursor()), kGdkCursorIsPixmap);
}

TEST_F(SheetWiringTest, APrintedSlideIsRenderedForPaperInSrgbAndShowsItsCrop) {
    CSlideMountView* slide = slides_[0];
    slide->SetCrop(IntRect{30, 20, 229, 159});
    slide->Input().ResetZone();
    struct Row {
        const char* name;
        int cell;
        bool whole;
    } rows[] = {{"a cell far larger than the thumbnail", 900, true}, {"a cell of the thumbnail's size", 100, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wxBitmap page(row.cell + 40, row.cell + 80);
        CSlideMountView::Printed printed;
        {
            wxMemoryDC dc(page);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            printed = slide->Print(dc, wxRect(20, 20, row.cell, row.cell), 1, 0);
        }
        ASSERT_TRUE(printed.picture);
        EXPECT_EQ(printed.wholeImage, row.whole);
        if (row.whole) {
            EXPECT_EQ(printed.pixels, wxSize(300, 200));
        }
        EXPECT_EQ(printed.params.workingSpaceName, "sRGB IEC61966-2.1");
        EXPECT_EQ(printed.params.outputSpaceMode, NimbalCore::ImageProcessParam::OutputSpaceWorking);
        // The crop's outline, in black on the grey picture.
        ASSERT_FALSE(printed.crop.IsEmpty());
        EXPECT_GT(printed.crop.x, printed.onPaper.x);
        EXPECT_LT(printed.crop.GetRight(), printed.onPaper.GetRight());
        const wxImage image = page.ConvertToImage();
        const int midY = printed.crop.y + printed.crop.height / 2;
        EXPECT_LT(image.GetRed(printed.crop.x, midY), 60);
        EXPECT_GT(image.GetRed(printed.crop.x + 3, midY), 150);
    }
    // The screen keeps its own picture.
    EXPECT_FALSE(slide->ThumbnailFailed());
}

// The commands that change the selection or the images of many slides show
// the outcome in the bars once: the focused image's histogram (a render of
// its thumbnail) is computed once a command, whatever the count of slides.
TEST_F(SheetWiringTest, ACommandOnManySlidesComputesTheFocusedHistogramOnce) {
    CImageHistogram* histogram = frame_->GetImageHistogram();
    ASSERT_NE(histogram, nullptr);
    SheetDocument& sheet = sheet_->Sheet();
    const auto selectOnly = [&](std::initializer_list<size_t> which) {
        sheet.ClearSelection();
        for (size_t i : which) sheet.SelectSlide(slides_[i]->Slide());
    };
    const auto command = [this](int id) { return [this, id] { gui::SendMenuCommand(frame_, id); }; };
    const auto runQueued = [] {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
    };
    struct Step {
        const char* name;
        std::function<void()> before;
        std::function<void()> command;
        int computes;
    } steps[] = {
        {"Select All", [&] { selectOnly({0}); }, command(SheetOrganizeCommands::kSelectAll), 1},
        {"Undo of a tag on every slide",
         [&] {
             gui::SendMenuCommand(frame_, SheetOrganizeCommands::kSelectAll);
             gui::SendMenuCommand(frame_, kCmdTag);
             selectOnly({0});
         },
         command(ID_EDIT_UNDO), 1},
        {"its Redo", [&] { selectOnly({1}); }, command(ID_EDIT_REDO), 1},
        {"Select Inverse",
         [&] {
             selectOnly({0, 1});
         },
         command(SheetOrganizeCommands::kSelectInverse), 1},
        {"Select Tagged",
         [&] {
             for (size_t i = 0; i < slides_.size(); ++i)
                 (*slides_[i]->GetRendering()->GetImage())->SetTagged(i % 2 == 0);
             selectOnly({1});
         },
         command(SheetOrganizeCommands::kSelectTagged), 1},
        {"Paste Settings turned a quarter onto every slide",
         [&] {
             gui::SendMenuCommand(frame_, SheetOrganizeCommands::kSelectAll);
             gui::SendMenuCommand(frame_, kCmdCopySettings);
             frame_->State().copiedSettings.rotation = 90.0f;
         },
         command(kCmdPasteSettings), 1},
        {"Deselect All", [&] { gui::SendMenuCommand(frame_, SheetOrganizeCommands::kSelectAll); },
         command(SheetOrganizeCommands::kDeselectAll), 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        runQueued();
        const int before = histogram->Presenter().GetComputeCount();
        step.command();
        // What the command posted for the windows runs too.
        runQueued();
        EXPECT_EQ(histogram->Presenter().GetComputeCount() - before, step.computes);
    }
    sheet_->Modify(false);
}

// The sheet's paint renders no thumbnail: it draws what the slides have
// (nothing, just after every picture was purged) and the sheet's workers
// bring the pictures, those in sight and a screen around, never those far
// off. A slide whose picture fails shows the checkerboard.
TEST_F(SheetWiringTest, APaintRendersNothingAndTheWorkersBringThePicturesAroundTheView) {
    const fs::path many = settings_.Dir() / "Many";
    fs::create_directories(many);
    for (int i = 1; i <= 90; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "M%02d.JPG", i);
        fs::copy_file(folder_ / "IMG01.JPG", many / name);
    }
    CContactSheetDoc* second = Open(many);
    ASSERT_NE(second, nullptr);
    wxWindow* secondFrame = second->GetFirstView()->GetFrame();
    const std::vector<CSlideMountView*> slides = gui::WaitForSlides(secondFrame, 90);
    ASSERT_EQ(slides.size(), 90u);
    CContactSheetViewCanvas* canvas = gui::CanvasOf(secondFrame, slides[0]);
    ASSERT_NE(canvas, nullptr);
    const SheetLayout& layout = canvas->GetSheetLayout();
    ASSERT_GT(layout.SheetHeight(), 4 * canvas->GetClientSize().y) << "the sheet does not scroll far enough";
    gui::PaintSheets(secondFrame);
    const auto rowOf = [&](const CSlideMountView* slide) {
        return int(std::find(slides.begin(), slides.end(), slide) - slides.begin()) / layout.Columns();
    };

    // In the middle, every picture gone: one paint renders none.
    canvas->ScrollToY(layout.SheetHeight() / 2 - canvas->GetClientSize().y / 2);
    try {
        NimbalCore::BlockOMemoryPool::Instance()->Flush(std::numeric_limits<uint64_t>::max());
    } catch (...) {
        // Less than asked for could go: everything that could went.
    }
    for (CSlideMountView* slide : slides) ASSERT_FALSE(slide->HasThumbnail());
    canvas->Refresh();
    canvas->Update();
    int first = 0, last = 0;
    layout.VisibleRange(canvas->ScrollY(), canvas->GetClientSize().y, first, last);
    for (CSlideMountView* slide : slides)
        EXPECT_FALSE(slide->HasThumbnail()) << "the paint rendered slide " << rowOf(slide) << "'s picture";
    EXPECT_TRUE(canvas->RendersOwed());

    // The pictures come: those in sight, then the rows a screen around.
    ASSERT_TRUE(gui::WaitFor([&] { return !canvas->RendersOwed(); }, 20000)) << "the slides in sight got no picture";
    const int rowsAround = canvas->GetClientSize().y / layout.CellHeight() + 1;
    const int firstRow = rowOf(slides[size_t(first)]), lastRow = rowOf(slides[size_t(last)]);
    EXPECT_TRUE(gui::WaitFor(
        [&] {
            return std::all_of(slides.begin(), slides.end(), [&](CSlideMountView* slide) {
                const int row = rowOf(slide);
                return row < firstRow - rowsAround || row > lastRow + rowsAround || slide->HasThumbnail();
            });
        },
        20000))
        << "the rows around the view got no pictures";
    EXPECT_FALSE(slides.front()->HasThumbnail()) << "a slide far above the view got a picture";
    EXPECT_FALSE(slides.back()->HasThumbnail()) << "a slide far below the view got a picture";

    // A slide whose image cannot be opened just now (a move of its file is
    // under way) fails once its picture is gone: the checkerboard, grey and
    // white, where its picture was, and the failure told once.
    HookedMessageBoxes boxes;
    const std::shared_ptr<CSlideMountView> broken = slides[size_t(first)]->shared_from_this();
    const gui::UnopenableSlide unopenable(*broken);
    ASSERT_TRUE(unopenable);
    canvas->Refresh();
    canvas->Update();
    ASSERT_TRUE(gui::WaitFor([&] { return broken->ThumbnailFailed() && !canvas->RendersOwed(); }, 20000));
    const wxSize size(layout.SlideWidth(), layout.SlideHeight());
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        broken->Draw(dc, {0, 0}, size, 1);
    }
    const wxImage drawn = bitmap.ConvertToImage();
    int white = 0, grey = 0;
    for (int y = size.y / 2 - 10; y < size.y / 2 + 10; ++y)
        for (int x = size.x / 2 - 10; x < size.x / 2 + 10; ++x) {
            if (drawn.GetRed(x, y) == 255 && drawn.GetGreen(x, y) == 255) ++white;
            if (drawn.GetRed(x, y) == 150 && drawn.GetGreen(x, y) == 150) ++grey;
        }
    EXPECT_GT(white, 50);
    EXPECT_GT(grey, 50);
    EXPECT_TRUE(gui::WaitFor([&] { return !boxes.shown.empty(); })) << "the failure was not told";
    EXPECT_EQ(boxes.shown.size(), 1u);
    second->Modify(false);
}

// Another thread's hold on what a raw's kind shares, from the moment it is
// taken until Release or a few seconds pass: the folder's watcher opening
// a file (a change of the table of open images), or calls for another
// image under way (which an open of a closed image waits for).
class HeldElsewhere {
public:
    enum class Hold { kFileOpening, kCallsUnderWay };
    explicit HeldElsewhere(Hold hold) {
        thread_ = std::thread([this, hold] {
            const auto wait = [this] {
                std::unique_lock<std::mutex> lock(mutex_);
                held_ = true;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
                held_ = false;
            };
            if (hold == Hold::kFileOpening) {
                const NimbalCore::ZynImageLocks::TableChange change;
                wait();
            } else {
                NimbalCore::ZynImageLocks::EnterCalls();
                wait();
                NimbalCore::ZynImageLocks::LeaveCalls();
            }
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~HeldElsewhere() {
        Release();
        thread_.join();
    }
    bool StillHeld() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    std::thread thread_;
};

// A paint does not wait for a raw's image that another thread holds: the
// slide whose settings changed keeps its picture, wants another, and gets
// it once the hold is over. Each hold a render can meet: a file being
// opened elsewhere while the image is open, and calls under way elsewhere
// while it is closed and must be opened again.
TEST_F(SheetWiringTest, APaintDoesNotWaitForARawThatAnotherThreadHolds) {
    const fs::path raws = settings_.Dir() / "Raws";
    fs::create_directories(raws);
    ASSERT_TRUE(gui::WriteSampleRaw(raws / "A.ZYR"));
    CContactSheetDoc* sheet = Open(raws);
    ASSERT_NE(sheet, nullptr);
    wxWindow* frame = sheet->GetFirstView()->GetFrame();
    const std::vector<CSlideMountView*> slides = gui::WaitForSlides(frame, 1);
    ASSERT_EQ(slides.size(), 1u);
    CContactSheetViewCanvas* canvas = gui::CanvasOf(frame, slides[0]);
    ASSERT_NE(canvas, nullptr);
    gui::PaintSheets(frame);
    ASSERT_TRUE(slides[0]->HasThumbnail());
    NimbalCore::ImageRef image = *slides[0]->GetRendering()->GetImage();
    ASSERT_TRUE(image);
    float exposure = 0.0f;
    for (const HeldElsewhere::Hold hold : {HeldElsewhere::Hold::kFileOpening, HeldElsewhere::Hold::kCallsUnderWay}) {
        SCOPED_TRACE(hold == HeldElsewhere::Hold::kFileOpening ? "a file opening elsewhere"
                                                               : "calls under way elsewhere");
        // Its settings changed elsewhere: the slide wants a new picture.
        NimbalCore::ImageProcessParam params = *image->GetProcessParams();
        params.exposureCompensation = exposure += 0.5f;
        image->SetProcessParams(params);
        if (hold == HeldElsewhere::Hold::kCallsUnderWay) image->Close();
        HeldElsewhere held(hold);
        canvas->Refresh();
        canvas->Update();
        EXPECT_TRUE(held.StillHeld()) << "the paint waited for the other thread";
        EXPECT_TRUE(canvas->RendersOwed());
        EXPECT_TRUE(slides[0]->HasThumbnail()) << "the slide lost the picture it had";
        held.Release();
        EXPECT_TRUE(gui::WaitFor([&] { return !canvas->RendersOwed(); }, 20000))
            << "the slide got no picture after the hold";
        EXPECT_TRUE(slides[0]->HasThumbnail());
        EXPECT_FALSE(slides[0]->ThumbnailFailed());
        EXPECT_TRUE(image->IsOpen());
    }
}

// The pointer over a slide, and a drag of its selection starting, while
// another thread holds its image (as a thumbnail's read of a file on a
// source that stopped answering does): the window's thread answers at
// once, the position pane first, the colour once the hold is over.
TEST_F(SheetWiringTest, ThePointerAndADragsStartDoNotWaitForAnImageHeldElsewhere) {
    NimbalCore::ImageRef image = *slides_[0]->GetRendering()->GetImage();
    ASSERT_TRUE(image);
    sheet_->Sheet().SelectSlide(slides_[0]->Slide());
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false;
    // Lets go by itself after a while, so that a fault fails rather than hangs.
    std::thread holder([&] {
        const NimbalCore::StCriticalSectionLock turn(image->RenderTurn());
        std::unique_lock<std::mutex> guard(lock);
        held = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return released; });
        held = false;
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return held; });
    }
    const auto stillHeld = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return held;
    };
    const wxRect slide = gui::SlideScreenRect(canvas_, slides_[0]);
    SendCursorReport(sheet_->GetFirstView(), Report(slide.GetPosition() + wxPoint(slide.width / 2, slide.height / 2)));
    const SheetDragData dragged = SheetDragData::FromSelection(sheet_->SheetPtr());
    EXPECT_TRUE(stillHeld()) << "the window's thread waited for the image";
    EXPECT_TRUE(Pane(59144).StartsWith("x: ")) << Pane(59144);
    EXPECT_EQ(Pane(59143), "");
    EXPECT_EQ(dragged.images.size(), 1u);
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_TRUE(gui::WaitFor([this] { return Pane(59143) == "r: 204,  g: 204,  b: 204"; })) << Pane(59143);
}

} // namespace
