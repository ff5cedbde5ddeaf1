// A contact sheet of a real folder filled in the program's own windows (run
// it on a display, Xvfb will do), printing how long the user-interface
// thread was held while the folder was scanned, while previews opened, and
// the process's memory with the sheet full and after it closed:
//
//   sheet_fill_harness FOLDER [--previews N] [--ready FILE --go FILE]
//
// slides           slides on the sheet once its first scan is over
// fill-ms          from the open command to the end of the first scan
// fill-longest-ms  the longest hold of the thread meanwhile (each turn of
//                  the loop runs the display's events and the queued work
//                  once; a turn is a hold)
// fill-over-100ms  holds over 100 ms meanwhile
// rss-full-mb      the process's resident memory with the sheet full
// previews         with --previews N: the first N slides opened in turn as
//                  previews, each until its picture is there, then closed
// preview-longest-ms, preview-over-100ms: the holds meanwhile (an open's
//                  and a close's command each count as one)
// previews-from, previews-to: when the previews began and ended, in ms on
//                  the system's monotonic clock, as wmping stamps its pings
// rss-closed-mb    resident memory two seconds after the sheet closed
// rss-start-mb     resident memory before the sheet opened
//
// --ready/--go: with the frame up, FILE of --ready is written and the open
// waits for FILE of --go, so that a watcher (tools/wmping) can start in
// between; at the end the harness lives on until FILE of --go is gone.
// The settings and the window size are the harness's own, so runs compare.
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CContactSheetViewCanvas.h"
#include "CLMPreviewView.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "HarnessProgram.h"
#include "Image.h"
#include "ImageRendering.h"
#include "MessagePump.h"

#include <wx/app.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

using harness::MsSince;
using HarnessClock = harness::Clock;

struct Holds {
    double longest = 0;
    int over100 = 0;
    void Add(double ms) {
        longest = std::max(longest, ms);
        if (ms > 100.0) ++over100;
    }
};

// Runs the toolkit, a hold at a time, until done answers true; false after
// the seconds.
bool RunTimed(Holds& holds, const std::function<bool()>& done, int seconds = 900) {
    const auto end = HarnessClock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        const auto start = HarnessClock::now();
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        holds.Add(MsSince(start));
        if (HarnessClock::now() > end) return false;
        wxMilliSleep(1);
    }
    return true;
}

// Now on the system's monotonic clock, as tools/wmping stamps its pings.
double MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void CloseActive(CMainFrame* frame) {
    wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
    frame->ProcessWindowEvent(close);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheet_fill_harness FOLDER [--previews N] [--ready FILE --go FILE]\n");
        return 2;
    }
    const std::string folder = std::filesystem::absolute(argv[1]).lexically_normal().string();
    int previews = 0;
    std::string ready, go;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--previews") == 0) previews = std::max(0, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--ready") == 0) ready = argv[i + 1];
        if (std::strcmp(argv[i], "--go") == 0) go = argv[i + 1];
    }
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("sheet-fill-harness-" + std::to_string(::getpid()) + ".conf");

    int status = 0;
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = harness::StartProgramFrame(argv[0], settings, manager);
    if (!frame) return 2;
    // File work goes through the program's door, its waiter keeping the
    // window answering, as in the program.
    InstallFileDoorWaiter();
    if (!ready.empty()) {
        if (FILE* f = std::fopen(ready.c_str(), "w")) std::fclose(f);
        harness::RunUntil([&go] { return std::filesystem::exists(go); }, 120);
    }
    const double rssStart = ResidentMb();

    Holds fill;
    const auto start = HarnessClock::now();
    auto* doc = dynamic_cast<CContactSheetDoc*>(manager->CreateDocument(wxString::FromUTF8(folder), wxDOC_SILENT));
    auto* view = doc ? dynamic_cast<CContactSheetView*>(doc->GetFirstView()) : nullptr;
    CContactSheetViewCanvas* canvas = view ? view->Canvas() : nullptr;
    if (!canvas) {
        std::fprintf(stderr, "the folder did not open as a sheet\n");
        std::_Exit(1);
    }
    if (!RunTimed(fill, [doc] { return doc->Sheet().IsFirstScanComplete(); })) status = 1;
    // The slides the scan found are laid out once its last notice has run.
    RunTimed(
        fill, [&] { return canvas->Slides().size() == size_t(doc->Sheet().SlideCount()); }, 60);
    const double fillMs = MsSince(start);
    const int count = int(canvas->Slides().size());
    const double rssFull = ResidentMb();
    std::printf("slides %d fill-ms %.0f fill-longest-ms %.0f fill-over-100ms %d rss-start-mb %.0f rss-full-mb %.0f",
                count, fillMs, fill.longest, fill.over100, rssStart, rssFull);
    std::fflush(stdout);

    if (previews > 0) {
        Holds opening;
        const std::vector<SheetDocument::SlidePtr> slides = doc->Sheet().GetSlides();
        const int n = std::min(previews, int(slides.size()));
        int opened = 0;
        std::printf(" previews-from %.0f", MonotonicMs());
        for (int i = 0; i < n; ++i) {
            const std::string full = (*slides[size_t(i)]->GetRendering()->GetImage())->GetFilePathSpec().GetPath();
            const auto asked = HarnessClock::now();
            auto* preview = dynamic_cast<CPreviewDoc*>(manager->CreateDocument(wxString::FromUTF8(full), wxDOC_SILENT));
            opening.Add(MsSince(asked));
            auto* pv = preview ? dynamic_cast<CLMPreviewView*>(preview->GetFirstView()) : nullptr;
            if (!pv) continue;
            if (RunTimed(
                    opening, [pv] { return pv->GetPicture().GetDimensions().x > 0; }, 60))
                ++opened;
            const auto closing = HarnessClock::now();
            CloseActive(frame);
            opening.Add(MsSince(closing));
            RunTimed(
                opening, [manager, doc] { return manager->GetCurrentDocument() == doc; }, 10);
        }
        std::printf(" previews-to %.0f previews %d preview-longest-ms %.0f preview-over-100ms %d", MonotonicMs(),
                    opened, opening.longest, opening.over100);
        if (opened != n) status = 1;
    }

    CloseActive(frame);
    Holds closing;
    RunTimed(
        closing, [manager] { return manager->GetDocuments().empty(); }, 60);
    const auto closed = HarnessClock::now();
    RunTimed(closing, [closed] { return MsSince(closed) > 2000; });
    std::printf(" rss-closed-mb %.0f\n", ResidentMb());
    std::fflush(stdout);
    if (!go.empty()) harness::RunUntil([&go] { return !std::filesystem::exists(go); });
    std::filesystem::remove(settings);
    std::_Exit(status);
}
