// The print preview over test printouts of one and three pages: its picture
// buttons, the one / two pages switch as it looks on screen, the failure
// message; and the Print Setup command of the main frame.
#include "CMainFrame.h"
#include "CMappedBitmapButton.h"
#include "CPrintPreviewView.h"
#include "FakeShell.h"
#include "FrenchTable.h"
#include "GuiTest.h"
#include "LumoraDocManager.h"
#include "PrintPreviewFrame.h"
#include "PrintSetup.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/tooltip.h>

#include <dlfcn.h>
#include <glib-object.h>

#include <vector>

namespace {

// Page n filled with its own colour, so the screen tells which pages show.
const wxColour kPageColours[] = {{200, 30, 30}, {30, 160, 30}, {30, 30, 200}};

// Paints each page as one solid square, so a test can tell from pixels which page is showing. The
// page count given at construction is the upper limit for both HasPage and GetPageInfo; pages are
// numbered from 1.
class TestPrintout : public wxPrintout {
public:
    explicit TestPrintout(int pages) : wxPrintout("test"), pages_(pages) {}
    bool HasPage(int page) override { return page >= 1 && page <= pages_; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = 1;
        *maxPage = *to = pages_;
    }
    // Returning false without a device context tells the print framework that the page failed. The
    // 100 by 100 square is scaled to fit the paper, and its colour comes from the page number.
    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        if (!dc) return false;
        FitThisSizeToPaper(wxSize(100, 100));
        // Without a pen the square has no outline of another colour, which matters because the
        // pixels are later compared exactly.
        dc->SetPen(*wxTRANSPARENT_PEN);
        // Pages count from 1 and the table from 0: page 1 takes entry 0, page 3 entry 2, and a
        // page 4 would start again at entry 0.
        dc->SetBrush(wxBrush(kPageColours[(page - 1) % 3]));
        dc->DrawRectangle(0, 0, 100, 100);
        return true;
    }

private:
    int pages_;
};

// A printout without a page: the preview cannot be made.
class FailingPrintout : public TestPrintout {
public:
    // With zero pages HasPage(1) asks whether 1 <= 0 and says no, and GetPageInfo reports a range
    // from 1 to 0.
    FailingPrintout() : TestPrintout(0) {}
};

