// A contact sheet whose pictures break on disk while they are printed or
// painted. A failing slide is told as "Unable to render image." in a
// message box, whose loop runs whatever is waiting: the stand-in box
// resizes the sheet or closes it right then, as a user may. Neither a
// print's page nor a paint shows the box: the print goes on with the
// slides it holds (the broken one leaves its cell empty) and the failure
// is told once the print is over, as a paint's is once the paint is.
#include "BlockOMemoryPool.h"
#include "CContactSheetDoc.h"
#include "CContactSheetPrintout.h"
#include "CContactSheetViewCanvas.h"
#include "CMainFrame.h"
#include "CSlideMountView.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "Image.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "PrintSetup.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;

// Pixels of the area that are not white.
int Inked(const wxImage& page, const wxRect& area) {
    int inked = 0;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
            if (page.GetRed(x, y) < 200 || page.GetGreen(x, y) < 200 || page.GetBlue(x, y) < 200) ++inked;
    return inked;
}

void OverwriteWithNoise(const fs::path& file) {
    std::mt19937 random(7);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 3000; ++i) out.put(char(random() & 0xff));
}

// What the stand-in message box lets happen while it is up.
enum class WhileShown { kNothing, kWindowResized, kSheetClosed };

class SheetNestedLoop : public ::testing::TestWithParam<WhileShown> {
protected:
    void SetUp() override {
        settings_.Install();
        folder_ = settings_.Dir() / "Broken";
        fs::create_directories(folder_);
        for (int i = 1; i <= 9; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "P%02d.JPG", i);
            ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + (folder_ / name).string() + "'").c_str()), 0);
        }
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
        sheet_ = dynamic_cast<CContactSheetDoc*>(
            manager_->CreateDocument(wxString::FromUTF8(folder_.string()), wxDOC_SILENT));
        ASSERT_NE(sheet_, nullptr);
        ASSERT_EQ(gui::WaitForSlides(sheet_->GetFirstView()->GetFrame(), 9).size(), 9u);
        gui::PaintSheets(frame_);
        gui::Settle(200);
        canvas_ = Canvas();
        ASSERT_NE(canvas_, nullptr);
        // The frame has installed the program's own boxes by now.
        boxes_.emplace();
    }
    void TearDown() override {
        boxes_.reset();
        gui::EndProgramFrame(frame_, manager_);
    }
    CContactSheetViewCanvas* Canvas() {
        std::vector<CContactSheetViewCanvas*> canvases;
        gui::CollectSheetCanvases(frame_, canvases);
        return canvases.size() == 1 ? canvases[0] : nullptr;
    }
    // The file of the second slide changed from outside and the sheet has
    // taken note, but its window has not laid the slides out since: the
    // slide is still shown and fails to render.
    void BreakSecondSlide(bool remove) {
        if (remove)
            fs::remove(folder_ / "P02.JPG");
        else
            OverwriteWithNoise(folder_ / "P02.JPG");
        sheet_->Sheet().CheckForFolderChanges();
    }
    // Runs once, from the first box: what the row asks.
    void ArmBox(WhileShown what) {
        boxes_->whileShown = [this, what] {
            boxes_->whileShown = nullptr;
            if (what == WhileShown::kWindowResized) {
                // The new width lays the sheet out again, without the
                // slide whose file changed.
                const wxSize size = frame_->GetSize();
                frame_->SetSize(wxSize(size.x > 700 ? size.x / 2 : size.x * 2, size.y));
                gui::Settle(200);
            } else if (what == WhileShown::kSheetClosed) {
                sheet_->Modify(false);
                manager_->CloseDocument(sheet_, true);
                sheet_ = nullptr;
                gui::Settle(200);
            }
        };
    }

    gui::TempSettings settings_;
    fs::path folder_;
    std::optional<HookedMessageBoxes> boxes_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    CContactSheetDoc* sheet_ = nullptr;
    CContactSheetViewCanvas* canvas_ = nullptr;
};

