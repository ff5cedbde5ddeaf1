// A contact sheet closed by the user while a progress window pumps the
// messages (a preview opening from a double-clicked slide), with an event
// of one of its slides still queued for its window. The code that runs the
// pump goes on with the documents and windows it walks, so the close waits
// until the pump is over, whoever asks for it; and an event queued for a
// view that has gone goes with it, never reaching the freed view. The same
// for the wait of a start that prints the sheet. And no nested loop of the
// sheet holds its lock: the folder watcher goes on while the sheet's context
// menu is up and while the command chosen from it shows its dialog.
#include "CChildFrame.h"
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CContactSheetViewCanvas.h"
#include "CMainFrame.h"
#include "CloseRoads.h"
#include "CProgressDlg.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "MenuCommandIds.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"
#include "SheetSlideEvent.h"
#include "SheetSlides.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using gui::CloseRoad;
using gui::Closes;

void SendMenu(CMainFrame& frame, int id) { gui::SendToolkitMenuCommand(frame, id); }

class SheetCloseInNestedLoop : public ::testing::TestWithParam<CloseRoad> {
protected:
    void SetUp() override {
        settings_.Install();
        folder_ = settings_.Dir() / "Sheet";
        fs::create_directories(folder_);
        for (int i = 1; i <= 4; ++i) {
            const fs::path file = folder_ / ("P0" + std::to_string(i) + ".JPG");
            ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + file.string() + "'").c_str()), 0);
        }
        fs::create_directories(settings_.Dir() / "Other");
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
        NestedLoops::Install();
        // Another sheet open behind: a close meant for the active sheet
        // leaves it open.
        other_ = gui::OpenSheet(manager_, settings_.Dir() / "Other");
        ASSERT_NE(other_, nullptr);
        sheet_ = gui::OpenSheet(manager_, folder_);
        ASSERT_NE(sheet_, nullptr);
        view_ = sheet_->GetFirstView();
        ASSERT_NE(view_.get(), nullptr);
        ASSERT_EQ(gui::WaitForSlides(view_->GetFrame(), 4).size(), 4u);
        gui::Settle(100);
        canvas_ = dynamic_cast<CContactSheetView*>(view_.get())->Canvas();
        ASSERT_NE(canvas_, nullptr);
        ASSERT_EQ(manager_->GetCurrentDocument(), sheet_);
        // Bound after the window's own handler, so it runs first: an event
        // that reaches the window once its view has gone stops here instead
        // of reaching the freed view.
        canvas_->Bind(EVT_SHEET_SLIDE, [this](SheetSlideEvent& event) {
            if (!view_) {
                ++reachedWithoutView_;
                return;
            }
            ++handled_;
            event.Skip();
        });
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }

    // A double-click on a slide queued its selection for the sheet's window;
    // then the progress window of the preview it opens pumps the messages,
    // and among them is the user's request to close.
    void CloseInsidePump() {
        CProgressDlg progress;
        ASSERT_TRUE(progress.Create(frame_));
        bool ran = false;
        frame_->CallAfter([this, &ran] {
            ran = true;
            inLoop_ = NestedLoops::Running();
            canvas_->PostSlideEvent(SheetSlideEvent::kSelectAtPoint, 0);
            GetParam().ask(*frame_, *view_->GetFrame());
            openRightAfter_ = gui::Listed(manager_, sheet_);
        });
        progress.StepIt();
        EXPECT_TRUE(ran) << "the pump did not run the request";
        openAfterPump_ = gui::Listed(manager_, sheet_);
        progress.DestroyWindow();
    }

    gui::TempSettings settings_;
    fs::path folder_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
    CContactSheetDoc* other_ = nullptr;
    CContactSheetDoc* sheet_ = nullptr;
    wxWeakRef<wxView> view_;
    CContactSheetViewCanvas* canvas_ = nullptr;
    int handled_ = 0;
    int reachedWithoutView_ = 0;
    bool inLoop_ = false;
    bool openRightAfter_ = false;
    bool openAfterPump_ = false;
};

TEST_P(SheetCloseInNestedLoop, TheSheetClosesOnlyOnceThePumpIsOver) {
    CloseInsidePump();
    EXPECT_TRUE(inLoop_);
    EXPECT_TRUE(openRightAfter_) << "the sheet closed inside the pump";
    EXPECT_TRUE(openAfterPump_) << "the sheet closed inside the pump";
    EXPECT_EQ(reachedWithoutView_, 0) << "a queued slide event reached the window of a closed sheet";
    EXPECT_EQ(handled_, 1) << "the slide's event was lost while its sheet was open";
    // Afterwards the close goes ahead, as asked.
    EXPECT_TRUE(gui::WaitFor([this] { return !view_ && !gui::Listed(manager_, sheet_); }))
        << "the sheet stayed open after the pump";
    const Closes closes = GetParam().closes;
    if (closes == Closes::kTheWindow) {
        gui::Settle(100);
        EXPECT_TRUE(gui::Listed(manager_, other_)) << "the close reached a sheet it was not meant for";
    } else {
        EXPECT_TRUE(gui::WaitFor([this] { return manager_->GetDocuments().empty(); })) << "a document stayed open";
    }
    if (closes == Closes::kProgram) {
        EXPECT_TRUE(gui::WaitFor([this] { return !frame_; })) << "the program did not quit after the pump";
    } else {
        EXPECT_TRUE(frame_);
    }
    EXPECT_FALSE(NestedLoops::Running());
    EXPECT_EQ(reachedWithoutView_, 0);
}

