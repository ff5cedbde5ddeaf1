// The status bar's texts and the window's paints: a pane's new text shows
// with the window's next paint, and its change paints nothing of the window
// on the spot (a preview opening or a sheet filling sets panes again and
// again, and each paint of theirs is a whole picture or a screen of
// slides).
#include "CLumoraStatusBar.h"
#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

namespace {

TEST(StatusBarPaint, APanesTextWaitsForTheWindowsNextPaint) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "status", wxDefaultPosition, wxSize(600, 400));
    auto* bar = new CLumoraStatusBar(frame);
    frame->SetStatusBar(bar);
    auto* picture = new wxPanel(frame);
    int paints = 0;
    picture->Bind(wxEVT_PAINT, [&paints, picture](wxPaintEvent&) {
        wxPaintDC dc(picture);
        ++paints;
    });
    frame->Show();
    ASSERT_TRUE(gui::WaitFor([&] { return paints > 0; }));
    gui::Settle();

    for (int pane = 0; pane < bar->GetFieldsCount(); ++pane) {
        const int before = paints;
        picture->Refresh();
        bar->SetStatusText("100%", pane);
        EXPECT_EQ(paints, before) << "pane " << pane << ": the window painted while the text was set";
        EXPECT_TRUE(gui::WaitFor([&] { return paints > before; })) << "pane " << pane;
        EXPECT_EQ(bar->GetStatusText(pane), "100%");
    }
    frame->Destroy();
    gui::Settle();
}

} // namespace