// The toolkit's printing dialogs are native ones that never show as windows
// of the toolkit's own: they are cancelled by Escape once they are up.
class NativeDialogCancel : public wxModalDialogHook {
public:
    // Registration lasts exactly as long as the object, so dialogs opened outside its scope are
    // left alone.
    explicit NativeDialogCancel(bool& opened) : opened_(opened) { Register(); }
    ~NativeDialogCancel() override { Unregister(); }
    // Enter runs before the dialog is up, so the Escape is queued with CallAfter and then waits
    // another 200 ms. Returning wxID_NONE lets the dialog open as usual; another value would be
    // taken as its result and it would not be shown.
    int Enter(wxDialog* dialog) override {
        opened_ = true;
        dialog->CallAfter([] {
            gui::Settle(200);
            gui::KeyHere(WXK_ESCAPE);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    // Refers to the caller's flag, which therefore has to be declared before the hook and outlive
    // it.
    bool& opened_;
};

// The toolkit's print back-ends narrowed to the one that asks no printer
// server (which would keep a printing dialog waiting seconds).
void UseFilePrintBackendOnly() {
    using SettingsGetter = GObject* (*)();
    // The function is looked up among the libraries already loaded. If it is not found, or there
    // is no settings object, nothing is changed. It has to run before a printing dialog opens to
    // have an effect on it.
    if (auto get = reinterpret_cast<SettingsGetter>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default")))
        if (GObject* gtk = get()) g_object_set(gtk, "gtk-print-backends", "file", nullptr);
}

// Open builds the preview and fills frame_ and bar_; the tests then work the toolbar through bar_
// and read the result back from the canvas with PagesOnScreen.
class PrintPreviewTest : public ::testing::Test {
protected:
    // frame_ is null here if the preview was never made or a test saw it close. Destroy may put
    // off the deletion of a top-level window, so the events are run once more before the next
    // test.
    void TearDown() override {
        if (frame_) {
            frame_->Destroy();
            frame_ = nullptr;
        }
        gui::Settle();
    }
    void Open(int pages) {
        frame_ = RunPrintPreview(nullptr, new TestPrintout(pages), new TestPrintout(pages), "Preview");
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(gui::OnScreen(frame_));
        bar_ = frame_->ToolBar();
        gui::Settle(200);
        // Brings the buttons' enabled states up to date at once instead of relying on an idle
        // event having done it.
        bar_->UpdateButtons();
    }
    CMappedBitmapButton* NumPage() { return bar_->Button(kPreviewNumPage); }
    // The pages on the canvas's middle row from left to right, by their
    // colours; a page cut by the canvas's edge counts as not fitted.
    std::vector<int> PagesOnScreen() {
        // Copies the canvas into a bitmap and walks its middle row, adding a page whenever the
        // colour changes to that of a page. A row reading 0 0 1 1 0 2 2 0 gives {1, 2}. The call
        // also sets fitted_, so a test reads that flag after calling this.
        wxPreviewCanvas* canvas = bar_->GetPrintPreview()->GetCanvas();
        gui::Settle(300);
        canvas->Update();
        const wxSize size = canvas->GetClientSize();
        wxBitmap shot(size);
        {
            // The inner block ends both device contexts before the conversion, since a bitmap
            // should not be read while it is still selected into a memory DC.
            wxClientDC from(canvas);
            wxMemoryDC to(shot);
            to.Blit(0, 0, size.x, size.y, &from, 0, 0);
        }
        const wxImage image = shot.ConvertToImage();
        const int y = size.y / 2;
        // Gives 1 to 3 for an exact match with a page colour and 0 for anything else, such as the
        // background or a page's border.
        auto pageAt = [&](int x) {
            const wxColour c(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
            for (int p = 0; p < 3; ++p)
                if (c == kPageColours[p]) return p + 1;
            return 0;
        };
        // A page that runs past the canvas shows its colour in the first or last column, so both
        // ends must read 0.
        fitted_ = pageAt(0) == 0 && pageAt(size.x - 1) == 0;
        std::vector<int> found;
        for (int x = 0, last = 0; x < size.x; ++x) {
            const int page = pageAt(x);
            if (page != 0 && page != last) found.push_back(page);
            // Remembering the gaps as 0 too means that a page met again after a gap would be
            // listed a second time instead of being merged.
            last = page;
        }
        return found;
    }
    bool fitted_ = false;
    PrintPreviewFrame* frame_ = nullptr;
    CPrintPreviewView* bar_ = nullptr;
};

TEST_F(PrintPreviewTest, OnePageShowsTheOnePagePictureDisabledAndTheButtonsTheirTips) {
    Open(1);
    EXPECT_EQ(NumPage()->BitmapId(), kBitmapOnePage);
    EXPECT_FALSE(NumPage()->IsEnabled());
    const std::pair<int, int> buttons[] = {{kPreviewPrint, 300},   {kPreviewNext, 297},   {kPreviewPrevious, 299},
                                           {kPreviewNumPage, 301}, {kPreviewZoomIn, 294}, {kPreviewZoomOut, 293}};
    // Starts below zero so that a first button placed at x = 0 still passes the comparison.
    int left = -1;
    for (const auto& [command, bitmap] : buttons) {
        CMappedBitmapButton* button = bar_->Button(command);
        ASSERT_NE(button, nullptr) << command;
        EXPECT_EQ(button->GetId(), CPrintPreviewView::WxId(command));
        EXPECT_EQ(button->BitmapId(), bitmap);
        EXPECT_EQ(button->ImageCount(), 4u) << command;
        ASSERT_NE(button->GetToolTip(), nullptr);
        EXPECT_FALSE(button->GetToolTip()->GetTip().empty()) << command;
        // Left to right in the toolbar's order.
        EXPECT_GT(button->GetPosition().x, left) << command;
        left = button->GetPosition().x;
    }
    EXPECT_EQ(bar_->Button(kPreviewPrint)->GetToolTip()->GetTip(), "Print");
    EXPECT_EQ(bar_->CloseButton()->GetLabel(), "&Close");
    EXPECT_GT(bar_->CloseButton()->GetPosition().x, left);
    // With a single page there is nowhere to step in either direction, while printing stays
    // possible.
    EXPECT_FALSE(bar_->Button(kPreviewNext)->IsEnabled());
    EXPECT_FALSE(bar_->Button(kPreviewPrevious)->IsEnabled());
    EXPECT_TRUE(bar_->Button(kPreviewPrint)->IsEnabled());
    EXPECT_EQ(PagesOnScreen(), (std::vector<int>{1}));
}

TEST_F(PrintPreviewTest, TooltipsAndCloseAreTranslatedAndCut) {
    // Longer than the 79 characters expected of the tip further down, so the cut is seen to
    // happen.
    const std::string longTip(100, 'z');
    FrenchTable french(std::vector<std::pair<std::string, std::string>>{
        {"&Close", "&Fermer"}, {"Next Page", "Page suivante"}, {"Zoom In", longTip}});
    ASSERT_TRUE(french.ok());
    Open(1);
    EXPECT_EQ(bar_->CloseButton()->GetLabel(), "&Fermer");
    EXPECT_EQ(bar_->Button(kPreviewNext)->GetToolTip()->GetTip(), "Page suivante");
    EXPECT_EQ(bar_->Button(kPreviewZoomIn)->GetToolTip()->GetTip(), std::string(79, 'z'));
    // The table has no entry for this text, so the English one stays.
    EXPECT_EQ(bar_->Button(kPreviewPrint)->GetToolTip()->GetTip(), "Print");
}

TEST_F(PrintPreviewTest, ThreePagesSwitchedToTwoAndBack) {
    Open(3);
    EXPECT_EQ(NumPage()->BitmapId(), kBitmapOnePage);
    EXPECT_TRUE(NumPage()->IsEnabled());
    EXPECT_EQ(PagesOnScreen(), (std::vector<int>{1}));
    EXPECT_TRUE(fitted_);

    gui::Click(NumPage());
    // The click takes effect through the event loop, so the picture is waited for before the
    // screen is read.
    ASSERT_TRUE(gui::WaitFor([&] { return NumPage()->BitmapId() == kBitmapTwoPages; }, 3000));
    EXPECT_TRUE(NumPage()->IsEnabled());
    EXPECT_EQ(PagesOnScreen(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(fitted_);

    // Next shows pages 2 and 3, after which there is no next.
    gui::Click(bar_->Button(kPreviewNext));
    // The current page is the left one of the pair, so with pages 2 and 3 showing it is 2, not 3.
    EXPECT_EQ(bar_->GetPrintPreview()->GetCurrentPage(), 2);
    EXPECT_EQ(PagesOnScreen(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(fitted_);
    bar_->UpdateButtons();
    // Page 3 is already visible, so Next is off although the current page is 2.
    EXPECT_FALSE(bar_->Button(kPreviewNext)->IsEnabled());

    // Zoomed in: one page, the button disabled and still showing two.
    gui::Click(bar_->Button(kPreviewZoomIn));
    bar_->UpdateButtons();
    EXPECT_FALSE(NumPage()->IsEnabled());
    EXPECT_EQ(NumPage()->BitmapId(), kBitmapTwoPages);
    EXPECT_EQ(PagesOnScreen(), (std::vector<int>{2}));
    EXPECT_FALSE(fitted_); // twice the fitted size
    gui::Click(bar_->Button(kPreviewZoomOut));
    bar_->UpdateButtons();
    // The click below would do nothing on a disabled button, so the test stops here if zooming out
    // did not bring the switch back.
    ASSERT_TRUE(NumPage()->IsEnabled());

    gui::Click(NumPage());
    ASSERT_TRUE(gui::WaitFor([&] { return NumPage()->BitmapId() == kBitmapOnePage; }, 3000));
    // Going back to one page keeps the current page, 2, rather than returning to the first.
    EXPECT_EQ(PagesOnScreen(), (std::vector<int>{2}));
}

TEST_F(PrintPreviewTest, PrintOpensThePrintDialogAndCancelKeepsThePreview) {
    UseFilePrintBackendOnly();
    Open(3);
    bool opened = false;
    {
        // The hook's block also covers the wait after the click, so a dialog that opens a little
        // late is still cancelled.
        NativeDialogCancel cancel(opened);
        gui::Click(bar_->Button(kPreviewPrint));
        gui::Settle(300);
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(frame_->IsShown());
    EXPECT_EQ(PagesOnScreen(), (std::vector<int>{1}));
}

TEST_F(PrintPreviewTest, CloseEndsThePreview) {
    Open(3);
    // The weak reference turns null when the frame is deleted, so its end can be watched without
    // touching a dangling pointer.
    wxWeakRef<wxFrame> alive(frame_);
    gui::Click(bar_->CloseButton());
    EXPECT_TRUE(gui::WaitFor([&] { return !alive; }, 3000));
    // Forgetting the deleted frame keeps TearDown from destroying it again; if it is still alive,
    // TearDown has to do that.
    if (!alive) frame_ = nullptr;
}

TEST_F(PrintPreviewTest, APreviewThatCannotBeMadeShowsTheMessage) {
    const std::string message = "Print Preview failed. Please make sure your printer is properly connected.";
    {
        FakeMessageBoxes boxes;
        // Each attempt has its own message recorder, so exactly one message is expected from each:
        // here for a printout with no pages, below for a null first printout.
        EXPECT_EQ(RunPrintPreview(nullptr, new FailingPrintout, new FailingPrintout, "Preview"), nullptr);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{message});
    }
    {
        FakeMessageBoxes boxes;
        EXPECT_EQ(RunPrintPreview(nullptr, nullptr, new TestPrintout(1), "Preview"), nullptr);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{message});
    }
    // A failed attempt must not leave a half-made preview frame among the top-level windows.
    for (wxWindow* window : wxTopLevelWindows) EXPECT_EQ(dynamic_cast<wxPreviewFrame*>(window), nullptr);
}

} // namespace

namespace {

// Runs a real main frame over temporary settings. The frame is handed a pointer to manager_, so
// TearDown destroys it and lets the events run before the fixture's members, the manager among
// them, are destroyed.
class PrintSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the back-end and the settings are in place before the frame is created, so nothing
        // the frame does can use the ordinary ones.
        UseFilePrintBackendOnly();
        settings_.Install();
        frame_ = new CMainFrame(&manager_);
        ASSERT_TRUE(frame_->CreateFrame());
        frame_->Show();
        gui::OnScreen(frame_);
    }
    void TearDown() override {
        frame_->Destroy();
        gui::Settle();
    }
    gui::TempSettings settings_;
    LumoraDocManager manager_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(PrintSetupTest, FileMenuRunsThePageSetupAndCancelChangesNothing) {
    wxMenuItem* item = frame_->GetMenuBar()->FindItem(ToWxId(57606));
    ASSERT_NE(item, nullptr);
    const std::string before = settings_.Read();
    // A copy, so it keeps the old paper and orientation even if the command changes the program's
    // own data.
    const wxPrintData kept = ProgramPrintDialogData().GetPrintData();
    bool opened = false;
    NativeDialogCancel cancel(opened);
    wxCommandEvent command(wxEVT_MENU, ToWxId(57606));
    // The event is handled within this call, and a modal dialog opened by it ends within it as
    // well, so the checks can follow directly.
    frame_->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(opened);
    EXPECT_EQ(settings_.Read(), before);
    EXPECT_EQ(ProgramPrintDialogData().GetPrintData().GetPaperId(), kept.GetPaperId());
    EXPECT_EQ(ProgramPrintDialogData().GetPrintData().GetOrientation(), kept.GetOrientation());
}

} // namespace
