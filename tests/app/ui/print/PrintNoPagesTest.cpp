// A contact sheet printed through the toolkit's print dialog with "Pages"
// chosen and no page typed: the print has no page to print. The
// photographer is told so, nothing is printed, and the toolkit is never
// handed a print of no pages (it complains on standard error then).
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "MenuCommandIds.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"
#include "StandardErrorCapture.h"
#include "ToolkitPrintDialog.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(PrintNoPages, PagesChosenWithoutAPageAreToldAndNothingIsPrinted) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Unprinted";
    fs::create_directories(folder);
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"})
        ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + (folder / name).string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 3).size(), 3u);
    gui::Settle(200);

    const fs::path pdf = settings.Dir() / "sheet.pdf";
    HookedMessageBoxes boxes;
    std::string said;
    bool answered = false;
    {
        gui::AnsweredPrintDialog answer("file://" + pdf.string(), true);
        ASSERT_TRUE(answer.HasFilePrinter()) << "the toolkit offers no file printer";
        gui::StandardErrorCapture capture;
        wxCommandEvent print(wxEVT_MENU, ToWxId(ID_FILE_PRINT));
        sheet->GetFirstView()->ProcessEvent(print);
        gui::Settle(200);
        said = capture.Text();
        answered = answer.Answered();
    }

    ASSERT_TRUE(answered) << "the print dialog did not come up or offered no file printer";
    EXPECT_EQ(said.find("gtk_print_operation_set_n_pages"), std::string::npos) << said;
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "The pages chosen are not in this print. Nothing was printed.");
    EXPECT_FALSE(fs::exists(pdf));

    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

} // namespace
