// The window texts written for the journeys: a frame's status panes, its
// menu items with their state and its controls with their place, the menus
// open (the bar's and a context menu's), the window a drag holds the mouse
// in, written only when something changed, and nothing without the file's
// name.
#include "GuiTest.h"
#include "StandardErrorCapture.h"
#include "TempFolder.h"
#include "WindowTextDump.h"

#include <gtest/gtest.h>
#include <wx/aui/tabmdi.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string WtdRead(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowTextDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Texts");
        frame_->CreateStatusBar(2);
        auto* edit = new wxMenu;
        edit->Append(4001, "&Undo Rotate\tCtrl+Z");
        edit->Append(4002, "Can't &Redo\tCtrl+Y");
        edit->Enable(4002, false);
        auto* bar = new wxMenuBar;
        bar->Append(edit, "&Edit");
        frame_->SetMenuBar(bar);
        new wxStaticText(frame_, 1038, "+1.0 EV", wxPoint(10, 10));
        frame_->Show();
        gui::Settle(100);
    }
    void TearDown() override {
        unsetenv("LUMORA_WINDOW_TEXTS");
        frame_->Destroy();
        gui::Settle(50);
    }
    lumora::test::TempFolder folder_;
    fs::path file_ = folder_.path() / "window-texts.txt";
    wxFrame* frame_ = nullptr;
};

TEST_F(WindowTextDumpTest, WritesPanesMenuItemsAndControlsWhenTheyChange) {
    setenv("LUMORA_WINDOW_TEXTS", file_.c_str(), 1);
    WindowTextDump dump;
    ASSERT_TRUE(dump.IsActive());
    frame_->SetStatusText("r: 83,  g: 83,  b: 83", 1);
    dump.Write(*frame_);
    const std::string text = WtdRead(file_);
    EXPECT_NE(text.find("status 0 | \nstatus 1 | r: 83,  g: 83,  b: 83\n"), std::string::npos) << text;
    EXPECT_NE(text.find("menu Edit | &Undo Rotate\\tCtrl+Z\nmenu Edit | Can't &Redo\\tCtrl+Y (disabled)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("window Texts\ncontrol Texts | 1038 | +1.0 EV | "), std::string::npos) << text;

    // Unchanged: the file is not written again.
    fs::remove(file_);
    dump.Write(*frame_);
    EXPECT_FALSE(fs::exists(file_));
    frame_->SetStatusText("two\nlines", 0);
    dump.Write(*frame_);
    EXPECT_NE(WtdRead(file_).find("status 0 | two\\nlines\n"), std::string::npos) << WtdRead(file_);
}

// A journey sends a context menu's keys only once the menu is up: the menus
// open are written, a context menu's (the toolkit tells its window, then the
// frame) as well as the bar's.
TEST_F(WindowTextDumpTest, WritesTheMenusOpenOfTheBarAndOfAContextMenu) {
    setenv("LUMORA_WINDOW_TEXTS", file_.c_str(), 1);
    WindowTextDump dump;
    dump.Write(*frame_);
    auto* picture = new wxPanel(frame_);
    wxMenu context;
    auto* tools = new wxMenu;
    tools->Append(4101, "&Crop\tC");
    context.Append(4100, "&Tag");
    context.AppendSubMenu(tools, "&Tools");
    const auto tell = [&](wxEventType type, wxMenu* menu, wxWindow* to) {
        wxMenuEvent event(type, 0, menu);
        event.SetEventObject(menu);
        wxMenuBase::ProcessMenuEvent(menu, event, to);
        dump.Write(*frame_);
        const std::string text = WtdRead(file_);
        std::string open;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("open ", 0) == 0) open += line + "\n";
        return open;
    };
    wxMenu* edit = frame_->GetMenuBar()->GetMenu(0);
    EXPECT_EQ(tell(wxEVT_MENU_OPEN, edit, frame_), "open menu Edit\n");
    EXPECT_EQ(tell(wxEVT_MENU_CLOSE, edit, frame_), "");
    EXPECT_EQ(tell(wxEVT_MENU_OPEN, &context, picture), "open context menu\n");
    EXPECT_EQ(tell(wxEVT_MENU_OPEN, tools, picture), "open context menu\nopen context menu/Tools\n");
    EXPECT_EQ(tell(wxEVT_MENU_CLOSE, tools, picture), "open context menu\n");
    EXPECT_EQ(tell(wxEVT_MENU_CLOSE, &context, picture), "");
}

// A journey's drag waits for its press to be taken and then for its
// release: the window holding the mouse is written while it holds it.
TEST_F(WindowTextDumpTest, WritesTheWindowADragHoldsTheMouseIn) {
    setenv("LUMORA_WINDOW_TEXTS", file_.c_str(), 1);
    WindowTextDump dump;
    auto* picture = new wxPanel(frame_, wxID_ANY, wxPoint(0, 40), wxSize(100, 100));
    gui::Settle(50);
    const auto held = [&] {
        dump.Write(*frame_);
        const std::string text = WtdRead(file_);
        const size_t at = text.find("mouse held by ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) + 1 - at);
    };
    EXPECT_EQ(held(), "");
    picture->CaptureMouse();
    EXPECT_EQ(held(), "mouse held by Texts\n");
    picture->ReleaseMouse();
    EXPECT_EQ(held(), "");
}

// The frame's timer writes the texts from the start, and a start on a
// picture runs events (the picture's progress window) before the frame is
// shown: a tab of a frame not shown yet has no place on the screen, and
// none is asked of the toolkit, which would say so on standard error.
TEST_F(WindowTextDumpTest, ATabOfAFrameNotShownYetIsWrittenWithoutAPlace) {
    setenv("LUMORA_WINDOW_TEXTS", file_.c_str(), 1);
    auto* hidden = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "Hidden");
    auto* child = new wxAuiMDIChildFrame;
    child->Create(hidden, wxID_ANY, "PICTURE01.JPG");
    WindowTextDump dump;
    std::string said;
    {
        gui::StandardErrorCapture capture;
        dump.Write(*hidden);
        said = capture.Text();
    }
    EXPECT_EQ(said, "");
    const std::string text = WtdRead(file_);
    EXPECT_NE(text.find("tab 0 | PICTURE01.JPG (active)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("page 0 |"), std::string::npos) << text;

    // The tab first: the toolkit's frame cannot destroy one itself.
    child->Destroy();
    gui::Settle(50);
    hidden->Destroy();
    gui::Settle(50);
}

TEST_F(WindowTextDumpTest, WithoutTheVariableNothingIsWritten) {
    unsetenv("LUMORA_WINDOW_TEXTS");
    WindowTextDump dump;
    EXPECT_FALSE(dump.IsActive());
    dump.Write(*frame_);
    EXPECT_FALSE(fs::exists(file_));
}

} // namespace
