// A folder of 12 raw and 8 JPEG files opened in the program's frame: the
// watcher turns them into 20 slides, the counts pane reads them, a click on
// a slide selects it through the document and leaves the keys with the
// sheet (Page Down scrolls it), the wheel scrolls it by rows, a file copied
// in becomes a slide and a removed one leaves, and Save is offered only for
// changes. A sheet in the background leaves the pane to the active one.
#include "CChildFrame.h"
#include "CContactSheetDoc.h"
#include "CImageInfo.h"
#include "CMainFrame.h"
#include "CSlideMountView.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "MainFrameLayout.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"
#include "SendToMenuItem.h"
#include "WhiteBalanceFileCommand.h"
#include "SheetOrganizeCommands.h"
#include "SheetLock.h"
#include "ImageCommandIds.h"
#include "MenuCommandIds.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string CountsPaneText(CMainFrame* frame) {
    const std::vector<int>& indicators = StatusIndicators();
    for (size_t pane = 0; pane < indicators.size(); ++pane)
        if (indicators[pane] == 59145) return frame->GetStatusBar()->GetStatusText(int(pane)).utf8_string();
    return {};
}

TEST(SheetCountsPane, TwentyPicturesBecomeSlidesThatTheCountsPaneAndTheSelectionFollow) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Twenty";
    fs::create_directories(folder);
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "RAW%02d.ZYR", i);
        ASSERT_TRUE(gui::WriteSampleRaw(folder / name, "--tag-word " + std::to_string(i % 2)));
    }
    for (int i = 1; i <= 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "JPEG%02d.JPG", i);
        ASSERT_EQ(std::system(("convert -size 96x64 xc:gray" + std::to_string(20 + 5 * i) + " '" +
                               (folder / name).string() + "'")
                                  .c_str()),
                  0);
    }
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    wxWindow* sheetFrame = sheet->GetFirstView()->GetFrame();
    ASSERT_EQ(gui::WaitForSlides(sheetFrame, 20).size(), 20u);
    EXPECT_TRUE(gui::WaitFor([frame] { return CountsPaneText(frame) == "20 images,  0 selected"; }))
        << CountsPaneText(frame);

    // A click selects and focuses the slide, through the document.
    std::vector<CSlideMountView*> slides = gui::WaitForSlides(sheetFrame, 20);
    gui::ClickSlide(slides[3], sheetFrame);
    gui::Settle(100);
    EXPECT_EQ(sheet->GetSelectionState(), std::vector<SheetDocument::SlidePtr>{slides[3]->Slide()});
    EXPECT_EQ(slides[3]->Slide()->GetMark(), SheetSlide::Mark::kFocused);
    EXPECT_EQ(CountsPaneText(frame), "20 images,  1 selected");
    // The bars show the focused slide's image.
    ASSERT_NE(frame->GetImageInfo(), nullptr);
    EXPECT_GT(frame->GetImageInfo()->GetCameraSettingsList()->GetCount(), 0u) << "the Image Info bar shows nothing";

    // The click leaves the keys with the sheet: Page Down scrolls it.
    CContactSheetViewCanvas* canvas = gui::CanvasOf(sheetFrame, slides[3]);
    ASSERT_NE(canvas, nullptr);
    canvas->ScrollToY(0);
    gui::Settle(100);
    ASSERT_GT(canvas->GetSheetLayout().SheetHeight(), canvas->GetClientSize().y) << "the sheet does not scroll";
    wxUIActionSimulator keys;
    keys.Char(WXK_PAGEDOWN);
    EXPECT_TRUE(gui::WaitFor([canvas] { return canvas->ScrollY() > 0; }, 2000))
        << "Page Down after a click on a slide went elsewhere";

    // A notch of a real wheel (through the display) moves the desktop's
    // lines (three) of one row each, at most a page of whole rows; back up
    // the same.
    canvas->ScrollToY(0);
    gui::Settle(50);
    const SheetLayout& layout = canvas->GetSheetLayout();
    const int row = layout.LineStep(), page = std::max(layout.PageStep(), row);
    const int notch = std::min({3 * row, page, layout.SheetHeight() - canvas->GetClientSize().y});
    ASSERT_GT(notch, 3) << "the sheet scrolls too little to tell a row from a pixel";
    const wxPoint over = canvas->GetScreenRect().GetPosition() + wxPoint(canvas->GetSize().x / 2, 40);
    const auto wheel = [&over](int button) {
        const std::string turn = "xdotool mousemove " + std::to_string(over.x) + " " + std::to_string(over.y) +
                                 " click " + std::to_string(button);
        ASSERT_EQ(std::system(turn.c_str()), 0) << turn;
    };
    wheel(5);
    EXPECT_TRUE(gui::WaitFor([&] { return canvas->ScrollY() == notch; }, 2000))
        << "a notch down moved " << canvas->ScrollY() << " pixels, not " << notch;
    wheel(4);
    EXPECT_TRUE(gui::WaitFor([&] { return canvas->ScrollY() == 0; }, 2000))
        << "a notch up left the sheet at " << canvas->ScrollY();
    canvas->ScrollToY(0);

    // Save is offered for changes only.
    wxUpdateUIEvent save(ToWxId(0xE103));
    frame->ProcessWindowEvent(save);
    EXPECT_FALSE(save.GetEnabled());
    slides[3]->GetRendering()->GetImage()->Get()->SetTagged(true);
    wxUpdateUIEvent saveAfterChange(ToWxId(0xE103));
    frame->ProcessWindowEvent(saveAfterChange);
    EXPECT_TRUE(saveAfterChange.GetEnabled());
    slides[3]->GetRendering()->GetImage()->Get()->SetTagged(false);

    // The folder changes while the sheet is open.
    fs::rename(folder / "JPEG01.JPG", settings.Dir() / "JPEG01.JPG");
    EXPECT_TRUE(gui::WaitFor([frame] { return CountsPaneText(frame) == "19 images,  1 selected"; }, 10000))
        << CountsPaneText(frame);
    fs::rename(settings.Dir() / "JPEG01.JPG", folder / "A-FIRST.JPG");
    EXPECT_TRUE(gui::WaitFor([frame] { return CountsPaneText(frame) == "20 images,  1 selected"; }, 10000))
        << CountsPaneText(frame);
    EXPECT_EQ(gui::WaitForSlides(sheetFrame, 20).size(), 20u);

    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

