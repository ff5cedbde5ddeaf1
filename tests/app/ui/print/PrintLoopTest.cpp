// The toolkit's print of a contact sheet, through its own dialog to its
// file printer, as the photographer starts it. The print runs its own loop
// between its pages and calls the program back for each: a slide that
// cannot be rendered is told once the print is over, in one box, never
// from inside the print; and a close given while the print runs, by any of
// the roads a photographer has, waits until the print is over and is then
// carried out. The window manager's close is also carried out after a box
// that was up when it came (the toolkit drops it while one is).
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "CloseRoads.h"
#include "CSlideMountView.h"
#include "Image.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "MenuCommandIds.h"
#include "MessageBoxService.h"
#include "NestedLoops.h"
#include "CPrintPreviewView.h"
#include "PrintPreviewFrame.h"
#include "PrintSetup.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"
#include "ProgramFrame.h"
#include "SheetPrintLayout.h"
#include "SheetSlides.h"
#include "ToolkitCallback.h"
#include "ToolkitPrintDialog.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/gtk/print.h>
#include <wx/menu.h>
#include <wx/prntbase.h>
#include <wx/weakref.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The toolkit's print under way now and drawing its pages, if any.
bool PrintDrawsItsPages() {
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(ProgramPrintDialogData().GetPrintData().GetNativeData());
    GtkPrintOperation* job = native ? native->GetPrintJob() : nullptr;
    return job && gtk_print_operation_get_status(job) == GTK_PRINT_STATUS_GENERATING_DATA;
}

using gui::CloseRoad;
using gui::Closes;

class PrintLoop : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        folder_ = settings_.Dir() / "Printed";
        fs::create_directories(folder_);
        pdf_ = settings_.Dir() / "sheet.pdf";
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }
    // A sheet of count pictures, open in the program's frame.
    void OpenSheet(int count) {
        const fs::path first = folder_ / "P001.JPG";
        ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + first.string() + "'").c_str()), 0);
        for (int i = 2; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "P%03d.JPG", i);
            fs::copy_file(first, folder_ / name);
        }
        frame_ = gui::StartProgramFrame(manager_, true, 100);
        ASSERT_NE(frame_, nullptr);
        sheet_ = gui::OpenSheet(manager_, folder_);
        ASSERT_NE(sheet_, nullptr);
        sheetWindow_ = sheet_->GetFirstView()->GetFrame();
        ASSERT_EQ(gui::WaitForSlides(sheetWindow_, size_t(count)).size(), size_t(count));
        gui::PaintSheets(frame_);
        gui::Settle(100);
    }
    // The picture's file taken away, and what the image kept of it let go,
    // before the sheet's watcher has looked again (it looks every few
    // seconds): the slide is still shown, and what renders its picture
    // anew (a print's paper) fails.
    void TakeAwayUnseen(const char* name) {
        fs::remove(folder_ / name);
        std::vector<CSlideMountView*> slides;
        gui::CollectSlides(sheetWindow_, slides);
        for (CSlideMountView* slide : slides) {
            const NimbalCore::ImageRef image = *slide->GetRendering()->GetImage();
            if (!image || image->GetFileName() != name) continue;
            image->FreeCachedData();
            image->Close();
        }
    }
    // Prints the sheet through the toolkit's dialog; whilePrinting runs on
    // the turns of the print's own loop between its pages (a timer of a
    // millisecond comes due while each page is drawn).
    void Print(std::function<void()> whilePrinting = {}) {
        gui::AnsweredPrintDialog answer("file://" + pdf_.string());
        ASSERT_TRUE(answer.HasFilePrinter()) << "the toolkit offers no file printer";
        struct Pages {
            std::function<void()> step;
            guint source = 0;
        } pages{std::move(whilePrinting)};
        answer.whilePolling = [&] {
            if (!pages.step || pages.source || !answer.Answered()) return;
            pages.source = g_timeout_add(
                1,
                [](gpointer data) -> gboolean {
                    auto* p = static_cast<Pages*>(data);
                    if (PrintDrawsItsPages()) p->step();
                    return G_SOURCE_CONTINUE;
                },
                &pages);
        };
        wxCommandEvent print(wxEVT_MENU, ToWxId(ID_FILE_PRINT));
        sheet_->GetFirstView()->ProcessEvent(print);
        if (pages.source) g_source_remove(pages.source);
        ASSERT_TRUE(answer.Answered()) << "the print dialog did not come up";
    }

    gui::TempSettings settings_;
    fs::path folder_, pdf_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
    CContactSheetDoc* sheet_ = nullptr;
    wxWeakRef<wxWindow> sheetWindow_;
};

// Two slides of the last page whose files go while the first prints (the
// slides printed large, a few to a page): the rest print, and
// the photographer is told once, after the print.
TEST_F(PrintLoop, SlidesThatFailAreToldOnceAfterThePrint) {
    ProfileItemManager().SetInt(PI_CONTACT_SHEET_PRINT_SIZE, SheetPrintLayout::kLarge);
    ASSERT_NO_FATAL_FAILURE(OpenSheet(18));
    HookedMessageBoxes boxes;
    int insideThePrint = 0;
    boxes.whileShown = [&] { insideThePrint += NestedLoops::Running() || ToolkitCallback::Current(); };
    bool taken = false;
    ASSERT_NO_FATAL_FAILURE(Print([&] {
        if (std::exchange(taken, true)) return;
        for (const char* broken : {"P017.JPG", "P018.JPG"}) TakeAwayUnseen(broken);
    }));
    ASSERT_TRUE(taken) << "the print drew no page while its loop turned";
    EXPECT_EQ(insideThePrint, 0) << "a box came up while the print ran";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Unable to render image.");
    EXPECT_GT(fs::file_size(pdf_), 1000u);
    sheet_->Modify(false);
}