// A start that prints a folder waits for the sheet's first scan, running
// the program's events meanwhile: a close asked then waits until the scan
// is in and the wait is over, whoever asks for it.
TEST_P(SheetCloseInNestedLoop, TheSheetAPrintStartWaitsForClosesOnlyOnceTheWaitIsOver) {
    const fs::path fresh = settings_.Dir() / "Fresh";
    fs::create_directories(fresh);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(std::system(("convert -size 64x48 xc:'#A04020' '" +
                               (fresh / ("F0" + std::to_string(i) + ".JPG")).string() + "'")
                                  .c_str()),
                  0);
    CContactSheetDoc* printed = gui::OpenSheet(manager_, fresh);
    ASSERT_NE(printed, nullptr);
    // Nothing has run the program's events since the sheet opened: its
    // scan is not in yet as far as the sheet knows.
    ASSERT_FALSE(printed->Sheet().IsFirstScanComplete());
    const wxWeakRef<wxView> printedView = printed->GetFirstView();
    bool ran = false, inLoop = false, openRightAfter = false;
    frame_->CallAfter([&] {
        ran = true;
        inLoop = NestedLoops::Running();
        GetParam().ask(*frame_, *printedView->GetFrame());
        openRightAfter = gui::Listed(manager_, printed);
    });
    printed->WaitForFirstScan();
    EXPECT_TRUE(ran) << "the wait did not run the request";
    EXPECT_TRUE(inLoop) << "the wait does not count as a nested loop";
    EXPECT_TRUE(openRightAfter) << "the sheet closed inside the wait";
    ASSERT_TRUE(gui::Listed(manager_, printed)) << "the sheet closed inside the wait";
    EXPECT_EQ(printed->Sheet().SlideCount(), 3u);
    // Afterwards the close goes ahead, as asked.
    EXPECT_TRUE(gui::WaitFor([&] { return !printedView && !gui::Listed(manager_, printed); }))
        << "the sheet stayed open after the wait";
    if (GetParam().closes == Closes::kProgram) {
        EXPECT_TRUE(gui::WaitFor([this] { return !frame_; })) << "the program did not quit after the wait";
    }
    EXPECT_FALSE(NestedLoops::Running());
}

// Outside any nested loop the close is at once, as before; an event of a
// slide still queued for the window goes with its view.
using SheetCloseOutsideLoops = SheetCloseInNestedLoop;

TEST_F(SheetCloseOutsideLoops, AnEventQueuedForAClosedSheetsWindowGoesWithIt) {
    canvas_->PostSlideEvent(SheetSlideEvent::kSelectAtPoint, 0);
    SendMenu(*frame_, wxID_CLOSE);
    EXPECT_FALSE(view_) << "the close waited outside any nested loop";
    EXPECT_FALSE(gui::Listed(manager_, sheet_));
    EXPECT_TRUE(gui::Listed(manager_, other_));
    gui::Settle(200);
    EXPECT_EQ(reachedWithoutView_, 0) << "a queued slide event reached the window of a closed sheet";
}

// Window > Close All is the toolkit's own command, under its own text;
// outside any nested loop it closes every document at once.
TEST_F(SheetCloseOutsideLoops, WindowCloseAllIsTheToolkitsCommand) {
    wxMenu* menu = frame_->GetWindowMenu();
    ASSERT_NE(menu, nullptr);
    const wxMenuItem* item = menu->FindItem(wxID_CLOSE_ALL);
    ASSERT_NE(item, nullptr) << "Window > Close All is not the toolkit's command";
    EXPECT_EQ(item->GetItemLabel().BeforeFirst('\t'), "Close &All");
    EXPECT_EQ(menu->FindItem("Close All"), wxID_CLOSE_ALL) << "another Close All in the Window menu";
    SendMenu(*frame_, wxID_CLOSE_ALL);
    EXPECT_FALSE(view_) << "the close waited outside any nested loop";
    EXPECT_TRUE(manager_->GetDocuments().empty()) << "a document stayed open";
    EXPECT_TRUE(frame_);
}

// The popup menu shown now, or null.
GtkMenuShell* ShownPopupMenu() {
    GtkMenuShell* shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        if (!gtk_widget_get_mapped(window) || !GTK_IS_BIN(window)) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (child && GTK_IS_MENU(child)) shown = GTK_MENU_SHELL(child);
    }
    g_list_free(windows);
    return shown;
}