// Page 1 of three by three cells, the second slide's file removed from
// outside: its cell stays empty and every other slide prints, whatever its
// message box let the sheet do.
TEST_P(SheetNestedLoop, APrintGoesOnPastABrokenSlide) {
    BreakSecondSlide(true);
    ArmBox(GetParam());
    wxBitmap page(600, 800);
    {
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CContactSheetPrintout printout(*canvas_);
        printout.SetDC(&dc);
        printout.SetPageSizePixels(600, 800);
        printout.SetPPIPrinter(100, 100);
        printout.SetPPIScreen(100, 100);
        printout.OnPreparePrinting();
        ASSERT_EQ(printout.SlidesPerPage(), 9);
        EXPECT_TRUE(printout.OnPrintPage(1));
        EXPECT_TRUE(boxes_->shown.empty()) << "a box came up inside the print's page";
        // The sheet is painted again once the print ends: the box may have
        // left its picture there.
        gui::Settle(100);
        int paints = 0;
        CContactSheetViewCanvas* shown = Canvas();
        if (shown)
            shown->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
                ++paints;
                event.Skip();
            });
        printout.OnEndPrinting();
        gui::Settle(100);
        if (shown) {
            EXPECT_GT(paints, 0) << "the sheet was not painted after the print";
        }
        printout.SetDC(nullptr);
        // The print is over: what it must tell is told, as the print
        // commands tell it.
        TellAfterPrint(printout);
    }
    EXPECT_EQ(boxes_->shown, std::vector<std::string>{"Unable to render image."})
        << "the broken slide printed without a word";
    const wxImage image = page.ConvertToImage();
    // The page for a look by eye.
    if (const char* build = std::getenv("LUMORA_BUILD_DIR")) {
        const fs::path dir = fs::path(build) / "tests" / "output" / "sheetnestedloop";
        fs::create_directories(dir);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        image.SaveFile(wxString::FromUTF8((dir / ("page-1-box-" + std::to_string(int(GetParam())) + ".png")).string()),
                       wxBITMAP_TYPE_PNG);
    }
    // The cells as the printout places them: 162 pixels with gaps of 21
    // across and 48 down, the grid in the middle of the page.
    const int cell = 162, gapX = 21, gapY = 48;
    const int x0 = (600 - (3 * cell + 2 * gapX)) / 2, y0 = (800 - 3 * (cell + gapY)) / 2;
    for (int k = 0; k < 9; ++k) {
        const wxRect at(x0 + (k % 3) * (cell + gapX), y0 + (k / 3) * (cell + gapY), cell, cell);
        if (k == 1)
            EXPECT_LT(Inked(image, at), 50) << "the broken slide's cell";
        else
            EXPECT_GT(Inked(image, at), 40 * 30) << "cell " << k + 1;
    }
}

// The broken slide wants its picture again in a paint: the paint shows no
// box and draws the slide without a picture; the workers' failure is told
// once, after the paint.
TEST_P(SheetNestedLoop, APaintShowsNoMessageBoxAndTellsItsFailureOnceAfter) {
    // Held: the sheet may lay its slides out again while the test works.
    const std::shared_ptr<CSlideMountView> broken = canvas_->HeldSlides().at(1);
    ASSERT_EQ(broken.get(), canvas_->SlideAt(1));
    // Memory ran short meanwhile: the pictures and what the image kept of
    // its file are gone, its file closed, and the next paint wants them
    // again. The broken slide's image cannot be opened just now (a move of
    // its file is under way): the slide stays, and its render fails. (A
    // slide whose file left the folder leaves the sheet before its picture
    // comes, and its failure goes with it.)
    const gui::UnopenableSlide unopenable(*broken);
    ASSERT_TRUE(unopenable);
    ArmBox(GetParam());
    // Every picture is gone: no paint shows a box, however many come
    // before the workers' pictures.
    for (size_t paint = 0; paint <= canvas_->Slides().size(); ++paint) {
        canvas_->Refresh();
        canvas_->Update();
        EXPECT_TRUE(boxes_->shown.empty()) << "a box came up inside paint " << paint;
        if (!canvas_->RendersOwed()) break;
    }
    EXPECT_TRUE(gui::WaitFor([&] { return !boxes_->shown.empty(); })) << "the failure was not told";
    gui::Settle(200);
    ASSERT_EQ(boxes_->shown.size(), 1u);
    if (GetParam() == WhileShown::kSheetClosed) return;
    // Painted again: still no picture and no second box.
    canvas_ = Canvas();
    ASSERT_NE(canvas_, nullptr);
    gui::PaintSheets(frame_);
    gui::Settle(100);
    EXPECT_EQ(boxes_->shown.size(), 1u);
    if (GetParam() == WhileShown::kNothing) {
        // The slide that failed keeps its failure while the sheet shows it
        // (a slide the sheet made anew in a layout since keeps no earlier
        // failure).
        if (canvas_->SlideAt(1) == broken.get()) {
            EXPECT_TRUE(broken->ThumbnailFailed());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WhileTheBoxIsUp, SheetNestedLoop,
                         ::testing::Values(WhileShown::kNothing, WhileShown::kWindowResized, WhileShown::kSheetClosed));

} // namespace
