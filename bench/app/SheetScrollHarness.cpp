// A contact sheet of a real folder scrolled fast in the program's own
// windows (run it on a display, Xvfb will do), printing how long the
// user-interface thread was held:
//
//   sheet_scroll_harness FOLDER [--step ROWS] [--passes N] [--undo-tag]
//
// The sheet is opened and its scan waited for, with the first screen drawn.
// Then it is scrolled from the top to the end and back, ROWS rows at a time
// (default 1), as a dragged scroll bar or a held arrow key moves it: each
// step scrolls and paints at once, then runs what the program queued
// meanwhile, and the next step follows with no pause. Each of those is one
// hold of the thread, timed on its own.
//
// slides        slides on the sheet
// steps         scroll steps taken
// longest-ms    the longest single hold
// total-ms      all holds added up
// over-100ms    holds longer than 100 ms
// and the longest hold of each kind: the scroll's paint, the queued work
// run after it, the display's events. --passes 0 scrolls nothing.
//
// With --undo-tag, then: every slide selected (Select All) and tagged
// (Tag) in one step through the frame's menu, and that step undone and
// redone the same way; undo-ms and redo-ms are each a command's hold of
// the thread with the work it queued.
//
// The settings and the window size are the harness's own, so runs compare.
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CContactSheetViewCanvas.h"
#include "CMainFrame.h"
#include "HarnessProgram.h"
#include "ImageCommandIds.h"
#include "MenuCommandIds.h"
#include "SheetOrganizeCommands.h"
#include "WxCommandId.h"
#include "ColorEngine.h"
#include "ImagePool.h"
#include "InstalledImageKinds.h"
#include "LumoraDocManager.h"
#include "ShellServices.h"

#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using harness::MsSince;
using harness::RunUntil;
using HarnessClock = harness::Clock;

struct Holds {
    int count = 0;
    double longest = 0, total = 0;
    int over100 = 0;
    // The longest of each kind: the scroll's paint, the queued work, the
    // display's events.
    double longestOf[3] = {0, 0, 0};
    void Add(double ms, int kind) {
        ++count;
        longest = std::max(longest, ms);
        longestOf[kind] = std::max(longestOf[kind], ms);
        total += ms;
        if (ms > 100.0) ++over100;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheet_scroll_harness FOLDER [--step ROWS] [--passes N] [--undo-tag]\n");
        return 2;
    }
    const std::string folder = std::filesystem::absolute(argv[1]).lexically_normal().string();
    int stepRows = 1, passes = 1;
    bool undoTag = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--undo-tag") == 0) undoTag = true;
        if (i + 1 >= argc) continue;
        if (std::strcmp(argv[i], "--step") == 0) stepRows = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--passes") == 0) passes = std::max(0, std::atoi(argv[i + 1]));
    }
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("sheet-scroll-harness-" + std::to_string(::getpid()) + ".conf");

    int status = 0;
    {
        LumoraDocManager* manager = nullptr;
        CMainFrame* frame = harness::StartProgramFrame(argv[0], settings, manager);
        if (!frame) return 2;

        auto* doc = dynamic_cast<CContactSheetDoc*>(manager->CreateDocument(wxString::FromUTF8(folder), wxDOC_SILENT));
        auto* view = doc ? dynamic_cast<CContactSheetView*>(doc->GetFirstView()) : nullptr;
        CContactSheetViewCanvas* canvas = view ? view->Canvas() : nullptr;
        if (!canvas) {
            std::fprintf(stderr, "the folder did not open as a sheet\n");
            return 1;
        }
        RunUntil([doc] { return doc->Sheet().IsFirstScanComplete(); });
        if (!RunUntil([canvas] { return canvas->GetSheetLayout().Columns() > 0 && !canvas->Slides().empty(); }, 10)) {
            std::fprintf(stderr, "the sheet shows no slides\n");
            std::_Exit(1);
        }
        // The first screen as the user first sees it: its paint renders
        // its thumbnails.
        canvas->Refresh();
        canvas->Update();
        wxTheApp->Yield(true);

        Holds holds;
        const int step = canvas->GetSheetLayout().LineStep() * stepRows;
        const int end = canvas->GetSheetLayout().SheetHeight();
        auto stepTo = [&](int y) {
            auto start = HarnessClock::now();
            canvas->ScrollToY(y);
            canvas->Update();
            holds.Add(MsSince(start), 0);
            start = HarnessClock::now();
            wxTheApp->ProcessPendingEvents();
            holds.Add(MsSince(start), 1);
            start = HarnessClock::now();
            wxTheApp->Yield(true);
            holds.Add(MsSince(start), 2);
        };
        int steps = 0;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = step; y <= end + step; y += step, ++steps) stepTo(y);
            for (int y = end - step; y >= -step; y -= step, ++steps) stepTo(y);
        }
        std::printf("slides %zu steps %d longest-ms %.1f total-ms %.0f over-100ms %d (longest paint %.1f queued "
                    "%.1f events %.1f)",
                    canvas->Slides().size(), steps, holds.longest, holds.total, holds.over100, holds.longestOf[0],
                    holds.longestOf[1], holds.longestOf[2]);
        if (undoTag) {
            // The frame's menu routes each command to the sheet, as a key or
            // a click on the menu does.
            const auto command = [frame](int id) {
                wxCommandEvent event(wxEVT_MENU, ToWxId(id));
                frame->ProcessWindowEvent(event);
            };
            const auto timed = [&command](int id) {
                const auto start = HarnessClock::now();
                command(id);
                wxTheApp->ProcessPendingEvents();
                return MsSince(start);
            };
            command(SheetOrganizeCommands::kSelectAll);
            command(kCmdTag);
            wxTheApp->Yield(true);
            const double undo = timed(ID_EDIT_UNDO);
            wxTheApp->Yield(true);
            const double redo = timed(ID_EDIT_REDO);
            std::printf(" selected %zu undo-ms %.0f redo-ms %.0f", doc->Sheet().GetSelectionState().size(), undo, redo);
            doc->Modify(false);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::filesystem::remove(settings);
    std::_Exit(status);
}