// Chooses the menu's item of that label (its key letter marked or not).
bool ChooseMenuItem(GtkMenuShell* menu, const std::string& label) {
    bool chosen = false;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* at = items; at && !chosen; at = at->next) {
        if (!GTK_IS_MENU_ITEM(at->data)) continue;
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(at->data));
        std::string plain = text ? text : "";
        std::erase(plain, '_');
        if (plain != label) continue;
        gtk_menu_shell_activate_item(menu, GTK_WIDGET(at->data), TRUE);
        chosen = true;
    }
    g_list_free(items);
    return chosen;
}

// Runs a step once, from the loop that runs when the step finds what it waits
// for (a menu up, a dialog shown), at the toolkit's lowest priority.
class OnceReady {
public:
    OnceReady(std::function<bool()> ready, std::function<void()> step)
        : ready_(std::move(ready)), step_(std::move(step)),
          source_(g_timeout_add_full(G_PRIORITY_LOW, 20, &OnceReady::Look, this, nullptr)) {}
    ~OnceReady() {
        if (source_ != 0) g_source_remove(source_);
    }
    OnceReady(const OnceReady&) = delete;
    OnceReady& operator=(const OnceReady&) = delete;

private:
    static gboolean Look(gpointer data) {
        auto* self = static_cast<OnceReady*>(data);
        if (!self->ready_()) return G_SOURCE_CONTINUE;
        self->source_ = 0;
        self->step_();
        return G_SOURCE_REMOVE;
    }

    std::function<bool()> ready_;
    std::function<void()> step_;
    guint source_;
};

using SheetLoopsHoldNoLock = SheetCloseInNestedLoop;

// A right-click on a slide opens the sheet's context menu, and Paste
// Special chosen from it shows its dialog. Meanwhile a picture is added to
// the folder: the watcher's rescan takes it in while the menu is up and while
// the dialog is, without waiting for either to end.
TEST_F(SheetLoopsHoldNoLock, TheWatcherGoesOnWhileTheContextMenuAndItsCommandRun) {
    gui::ClickSlide(gui::WaitForSlides(view_->GetFrame(), 4)[0], view_->GetFrame());
    ASSERT_TRUE(gui::WaitFor([this] { return sheet_->GetSelectionState().size() == 1; }));
    gui::SendMenuCommand(frame_, kCmdCopySettings);
    ASSERT_TRUE(frame_->State().settingsCopied);
    // A rescan of the folder once a new picture is in it, on a thread of its
    // own as the watcher's: whether it ended while the loop ran. One that
    // waits is waited for only once the loops are over.
    std::vector<std::future<void>> rescans;
    const auto rescanEnds = [this, &rescans] {
        const fs::path file = folder_ / ("N0" + std::to_string(rescans.size() + 1) + ".JPG");
        if (std::system(("convert -size 64x48 xc:'#20A040' '" + file.string() + "'").c_str()) != 0) return false;
        SheetDocument& sheet = sheet_->Sheet();
        rescans.push_back(std::async(std::launch::async, [&sheet] { sheet.CheckForFolderChanges(); }));
        return rescans.back().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    bool menuUp = false, rescanInMenu = false, chosen = false, dialogUp = false, rescanInDialog = false;
    OnceReady inMenu([] { return NestedLoops::Running() && ShownPopupMenu(); },
                     [&] {
                         menuUp = true;
                         rescanInMenu = rescanEnds();
                         chosen = ChooseMenuItem(ShownPopupMenu(), "Paste Special...");
                         if (!chosen) gtk_menu_shell_cancel(ShownPopupMenu());
                     });
    gui::ModalScenario inDialog([&](wxDialog* d) {
        dialogUp = true;
        rescanInDialog = rescanEnds();
        gui::ClickToEnd(d, wxID_CANCEL);
    });
    wxUIActionSimulator sim;
    sim.MouseMove(gui::SlideScreenRect(canvas_, canvas_->Slides()[0]).GetPosition() + wxPoint(20, 20));
    gui::Settle(30);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(gui::WaitFor([&] { return menuUp && (!chosen || dialogUp) && !NestedLoops::Running(); }, 30000));
    EXPECT_TRUE(rescanInMenu) << "the rescan waited for the menu to go";
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(dialogUp);
    EXPECT_TRUE(rescanInDialog) << "the rescan waited for the chosen command's dialog to go";
    for (std::future<void>& rescan : rescans) rescan.wait();
    // What the rescans found comes in as slides.
    EXPECT_TRUE(gui::WaitFor([this] { return sheet_->Sheet().SlideCount() == 6; })) << sheet_->Sheet().SlideCount();
}

INSTANTIATE_TEST_SUITE_P(ByEveryRoad, SheetCloseInNestedLoop, ::testing::ValuesIn(gui::EveryCloseRoad()),
                         gui::CloseRoadName);

} // namespace