// The print preview draws its pages in paints and idle passes of its own
// window, again with each paint: a slide that fails is told once, after
// the paint that found it.
TEST_F(PrintLoop, ASlideThatFailsInThePrintPreviewIsToldOnceAfterThePaint) {
    ASSERT_NO_FATAL_FAILURE(OpenSheet(9));
    TakeAwayUnseen("P003.JPG");
    HookedMessageBoxes boxes;
    int insideACallback = 0;
    boxes.whileShown = [&] { insideACallback += ToolkitCallback::Current() != nullptr; };
    wxCommandEvent preview(wxEVT_MENU, ToWxId(ID_FILE_PRINT_PREVIEW));
    sheet_->GetFirstView()->ProcessEvent(preview);
    PrintPreviewFrame* shown = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<PrintPreviewFrame*>(top)) shown = frame;
    ASSERT_NE(shown, nullptr) << "no print preview";
    wxPreviewCanvas* canvas = shown->ToolBar()->GetPrintPreview()->GetCanvas();
    for (int paint = 0; paint < 3; ++paint) {
        canvas->Refresh();
        canvas->Update();
        gui::Settle(100);
    }
    EXPECT_EQ(insideACallback, 0) << "the failure was told inside a paint";
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Unable to render image."});
    shown->Close(true);
    gui::Settle(100);
    sheet_->Modify(false);
}

class PrintLoopClose : public PrintLoop, public ::testing::WithParamInterface<CloseRoad> {};

TEST_P(PrintLoopClose, ACloseGivenWhileThePrintRunsIsCarriedOutAfterIt) {
    // Three pages: the print's loop turns between them.
    ASSERT_NO_FATAL_FAILURE(OpenSheet(27));
    bool given = false;
    int turnsAfter = 0, closedInside = 0;
    ASSERT_NO_FATAL_FAILURE(Print([&] {
        if (!given) {
            given = true;
            GetParam().ask(*frame_, *sheetWindow_);
            return;
        }
        ++turnsAfter;
        closedInside += !frame_ || !sheetWindow_ || !gui::Listed(manager_, sheet_);
    }));
    ASSERT_TRUE(given) << "the print drew no page while its loop turned";
    EXPECT_GT(turnsAfter, 0) << "the print ended before the close could come";
    EXPECT_EQ(closedInside, 0) << "the close was carried out inside the print";
    EXPECT_TRUE(fs::exists(pdf_));
    // Afterwards, as asked.
    switch (GetParam().closes) {
    case Closes::kTheWindow:
        EXPECT_TRUE(gui::WaitFor([&] { return !sheetWindow_ && !gui::Listed(manager_, sheet_); }))
            << "the sheet stayed open after the print";
        EXPECT_TRUE(frame_);
        break;
    case Closes::kAll:
        EXPECT_TRUE(gui::WaitFor([&] { return manager_->GetDocuments().empty(); })) << "a document stayed open";
        EXPECT_TRUE(frame_);
        break;
    case Closes::kProgram:
        EXPECT_TRUE(gui::WaitFor([&] { return !frame_; })) << "the program did not quit after the print";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(ByEveryRoad, PrintLoopClose, ::testing::ValuesIn(gui::EveryCloseRoad()), gui::CloseRoadName);

// Runs a step on each turn of whatever loop runs, until it says it is done.
class EachTurn {
public:
    explicit EachTurn(std::function<bool()> step)
        : step_(std::move(step)), source_(g_timeout_add(20, &EachTurn::Turn, this)) {}
    ~EachTurn() {
        if (source_) g_source_remove(source_);
    }
    EachTurn(const EachTurn&) = delete;
    EachTurn& operator=(const EachTurn&) = delete;

private:
    static gboolean Turn(gpointer data) {
        auto* self = static_cast<EachTurn*>(data);
        if (!self->step_()) return G_SOURCE_CONTINUE;
        self->source_ = 0;
        return G_SOURCE_REMOVE;
    }
    std::function<bool()> step_;
    guint source_;
};

// The toolkit's message box shown now, or null.
GtkWidget* ShownBox() {
    GtkWidget* box = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
        if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data))) box = GTK_WIDGET(at->data);
    g_list_free(windows);
    return box;
}

// A box of the program's up when the window manager asks the frame to
// close: once the box is answered, the program quits.
TEST_F(PrintLoop, TheWindowManagersCloseDuringABoxIsCarriedOutAfterIt) {
    ASSERT_NO_FATAL_FAILURE(OpenSheet(1));
    int turnsAfter = 0, closedInside = 0;
    EachTurn whileUp([&] {
        GtkWidget* box = ShownBox();
        if (!box) return false;
        if (turnsAfter == 0) {
            EXPECT_TRUE(gui::WindowManagerClose(*frame_));
        }
        closedInside += !frame_;
        // A few turns of the box's loop: the display has handed the close
        // over by then (the tool that sends it waits until the display has
        // it).
        if (++turnsAfter < 5) return false;
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        return true;
    });
    MessageBoxService::Current().Show("A box of the program's", "Lumora", MessageBoxService::kOk);
    EXPECT_EQ(turnsAfter, 5) << "the box did not come up";
    EXPECT_EQ(closedInside, 0) << "the frame closed while the box was up";
    EXPECT_TRUE(gui::WaitFor([&] { return !frame_; })) << "the window manager's close was dropped";
}

} // namespace
