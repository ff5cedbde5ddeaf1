#include "PrintSetup.h"

#include "LocalizedText.h"
#include "FileDoor.h"
#include "MessageBoxService.h"
#include "PictureBitmap.h"
#include "PrintPageChoice.h"
#include "SaveFailureText.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "ToolkitCallback.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <stdio.h>
#include <unistd.h>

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
// would hold the window there. Nothing when no answer came in time. A
// regular file there is set aside under a name of its own beside it (a
// rename, which needs no room on a full disk), to be put back unless the
// print is done; aside then names it. A file set aside after the answer
// was given up on goes back: the print is refused then.
enum class Standing { kNothingOrARegularFile, kSomethingElse };
struct TargetState {
    Standing standing = Standing::kNothingOrARegularFile;
    std::string aside;
    // A file stands there that could not be set aside: what the toolkit
    // leaves of it is not removed.
    bool keptInPlace = false;
};
enum AsidePhase { kAsideOpen, kSettingAside, kSetAside, kAnswerGivenUp };
std::optional<TargetState> WhatStandsAt(const std::string& path) {
    static std::atomic<unsigned> asides{0};
    const std::string aside = (std::filesystem::path(path).parent_path() /
                               ("." + std::filesystem::path(path).filename().string() + ".lumora-kept-" +
                                std::to_string(::getpid()) + "-" + std::to_string(asides++)))
                                  .string();
    auto phase = std::make_shared<std::atomic<int>>(kAsideOpen);
    std::optional<TargetState> answer = FileDoor::Ask(
        [path, aside, phase] {
            std::error_code error;
            const std::filesystem::file_status status = std::filesystem::status(path, error);
            TargetState state;
            if (error || !std::filesystem::exists(status)) return state;
            if (!std::filesystem::is_regular_file(status)) {
                state.standing = Standing::kSomethingElse;
                return state;
            }
            int open = kAsideOpen;
            if (!phase->compare_exchange_strong(open, kSettingAside)) return state;
            if (::rename(path.c_str(), aside.c_str()) != 0) {
                state.keptInPlace = true;
                return state;
            }
            int setting = kSettingAside;
            if (!phase->compare_exchange_strong(setting, kSetAside)) ::rename(aside.c_str(), path.c_str());
            state.aside = aside;
            return state;
        },
        kPrintFileAnswerTime);
    if (!answer && phase->exchange(kAnswerGivenUp) == kSetAside)
        FileDoor::Ask([path, aside] { return ::rename(aside.c_str(), path.c_str()); }, std::chrono::milliseconds(0));
    return answer;
}

// The system's reason for the toolkit's failure to write a print's file,
// where its error names one.
int SystemErrorOf(const GError* error) {
    if (!error || error->domain != G_IO_ERROR) return 0;
    switch (error->code) {
    case G_IO_ERROR_NO_SPACE: return ENOSPC;
    case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
    case G_IO_ERROR_READ_ONLY: return EROFS;
    case G_IO_ERROR_IS_DIRECTORY: return EISDIR;
    case G_IO_ERROR_NOT_REGULAR_FILE: return ENODEV;
    case G_IO_ERROR_BUSY: return EBUSY;
    default: return 0;
    }
}

// The toolkit's own word for a failed print ("Error while printing: ...",
// in the class library's texts), held back while a print runs when the
// printout says the failure itself; every other word passes on.
class HeldPrintError : public wxLog {
public:
    explicit HeldPrintError(const ProgramPrintout& printout)
        : printout_(printout), before_(wxLog::SetActiveTarget(this)) {}
    ~HeldPrintError() override { wxLog::SetActiveTarget(before_); }
    HeldPrintError(const HeldPrintError&) = delete;
    HeldPrintError& operator=(const HeldPrintError&) = delete;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override {
        if (level == wxLOG_Error && !printout_.PrintFileFailure().empty()) return;
        if (before_) before_->LogRecord(level, text, info);
    }

private:
    const ProgramPrintout& printout_;
    wxLog* before_;
};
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
    printFile_.clear();
    printFileAside_.clear();
    printResult_ = -1;
    printFileSystemError_ = 0;
    printFileFailure_.clear();
    if (IsPreview()) return;
