#include "PrintSetup.h"

#include "AnswerWithin.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "PictureBitmap.h"
#include "PrintPageChoice.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "ToolkitCallback.h"

#include <wx/app.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#ifdef __WXGTK__
#include <wx/gtk/print.h>

#include <dlfcn.h>
#include <gtk/gtk.h>
#endif

wxPrintDialogData& ProgramPrintDialogData() {
    // Never destroyed: the toolkit's printing may be gone by the time
    // static objects are.
    static auto* data = new wxPrintDialogData;
    return *data;
}

int RunPrintSetup(wxWindow* parent) {
    wxPageSetupDialogData setup(ProgramPrintDialogData().GetPrintData());
    wxPageSetupDialog dialog(parent, &setup);
    const int result = dialog.ShowModal();
    if (result == wxID_OK) ProgramPrintDialogData().SetPrintData(dialog.GetPageSetupData().GetPrintData());
    return result;
}

namespace {

#ifdef __WXGTK__
// The toolkit's own texts (its printers' names among them).
constexpr const char* kToolkitTexts = "gtk30";
// How long the print's beginning waits to learn what its file is.
constexpr std::chrono::seconds kPrintFileAnswerTime{2};

// The toolkit's own printer choice. The class library carries no printer
// name into it, so the name goes straight into the toolkit's settings;
// the toolkit is in the process already (the class library is built on
// it), its functions are looked up there.
class ToolkitPrinterChoice {
public:
    ToolkitPrinterChoice(wxPrintData& data, const std::string& printerName) {
        using Get = const char* (*)(GtkPrintSettings*, const char*);
        auto* get = reinterpret_cast<Get>(::dlsym(RTLD_DEFAULT, "gtk_print_settings_get"));
        set_ = reinterpret_cast<Set>(::dlsym(RTLD_DEFAULT, "gtk_print_settings_set"));
        auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
        config_ = native ? native->GetPrintConfig() : nullptr;
        if (!get || !set_ || !config_) return;
        const char* before = get(config_, kPrinterKey);
        had_ = before != nullptr;
        if (had_) before_ = before;
        set_(config_, kPrinterKey, printerName.c_str());
    }
    // The program's printer choice is shared with this job's copy of the
    // settings: it is given back as it was.
    ~ToolkitPrinterChoice() {
        if (set_ && config_) set_(config_, kPrinterKey, had_ ? before_.c_str() : nullptr);
    }
    ToolkitPrinterChoice(const ToolkitPrinterChoice&) = delete;
    ToolkitPrinterChoice& operator=(const ToolkitPrinterChoice&) = delete;

private:
    using Set = void (*)(GtkPrintSettings*, const char*, const char*);
    static constexpr const char* kPrinterKey = "printer";
    Set set_ = nullptr;
    GtkPrintSettings* config_ = nullptr;
    bool had_ = false;
    std::string before_;
};

// The toolkit's print of the moment: the native part of the program's
// print settings is shared by every copy of them, the print's own too.
GtkPrintOperation* CurrentToolkitPrint() {
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(ProgramPrintDialogData().GetPrintData().GetNativeData());
    return native ? native->GetPrintJob() : nullptr;
}

// Between the toolkit's dialog and its first page: when the page ranges
// chosen hold none of minPage to maxPage, the class library would hand
// the toolkit a count of no pages. It counts every page instead, and the
// print is cancelled before the first. True then.
bool EndToolkitPrintOfNoPages(int minPage, int maxPage) {
    GtkPrintOperation* job = CurrentToolkitPrint();
    GtkPrintSettings* settings = job ? gtk_print_operation_get_print_settings(job) : nullptr;
    if (!settings || gtk_print_settings_get_print_pages(settings) != GTK_PRINT_PAGES_RANGES) return false;
    gint count = 0;
    GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
    std::vector<PageSpan> spans;
    spans.reserve(size_t(std::max(count, 0)));
    for (gint i = 0; i < count; ++i) spans.push_back({ranges[i].start + 1, ranges[i].end + 1});
    g_free(ranges);
    if (PagesChosen(spans, minPage, maxPage) > 0) return false;
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
    gtk_print_operation_cancel(job);
    return true;
}

// The file the toolkit's own file printer is to write, when the print goes
// to that printer (the toolkit names it in its own language) and names one.
std::string ToolkitPrintFile() {
    GtkPrintOperation* job = CurrentToolkitPrint();
    GtkPrintSettings* settings = job ? gtk_print_operation_get_print_settings(job) : nullptr;
    const char* printer = settings ? gtk_print_settings_get_printer(settings) : nullptr;
    if (!printer || std::strcmp(printer, g_dgettext(kToolkitTexts, "Print to File")) != 0) return {};
    const char* uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
    gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
    if (!path) return {};
    std::string file = path;
    g_free(path);
    return file;
}

void EndToolkitPrint() {
    if (GtkPrintOperation* job = CurrentToolkitPrint()) gtk_print_operation_cancel(job);
}

// What stands at the path, learnt on a thread of its own: the print's
// beginning is a callback of the toolkit, and a share that holds its callers
// would hold the window there. Nothing when no answer came in time.
enum class Standing { kNothingOrARegularFile, kSomethingElse };
std::optional<Standing> WhatStandsAt(const std::string& path) {
    return lumora::AnswerWithin(kPrintFileAnswerTime, [path] {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)
                   ? Standing::kSomethingElse
                   : Standing::kNothingOrARegularFile;
    });
}
#endif

} // namespace

