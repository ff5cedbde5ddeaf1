// Times a contact sheet of a real folder in the program's own windows (run
// it on a display, Xvfb will do), printing one line of milliseconds:
//
//   sheet_open_harness FOLDER [--paste N] [--drop-slides DIR | --drop-files DIR]
//                      [--ready FILE --go FILE [--watch-open]]
//
// first-screen  from the open command to the last slide of the first screen
//               drawn with its thumbnail;
// all-slides    from the open command until every slide has been drawn,
//               the sheet paged down screen by screen as Page Down does
//               (each page waits for its slides before the next);
// paste         with --paste N: the first N slides selected, Paste Settings
//               of the first slide's settings turned a quarter turn (every
//               kind of image takes a rotation; the folder's pictures are
//               to be landscape, so a re-rendered one comes back upright),
//               until each of the N slides has rendered its thumbnail again
//               (paged through from the top as before).
// drop          with --drop-slides DIR: DIR opened as a second sheet first
//               (in a tab behind the measured one), all its slides selected
//               and dropped as copies onto the measured sheet through the
//               sheet's drop target, as a drag from that tab ends; with
//               --drop-files DIR: DIR's files dropped as copies the way a
//               file manager's drag ends. Until every dropped file is a
//               slide of the sheet and those slides have been drawn.
// --ready/--go  once the sheet is open and drawn, FILE of --ready is written
//               and the paste or drop waits for FILE of --go to appear, so
//               that a watcher (tools/wmping) can start in between; at the
//               end the harness lives on until FILE of --go is gone.
// --watch-open  the hand-over comes before the open command instead, so
//               that the watcher sees the sheet open and fill.
//
// The settings and the window size are the harness's own, so runs compare.
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CContactSheetViewCanvas.h"
#include "CMainFrame.h"
#include "HarnessProgram.h"
#include "CSlideMountView.h"
#include "ColorEngine.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "InstalledImageKinds.h"
#include "LumoraDocManager.h"
#include "MainFrameState.h"
#include "PasteSettingsCommand.h"
#include "SheetDragData.h"
#include "SheetDropTarget.h"
#include "ShellServices.h"

#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using harness::MsSince;
using harness::RunUntil;
using HarnessClock = harness::Clock;

// Whether every slide in sight (of the first `count`) has been drawn and
// passes the test; the range in sight comes back.
bool ScreenDrawn(CContactSheetViewCanvas& canvas, const std::function<bool(CSlideMountView&)>& drawn, int& first,
                 int& last, int count = -1) {
    canvas.GetSheetLayout().VisibleRange(canvas.ScrollY(), canvas.GetClientSize().y, first, last);
    const std::vector<CSlideMountView*> slides = canvas.Slides();
    if (slides.empty() || first < 0) return false;
    last = std::min(last, int(slides.size()) - 1);
    if (count >= 0) last = std::min(last, count - 1);
    for (int i = first; i <= last; ++i)
        if (!drawn(*slides[size_t(i)])) return false;
    return true;
}

// Pages from the top to the sheet's end; true once the slides of every
// page have been drawn.
bool PageThrough(CContactSheetViewCanvas& canvas, int slideCount, const std::function<bool(CSlideMountView&)>& drawn) {
    canvas.ScrollToY(0);
    for (;;) {
        int first = 0, last = -1;
        if (!RunUntil([&] { return ScreenDrawn(canvas, drawn, first, last, slideCount); })) return false;
        if (last >= slideCount - 1) return true;
        canvas.ScrollToY(canvas.ScrollY() +
                         std::max(canvas.GetSheetLayout().PageStep(), canvas.GetSheetLayout().LineStep()));
    }
}

// The picture itself, or its failure: a slide awaiting its first picture is
// drawn as a bare mount, whose thumbnail place is laid out already.
bool HasThumbnail(CSlideMountView& slide) { return slide.HasThumbnail() || slide.ThumbnailFailed(); }

int CountFiles(const std::string& folder) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') ++files;
    return files;
}