#ifdef __WXGTK__
    // The file is looked at before the toolkit writes it (once the last
    // page is drawn), and never opened.
    if (const std::string file = ToolkitPrintFile(); !file.empty()) {
        const std::optional<TargetState> state = WhatStandsAt(file);
        if (!state || state->standing == Standing::kSomethingElse) {
            refusedTarget_ = file;
            refusedWhy_ = state ? IDS_PRINT_TARGET_NOT_A_FILE : IDS_PRINT_TARGET_NO_ANSWER;
            EndToolkitPrint();
            return;
        }
        printFile_ = file;
        printFileAside_ = state->aside;
        printFileOurs_ = !state->keptInPlace;
        // How the toolkit's print ends, with its error, comes once the file
        // is written (or not).
        if (GtkPrintOperation* job = CurrentToolkitPrint())
            g_signal_connect(job, "done",
                             G_CALLBACK(+[](GtkPrintOperation* done, GtkPrintOperationResult result, gpointer self) {
                                 GError* error = nullptr;
                                 if (result == GTK_PRINT_OPERATION_RESULT_ERROR)
                                     gtk_print_operation_get_error(done, &error);
                                 static_cast<ProgramPrintout*>(self)->NotePrintDone(int(result), SystemErrorOf(error),
                                                                                    error ? error->message : "");
                                 if (error) g_error_free(error);
                             }),
                             this);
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

void ProgramPrintout::NotePrintDone(int result, int systemError, const std::string& systemWords) {
    printResult_ = result;
    printFileSystemError_ = systemError;
#ifdef __WXGTK__
    if (result != GTK_PRINT_OPERATION_RESULT_ERROR || printFile_.empty()) return;
    std::string cause = WriteFailureCause(systemError);
    if (cause.empty()) cause = systemWords;
    printFileFailure_ = WithWriteFailureCause(TranslatedText(IDS_PRINT_TARGET_NOT_WRITTEN, {printFile_}), cause);
#else
    (void)systemError;
    (void)systemWords;
#endif
}

void ProgramPrintout::EndPrintFile() {
#ifdef __WXGTK__
    if (printFile_.empty()) return;
    const bool done = printResult_ == GTK_PRINT_OPERATION_RESULT_APPLY;
    // Off the window's thread, as the file's look before: the file is on
    // whatever disk the photographer chose.
    // A failure whose error did not say what the disk answered (an
    // input/output error) asks the disk.
    const bool askDisk = !printFileFailure_.empty() && printFileSystemError_ == 0;
    const std::optional<std::string> diskCause = FileDoor::Ask(
        [file = printFile_, aside = printFileAside_, ours = printFileOurs_, done, askDisk] {
            if (done) {
                if (!aside.empty()) ::unlink(aside.c_str());
            } else if (ours) {
                ::unlink(file.c_str());
                if (!aside.empty()) ::rename(aside.c_str(), file.c_str());
            }
            return askDisk ? DiskWriteCause(std::filesystem::path(file).parent_path().string()) : std::string();
        },
        kPrintFileAnswerTime);
    if (diskCause && !diskCause->empty())
        printFileFailure_ =
            WithWriteFailureCause(TranslatedText(IDS_PRINT_TARGET_NOT_WRITTEN, {printFile_}), *diskCause);
    printFile_.clear();
    printFileAside_.clear();
#endif
}

bool ToolkitPrint(ProgramPrintout& printout, const std::function<bool()>& print) {
    printout.RenderBeforePrint();
    bool printed = false;
    {
#ifdef __WXGTK__
        const HeldPrintError held(printout);
#endif
        printed = print();
    }
    printout.EndPrintFile();
    return printed && printout.PrintFileFailure().empty();
}

void TellAfterPrint(ProgramPrintout& printout) {
    if (!printout.PrintFileFailure().empty())
        MessageBoxService::Current().Show(printout.PrintFileFailure(), LoadTranslatedString(IDS_APP_TITLE),
                                          MessageBoxService::kOk);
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
    const bool printed = ToolkitPrint(printout, [&] { return printer.Print(parent, &printout, prompt); });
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
    const bool printed = ToolkitPrint(printout, [&] { return printer.Print(parent, &printout, false); });
    if (printout.TakeRenderFailure()) PictureBitmap::ShowRenderFailure();
    if (printed && printout.RefusedTarget().empty()) return true;
    std::cerr << "Lumora: nothing was printed" << (printerName.empty() ? std::string() : " on \"" + printerName + "\"");
    if (!printout.PrintFileFailure().empty())
        std::cerr << ": " << printout.PrintFileFailure() << "\n";
    else if (!printout.RefusedTarget().empty())
        std::cerr << ": " << TranslatedText(printout.RefusedWhy(), {printout.RefusedTarget()}) << "\n";
    else
        std::cerr << (wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? " (cancelled)" : "") << "\n";
    return false;
}
