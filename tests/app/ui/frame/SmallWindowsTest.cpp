// Windows made as small as they go: the main frame with a contact sheet or
// a picture in its tab, and the tool windows floating or docked. The
// toolkit is never handed a scroll bar, a slider, a toolbar's button or a
// check button smaller than it can draw, and so has nothing to complain of
// on standard error: the frame keeps room for its toolbar, and a window
// smaller than its controls clips them.
#include "CContactSheetDoc.h"
#include "CImageHistogram.h"
#include "CImageInfo.h"
#include "CImageSettings.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"
#include "StandardErrorCapture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Squeezed to a pixel, to a thumb's width, and long and thin each way: a
// window manager lets the user drag a window to any of these that the
// window does not refuse.
const wxSize kSqueezes[] = {{1, 1},    {40, 40},  {60, 60},   {100, 40},  {40, 100}, {120, 120},
                            {150, 60}, {60, 150}, {200, 200}, {300, 100}, {100, 300}};

void Squeeze(wxWindow* window) {
    const wxSize was = window->GetSize();
    for (const wxSize& size : kSqueezes) {
        // Through the toolkit, as a window manager's resize comes: the
        // program lays its windows out while the toolkit sizes them, where
        // every size handed out reaches the screen at once.
        gtk_window_resize(GTK_WINDOW(window->GetHandle()), size.x, size.y);
        gui::Settle(100);
    }
    window->SetSize(was);
    gui::Settle(100);
}

// The frame, then each tool window, squeezed and given back its size;
// floating windows are squeezed on their own, docked ones with the frame.
void SqueezeEverything(CMainFrame* frame) {
    Squeeze(frame);
    for (wxWindow* bar :
         {static_cast<wxWindow*>(frame->GetImageInfo()), static_cast<wxWindow*>(frame->GetImageSettings()),
          static_cast<wxWindow*>(frame->GetImageHistogram())}) {
        wxWindow* window = wxGetTopLevelParent(bar);
        if (window == frame) continue;
        Squeeze(window);
    }
}

TEST(SmallWindows, NoWindowMadeTinyLeavesTheToolkitAControlSmallerThanItDraws) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Squeezed";
    fs::create_directories(folder);
    // More slides than a tab shows: the sheet has its scroll bar.
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "S%02d.JPG", i);
        ASSERT_EQ(std::system(("convert -size 64x48 xc:'#40A020' '" + (folder / name).string() + "'").c_str()), 0);
    }
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    frame->SetSize(wxSize(900, 700));
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 30).size(), 30u);
    gui::Settle(200);

    std::string said;
    {
        gui::StandardErrorCapture capture;
        // The tool windows float at first.
        SqueezeEverything(frame);
        // Then docked beside the sheet.
        wxAuiManager& aui = frame->GetAuiManager();
        for (wxWindow* bar :
             {static_cast<wxWindow*>(frame->GetImageInfo()), static_cast<wxWindow*>(frame->GetImageSettings()),
              static_cast<wxWindow*>(frame->GetImageHistogram())})
            aui.GetPane(bar).Dock().Right();
        aui.Update();
        gui::Settle(150);
        SqueezeEverything(frame);
        // A picture in the tab, with both of its scroll bars.
        const fs::path picture = settings.Dir() / "Large.JPG";
        ASSERT_EQ(std::system(("convert -size 3000x2000 xc:'#A04020' '" + picture.string() + "'").c_str()), 0);
        wxDocument* preview = manager->CreateDocument(wxString::FromUTF8(picture.string()), wxDOC_SILENT);
        ASSERT_NE(preview, nullptr);
        gui::Settle(300);
        SqueezeEverything(frame);
        said = capture.Text();
    }
    EXPECT_EQ(said.find("Gtk-CRITICAL"), std::string::npos) << said;
    EXPECT_EQ(said.find("Gtk-WARNING"), std::string::npos) << said;

    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

} // namespace