// Tells the watcher the measured step is next and waits for its word.
bool HandOver(const std::string& ready, const std::string& go) {
    if (ready.empty()) return true;
    if (FILE* f = std::fopen(ready.c_str(), "w")) std::fclose(f);
    return RunUntil([&go] { return std::filesystem::exists(go); }, 120);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheet_open_harness FOLDER [--paste N]\n");
        return 2;
    }
    const std::string folder = std::filesystem::absolute(argv[1]).lexically_normal().string();
    int paste = 0;
    std::string dropSlides, dropFiles, ready, go;
    bool watchOpen = false;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--watch-open") == 0) watchOpen = true;
    for (int i = 2; i + 1 < argc; ++i) {
        const std::string value = argv[i + 1];
        if (std::strcmp(argv[i], "--paste") == 0) paste = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--drop-slides") == 0) dropSlides = std::filesystem::absolute(value).string();
        if (std::strcmp(argv[i], "--drop-files") == 0) dropFiles = std::filesystem::absolute(value).string();
        if (std::strcmp(argv[i], "--ready") == 0) ready = value;
        if (std::strcmp(argv[i], "--go") == 0) go = value;
    }
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("sheet-open-harness-" + std::to_string(::getpid()) + ".conf");

    int status = 0;
    {
        LumoraDocManager* manager = nullptr;
        CMainFrame* frame = harness::StartProgramFrame(argv[0], settings, manager);
        if (!frame) return 2;

        // The sheet the slides are dragged from: opened first, so that the
        // measured sheet's tab is the one in front.
        std::shared_ptr<SheetDocument> dragSource;
        if (!dropSlides.empty()) {
            auto* from =
                dynamic_cast<CContactSheetDoc*>(manager->CreateDocument(wxString::FromUTF8(dropSlides), wxDOC_SILENT));
            if (!from) {
                std::fprintf(stderr, "the folder to drag from did not open as a sheet\n");
                return 1;
            }
            RunUntil([from] { return from->Sheet().IsFirstScanComplete(); });
            dragSource = from->SheetPtr();
            const std::vector<SheetDocument::SlidePtr> slides = dragSource->GetSlides();
            if (slides.empty()) return 1;
            dragSource->SelectSlide(slides[0]);
            for (size_t i = 1; i < slides.size(); ++i) dragSource->AppendToSelection(slides[i]);
        }

        if (watchOpen && !HandOver(ready, go)) return 1;
        const auto start = HarnessClock::now();
        auto* doc = dynamic_cast<CContactSheetDoc*>(manager->CreateDocument(wxString::FromUTF8(folder), wxDOC_SILENT));
        auto* view = doc ? dynamic_cast<CContactSheetView*>(doc->GetFirstView()) : nullptr;
        CContactSheetViewCanvas* canvas = view ? view->Canvas() : nullptr;
        if (!canvas) {
            std::fprintf(stderr, "the folder did not open as a sheet\n");
            return 1;
        }
        // The first screen: as many slides as it holds (rows partly in
        // sight count), or the whole folder when that is fewer.
        const int files = CountFiles(folder);
        int first = 0, last = -1;
        RunUntil([&] {
            const SheetLayout& layout = canvas->GetSheetLayout();
            if (layout.Columns() <= 0) return false;
            const int rows = (canvas->GetClientSize().y + layout.CellHeight() - 1) / layout.CellHeight();
            const int screen = std::min(files, layout.Columns() * rows);
            return int(canvas->Slides().size()) >= screen && ScreenDrawn(*canvas, HasThumbnail, first, last, screen) &&
                   last >= screen - 1;
        });
        const double firstScreen = MsSince(start);
        RunUntil([doc] { return doc->Sheet().IsFirstScanComplete(); });
        // The slides the scan found are laid out once its last notice has run.
        RunUntil([&] { return canvas->Slides().size() == size_t(doc->Sheet().SlideCount()); }, 60);
        const int count = int(canvas->Slides().size());
        const bool all = PageThrough(*canvas, count, HasThumbnail);
        const double allSlides = MsSince(start);
        std::printf("slides %d first-screen-slides %d first-screen-ms %.0f all-slides-ms %.0f", count, last + 1,
                    firstScreen, allSlides);
        if (!all) status = 1;

        if (!watchOpen && (paste > 0 || dragSource || !dropFiles.empty()) && all && !HandOver(ready, go)) status = 1;

        if (paste > 0 && all) {
            paste = std::min(paste, count);
            SheetDocument& sheet = doc->Sheet();
            const std::vector<SheetDocument::SlidePtr> slides = sheet.GetSlides();
            // The copied settings as Copy Settings leaves them, turned.
            MainFrameState& state = frame->State();
            state.copiedSettings = slides[0]->GetRendering()->GetProcessParam();
            state.copiedSettings.rotation = 90.0f;
            state.settingsCopied = 1;
            sheet.SelectSlide(slides[0]);
            for (int i = 1; i < paste; ++i) sheet.AppendToSelection(slides[size_t(i)]);
            const auto pasting = HarnessClock::now();
            // The command as the document runs it (this program's
            // application object is not the one its menu handler asks
            // for the main frame).
            PasteSettingsCommand::Run(*doc, &state);
            // A slide renders its thumbnail again when it draws with new
            // settings: the landscape pictures come back upright.
            const auto redrawn = [](CSlideMountView& slide) {
                return slide.ThumbnailSize().y > slide.ThumbnailSize().x || slide.ThumbnailFailed();
            };
            const bool done = PageThrough(*canvas, paste, redrawn);
            std::printf(" pasted %d paste-ms %.0f", paste, MsSince(pasting));
            if (!done) status = 1;
        }
        if ((dragSource || !dropFiles.empty()) && all) {
            auto* target = dynamic_cast<SheetDropTarget*>(canvas->GetDropTarget());
            if (!target) return 1;
            int dropped = 0;
            if (dragSource) {
                const std::vector<uint8_t> bytes = SheetDragData::FromSelection(dragSource).Encode();
                target->GetDataObject()->SetData(wxDataFormat(SheetDragData::kFormatName), bytes.size(), bytes.data());
                dropped = dragSource->SlideCount();
            } else {
                // As a file manager's drag arrives: a list of file URIs.
                std::vector<std::string> paths;
                for (const auto& entry : std::filesystem::directory_iterator(dropFiles))
                    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                        paths.push_back(entry.path().string());
                std::string uris;
                for (const std::string& path : paths) uris += "file://" + path + "\r\n";
                target->GetDataObject()->SetData(wxDF_FILENAME, uris.size() + 1, uris.c_str());
                if (target->FileData().GetFilenames().size() != paths.size()) {
                    target->GetDataObject()->SetData(wxDF_FILENAME, 1, "");
                    for (const std::string& path : paths) target->FileData().AddFile(wxString::FromUTF8(path));
                }
                dropped = int(target->FileData().GetFilenames().size());
            }
            const int before = int(canvas->Slides().size());
            const auto dropping = HarnessClock::now();
            const bool accepted = target->DropReceived(wxDragCopy) == wxDragCopy;
            const double dropCall = MsSince(dropping);
            // The watcher turns the copies into slides; they are drawn
            // where they fall in the sheet's order.
            const bool arrived =
                accepted && RunUntil([&] { return int(canvas->Slides().size()) >= before + dropped; }, 120);
            const bool drawn = arrived && PageThrough(*canvas, int(canvas->Slides().size()), HasThumbnail);
            std::printf(" dropped %d drop-call-ms %.0f drop-ms %.0f", dropped, dropCall, MsSince(dropping));
            if (!drawn) status = 1;
        }
        std::printf("\n");
        std::fflush(stdout);
        // The watcher's pings go on until it takes its word back.
        if (!go.empty()) RunUntil([&go] { return !std::filesystem::exists(go); });
    }
    // The pasted settings leave the sheet changed: a close would ask
    // whether to save them. The measurement is done; the process just ends.
    std::filesystem::remove(settings);
    std::_Exit(status);
}