TEST(SheetCountsPane, ASheetFillingInTheBackgroundLeavesTheActiveSheetsCounts) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path shown = settings.Dir() / "Shown", busy = settings.Dir() / "Busy";
    for (const fs::path& folder : {shown, busy}) fs::create_directories(folder);
    for (const char* name : {"A.ZYR", "B.ZYR", "C.ZYR"}) ASSERT_TRUE(gui::WriteSampleRaw(shown / name));
    ASSERT_TRUE(gui::WriteSampleRaw(busy / "D.ZYR"));
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* background = gui::OpenSheet(manager, busy);
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(gui::WaitForSlides(background->GetFirstView()->GetFrame(), 1).size(), 1u);
    auto* active = gui::OpenSheet(manager, shown);
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(gui::WaitForSlides(active->GetFirstView()->GetFrame(), 3).size(), 3u);
    CChildFrame::BringForward(active->GetFirstView()->GetFrame());
    ASSERT_TRUE(gui::WaitFor([&] { return manager->GetCurrentDocument() == active; }));
    ASSERT_TRUE(gui::WaitFor([frame] { return CountsPaneText(frame) == "3 images,  0 selected"; }))
        << CountsPaneText(frame);

    // The other sheet's watcher finds a picture and lays out its slide,
    // which counts its slides again.
    ASSERT_TRUE(gui::WriteSampleRaw(busy / "E.ZYR"));
    ASSERT_EQ(gui::WaitForSlides(background->GetFirstView()->GetFrame(), 2).size(), 2u);
    ASSERT_TRUE(gui::WaitFor([&] { return background->Sheet().SlideCount() == 2; }));
    // Whatever the sheet posted before this has run once it runs.
    bool drained = false;
    wxTheApp->CallAfter([&drained] { drained = true; });
    ASSERT_TRUE(gui::WaitFor([&drained] { return drained; }));
    EXPECT_EQ(CountsPaneText(frame), "3 images,  0 selected") << "the pane counts a sheet in the background";

    // Brought forward, that sheet shows its own counts.
    CChildFrame::BringForward(background->GetFirstView()->GetFrame());
    EXPECT_TRUE(gui::WaitFor([frame] { return CountsPaneText(frame) == "2 images,  0 selected"; }))
        << CountsPaneText(frame);
    gui::EndProgramFrame(frame, manager);
}

// The menus' and bars' states of a sheet are read under its lock, which
// the window's thread never waits for: a worker holding it (a scan adding
// slides, a save) may wait for a processor or a file meanwhile. Asked
// while the lock is held elsewhere, each state stays as it was; asked
// again once it is free, it follows the sheet.
TEST(SheetCountsPane, TheSheetsMenuStatesNeverWaitForItsLock) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Three";
    fs::create_directories(folder);
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"})
        ASSERT_EQ(std::system(("convert -size 96x64 xc:gray40 '" + (folder / name).string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 3).size(), 3u);
    // Every state the sheet sets, by its command.
    const int commands[] = {kCmdSaveSelectedAs,
                            kCmdOpenSelected,
                            kCmdDelete,
                            kCmdReviewSelection,
                            kCmdSendTo,
                            SheetOrganizeCommands::kSortByName,
                            SheetOrganizeCommands::kSelectAll,
                            ID_FILE_SAVE,
                            ID_FILE_SAVE_AS,
                            WhiteBalanceFileCommand::kCommand};
    const auto ask = [frame](int command) {
        wxUpdateUIEvent state(ToWxId(command));
        frame->ProcessWindowEvent(state);
        return state;
    };
    const auto Set = [](const wxUpdateUIEvent& state) { return state.GetSetEnabled() || state.GetSetChecked(); };
    for (const int command : commands) EXPECT_TRUE(Set(ask(command))) << command << " sets no state";

    // Another thread holds the sheet's lock until every state was asked,
    // or for ten seconds.
    std::atomic<bool> held{false}, asked{false}, gaveUp{false};
    std::thread worker([&] {
        std::lock_guard<SheetLock> hold(sheet->Sheet().DocumentLock());
        held = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!asked && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gaveUp = !asked;
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const int command : commands)
        EXPECT_FALSE(Set(ask(command))) << command << " was read while the lock was held elsewhere";
    asked = true;
    worker.join();
    EXPECT_FALSE(gaveUp) << "a state of the sheet waited for its lock";
    for (const int command : commands) EXPECT_TRUE(Set(ask(command))) << command << " sets no state";
    gui::EndProgramFrame(frame, manager);
}

} // namespace
