#include "PrintSetup.h"

#include <wx/print.h>
#include <wx/printdlg.h>

#include <iostream>
#include <optional>

#ifdef __WXGTK__
#include <wx/gtk/print.h>

#include <dlfcn.h>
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
#endif

} // namespace

bool PrintWithoutDialog(wxWindow* parent, wxPrintout& printout, const std::string& printerName) {
    wxPrintDialogData data(ProgramPrintDialogData());
    if (!printerName.empty()) data.GetPrintData().SetPrinterName(wxString::FromUTF8(printerName));
#ifdef __WXGTK__
    std::optional<ToolkitPrinterChoice> choice;
    if (!printerName.empty()) choice.emplace(data.GetPrintData(), printerName);
#endif
    wxPrinter printer(&data);
    if (printer.Print(parent, &printout, false)) return true;
    std::cerr << "Lumora: nothing was printed" << (printerName.empty() ? std::string() : " on \"" + printerName + "\"")
              << (wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? " (cancelled)" : "") << "\n";
    return false;
}
