// A file renamed from its preview while its folder's sheet is open: the
// sheet keeps the slide, shows it under the new name at its sorted place and
// paints it safely; the preview's document, tab and title take the new name.
#include "CChildFrame.h"
#include "CContactSheetDoc.h"
#include "CPreviewDoc.h"
#include "CSlideMountView.h"
#include "SheetSlides.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ProgramFrame.h"
#include "RenamePresenter.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using gui::CollectSlides;

// The sheet's slides in the order the sheet shows them.
std::vector<CSlideMountView*> ShownSlides(CContactSheetDoc* sheet) {
    // The order comes from walking the windows of the view's frame and not from the document's own
    // list, so a sheet that sorted its slides without showing it would be noticed.
    std::vector<CSlideMountView*> shown;
    CollectSlides(sheet->GetFirstView()->GetFrame(), shown);
    return shown;
}

// The name is read from the image at each call, so the same slide pointer gives the new name once
// its file is renamed.
std::string SlideName(CSlideMountView* slide) { return slide->GetRendering()->GetImage()->Get()->GetFileName(); }

std::vector<std::string> Names(const std::vector<CSlideMountView*>& slides) {
    std::vector<std::string> names;
    for (CSlideMountView* slide : slides) names.push_back(SlideName(slide));
    return names;
}

// Slide pointers taken before the rename are compared with those found after it, so a slide thrown
// away and built anew under the right name would still fail. The new name is chosen to sort last
// where the old one sorted first, which forces the slide to move.
TEST(SheetRename, ARenameFromThePreviewKeepsTheSlideInSortedPlaceAndRenamesThePreview) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "pier";
    fs::create_directories(folder);
    for (const char* name : {"anchor.jpg", "buoy.jpg", "cleat.jpg"})
        ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue '" + (folder / name).string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 3);
    gui::Settle(200);
    const std::vector<CSlideMountView*> before = ShownSlides(sheet);
    ASSERT_EQ(Names(before), (std::vector<std::string>{"anchor.jpg", "buoy.jpg", "cleat.jpg"}));
    // The selected slide is buoy.jpg, not the one to be renamed. The rename moves it from index 1
    // to index 0, so the selection has to follow the slide and not its position.
    sheet->Sheet().SelectSlide(before[1]->Slide());

    // wxDOC_SILENT opens the given path without a file dialog. The cast gives null if the path
    // opened as another kind of document, which the next check catches.
    auto* preview = dynamic_cast<CPreviewDoc*>(
        manager->CreateDocument(wxString::FromUTF8((folder / "anchor.jpg").string()), wxDOC_SILENT));
    ASSERT_NE(preview, nullptr);
    gui::Settle(200);
    // The scenario has to exist before OnRename is called, because the dialog is answered while
    // that call is still running.
    gui::ModalScenario scenario([](wxDialog* dialog) {
        auto* name = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kRenameBaseName));
        // The typed name carries its extension, and the file is expected as dinghy.jpg, without a
        // second .jpg. If the field is not found, OK is clicked all the same, so the dialog can
        // end and the check for the new file reports the failure.
        if (name) name->SetValue("dinghy.jpg");
        gui::Settle();
        gui::Click(dialog->FindWindow(wxID_OK));
    });
    preview->OnRename();
    gui::Settle(200);
    ASSERT_TRUE(fs::exists(folder / "dinghy.jpg"));
    EXPECT_FALSE(fs::exists(folder / "anchor.jpg"));

    // The same slides, the renamed one now last; the selection stays.
    const std::vector<CSlideMountView*> after = ShownSlides(sheet);
    EXPECT_EQ(Names(after), (std::vector<std::string>{"buoy.jpg", "cleat.jpg", "dinghy.jpg"}));
    // Before, the order was anchor, buoy, cleat at 0, 1, 2. With anchor now dinghy, the same
    // pointers must stand in the order 1, 2, 0.
    EXPECT_EQ(after, (std::vector<CSlideMountView*>{before[1], before[2], before[0]}));
    EXPECT_EQ(sheet->GetSelectionState(), std::vector<SheetDocument::SlidePtr>{before[1]->Slide()});
    EXPECT_NO_THROW(sheet->FindImageByName("dinghy.jpg"));
    // Painting every slide again reads only what the slides hold.
    wxWindow* sheetFrame = sheet->GetFirstView()->GetFrame();
    gui::PaintSheets(sheetFrame);
    gui::Settle(100);

    // The document's title, its path, the frame's title and the tab's text are each checked, since
    // one can be right while another still shows the old name.
    EXPECT_EQ(preview->GetTitle().utf8_string(), "dinghy.jpg");
    EXPECT_EQ(preview->GetFilename().utf8_string(), (folder / "dinghy.jpg").string());
    auto* previewFrame = dynamic_cast<CChildFrame*>(preview->GetFirstView()->GetFrame());
    ASSERT_NE(previewFrame, nullptr);
    EXPECT_EQ(previewFrame->GetTitle().utf8_string(), "dinghy.jpg");
    wxAuiNotebook* tabs = frame->GetNotebook();
    ASSERT_NE(tabs, nullptr);
    const int page = tabs->GetPageIndex(previewFrame);
    // A frame without a tab gives wxNOT_FOUND, which is negative and would become a huge index in
    // the cast below.
    ASSERT_NE(page, wxNOT_FOUND);
    EXPECT_EQ(tabs->GetPageText(size_t(page)).utf8_string(), "dinghy.jpg");

    gui::EndProgramFrame(frame, manager);
}

} // namespace