void ProgramPrintout::OnPreparePrinting() {
    const ToolkitCallback::Scope callback("a print's preparation");
    PreparePages();
}

void ProgramPrintout::OnBeginPrinting() {
    const ToolkitCallback::Scope callback("a print's beginning");
    wxPrintout::OnBeginPrinting();
    noPageChosen_ = false;
    refusedTarget_.clear();
    refusedWhy_ = 0;
    if (IsPreview()) return;
#ifdef __WXGTK__
    // The file is looked at before the toolkit writes it (once the last
    // page is drawn), and never opened.
    if (const std::string file = ToolkitPrintFile(); !file.empty()) {
        const std::optional<Standing> standing = WhatStandsAt(file);
        if (!standing || *standing == Standing::kSomethingElse) {
            refusedTarget_ = file;
            refusedWhy_ = standing ? IDS_PRINT_TARGET_NOT_A_FILE : IDS_PRINT_TARGET_NO_ANSWER;
            EndToolkitPrint();
            return;
        }
    }
    int minPage = 1, maxPage = 1, from = 1, to = 1;
    PageInfo(&minPage, &maxPage, &from, &to);
    noPageChosen_ = EndToolkitPrintOfNoPages(minPage, maxPage);
#endif
}

void ProgramPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    const ToolkitCallback::Scope callback("a print's question for its pages");
    PageInfo(minPage, maxPage, pageFrom, pageTo);
}

bool ProgramPrintout::HasPage(int page) {
    const ToolkitCallback::Scope callback("a print's question for its pages");
    return Holds(page);
}

bool ProgramPrintout::OnPrintPage(int page) {
    bool printed = false;
    {
        const ToolkitCallback::Scope callback("a print's page");
        printed = PrintPage(page);
    }
    // A print preview's pages are drawn again with every paint: its
    // failure is told once, after the paint that found it.
    if (IsPreview() && renderFailed_ && !failureToldInPreview_ && wxTheApp) {
        failureToldInPreview_ = true;
        renderFailed_ = false;
        wxTheApp->CallAfter([] { PictureBitmap::ShowRenderFailure(); });
    }
    return printed;
}

void ProgramPrintout::OnEndPrinting() {
    const ToolkitCallback::Scope callback("a print's end");
    wxPrintout::OnEndPrinting();
    EndPrinting();
}

void TellAfterPrint(ProgramPrintout& printout) {
    if (!printout.RefusedTarget().empty())
        MessageBoxService::Current().Show(TranslatedText(printout.RefusedWhy(), {printout.RefusedTarget()}),
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
    if (printout.NoPageChosen())
        MessageBoxService::Current().Show(LoadTranslatedString(IDS_PRINT_NO_PAGES_CHOSEN),
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
    if (printout.TakeRenderFailure()) PictureBitmap::ShowRenderFailure();
}

bool RunPrint(wxWindow* parent, ProgramPrintout& printout, bool prompt) {
    wxPrinter printer(&ProgramPrintDialogData());
    const bool printed = printer.Print(parent, &printout, prompt);
    TellAfterPrint(printout);
    return printed && !printout.NoPageChosen() && printout.RefusedTarget().empty();
}

bool PrintWithoutDialog(wxWindow* parent, ProgramPrintout& printout, const std::string& printerName) {
    wxPrintDialogData data(ProgramPrintDialogData());
    if (!printerName.empty()) data.GetPrintData().SetPrinterName(wxString::FromUTF8(printerName));
#ifdef __WXGTK__
    std::optional<ToolkitPrinterChoice> choice;
    if (!printerName.empty()) choice.emplace(data.GetPrintData(), printerName);
#endif
    wxPrinter printer(&data);
    const bool printed = printer.Print(parent, &printout, false);
    if (printout.TakeRenderFailure()) PictureBitmap::ShowRenderFailure();
    if (printed && printout.RefusedTarget().empty()) return true;
    std::cerr << "Lumora: nothing was printed" << (printerName.empty() ? std::string() : " on \"" + printerName + "\"");
    if (!printout.RefusedTarget().empty())
        std::cerr << ": " << TranslatedText(printout.RefusedWhy(), {printout.RefusedTarget()}) << "\n";
    else
        std::cerr << (wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? " (cancelled)" : "") << "\n";
    return false;
}
