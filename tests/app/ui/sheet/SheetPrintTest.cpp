// A contact sheet of 25 pictures printed on pages that hold three by three
// printed cells: three pages, the last with slides 19 to 25, each picture
// printed and the footer written.
#include "CContactSheetDoc.h"
#include "CContactSheetPrintout.h"
#include "CContactSheetViewCanvas.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Pixels of the page that are not white.
int InkedPixels(const wxBitmap& page, const wxRect& area) {
    const wxImage image = page.ConvertToImage();
    int inked = 0;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
            if (image.GetRed(x, y) < 200 || image.GetGreen(x, y) < 200 || image.GetBlue(x, y) < 200) ++inked;
    return inked;
}

TEST(SheetPrint, TwentyFiveSlidesAtNineAPageMakeThreePages) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Printed";
    fs::create_directories(folder);
    for (int i = 1; i <= 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "P%02d.JPG", i);
        ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + (folder / name).string() + "'").c_str()), 0);
    }
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    wxWindow* sheetFrame = sheet->GetFirstView()->GetFrame();
    ASSERT_EQ(gui::WaitForSlides(sheetFrame, 25).size(), 25u);
    gui::Settle(200);
    std::vector<CContactSheetViewCanvas*> canvases;
    gui::CollectSheetCanvases(sheetFrame, canvases);
    ASSERT_EQ(canvases.size(), 1u);

    // A page of 6 x 8 inches at 100 dots an inch holds 3 x 3 cells of
    // 1.62 inches with their gaps.
    wxBitmap page(600, 800);
    wxMemoryDC dc(page);
    CContactSheetPrintout printout(*canvases[0]);
    printout.SetDC(&dc);
    printout.SetPageSizePixels(600, 800);
    printout.SetPPIPrinter(100, 100);
    printout.SetPPIScreen(100, 100);
    printout.OnPreparePrinting();
    EXPECT_EQ(printout.SlidesPerPage(), 9);
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, 3);
    EXPECT_TRUE(printout.HasPage(3));
    EXPECT_FALSE(printout.HasPage(4));

    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    ASSERT_TRUE(printout.OnPrintPage(3));
    EXPECT_EQ(printout.LastFirst(), 18);
    EXPECT_EQ(printout.LastLast(), 24);
    dc.SelectObject(wxNullBitmap);
    // Seven pictures on the first two rows and a third, the footer at the
    // bottom.
    EXPECT_GT(InkedPixels(page, wxRect(0, 0, 600, 300)), 5 * 120 * 80);
    EXPECT_GT(InkedPixels(page, wxRect(0, 740, 600, 60)), 50) << "no footer";
    // The page for a look by eye.
    if (const char* build = std::getenv("LUMORA_BUILD_DIR")) {
        const fs::path dir = fs::path(build) / "tests" / "output" / "sheetprint";
        fs::create_directories(dir);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        page.ConvertToImage().SaveFile(wxString::FromUTF8((dir / "page-3-of-3.png").string()), wxBITMAP_TYPE_PNG);
    }

    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

} // namespace
