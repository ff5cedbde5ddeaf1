// A contact sheet printed through the toolkit's print dialog with "Pages"
// chosen and no page typed: the print has no page to print. The
// photographer is told so, nothing is printed, and the toolkit is never
// handed a print of no pages (it complains on standard error then).
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "MenuCommandIds.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"
#include "StandardErrorCapture.h"
#include "WxCommandId.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Answers the toolkit's print dialog when it comes up: the file printer
// writing to `uri`, "Pages" chosen with nothing typed, then Print.
struct PrintDialogAnswer {
    std::string printer;
    std::string uri;
    bool given = false;
    bool answered = false;
    bool done = false; // the poll has ended
    int polls = 0;
};

// The toolkit's file printer, by the name it has in the language the
// tests run in.
std::string FilePrinterName() {
    using Found = gboolean (*)(void*, gpointer);
    using Enumerate = void (*)(Found, gpointer, GDestroyNotify, gboolean);
    using Name = const char* (*)(void*);
    static auto* enumerate = reinterpret_cast<Enumerate>(dlsym(RTLD_DEFAULT, "gtk_enumerate_printers"));
    static auto* name = reinterpret_cast<Name>(dlsym(RTLD_DEFAULT, "gtk_printer_get_name"));
    if (!enumerate || !name) return {};
    std::string found;
    enumerate(
        [](void* printer, gpointer data) -> gboolean {
            *static_cast<std::string*>(data) = name(printer);
            return TRUE;
        },
        &found, nullptr, TRUE);
    return found;
}

gboolean AnswerPrintDialog(gpointer data) {
    auto* answer = static_cast<PrintDialogAnswer*>(data);
    // A minute of polls, then the dialog is left for the watchdog.
    answer->done = ++answer->polls > 6000;
    if (answer->done) return G_SOURCE_REMOVE;
    // The dialog's own calls are in the toolkit's library, outside its
    // common headers.
    using SetSettings = void (*)(GtkWidget*, GtkPrintSettings*);
    using SelectedPrinter = void* (*)(GtkWidget*);
    static auto* setSettings = reinterpret_cast<SetSettings>(dlsym(RTLD_DEFAULT, "gtk_print_unix_dialog_set_settings"));
    static auto* selectedPrinter =
        reinterpret_cast<SelectedPrinter>(dlsym(RTLD_DEFAULT, "gtk_print_unix_dialog_get_selected_printer"));
    if (!setSettings || !selectedPrinter) {
        answer->done = true;
        return G_SOURCE_REMOVE;
    }
    GtkWidget* dialog = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
        if (std::string(G_OBJECT_TYPE_NAME(at->data)) == "GtkPrintUnixDialog" &&
            gtk_widget_get_visible(GTK_WIDGET(at->data)))
            dialog = GTK_WIDGET(at->data);
    g_list_free(windows);
    if (!dialog) return G_SOURCE_CONTINUE;
    if (!answer->given) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, answer->printer.c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, answer->uri.c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
        setSettings(dialog, settings);
        g_object_unref(settings);
        answer->given = true;
        return G_SOURCE_CONTINUE;
    }
    // The printer shows up once the toolkit has listed it.
    if (!selectedPrinter(dialog)) return G_SOURCE_CONTINUE;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    answer->answered = answer->done = true;
    return G_SOURCE_REMOVE;
}

TEST(PrintNoPages, PagesChosenWithoutAPageAreToldAndNothingIsPrinted) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Unprinted";
    fs::create_directories(folder);
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"})
        ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + (folder / name).string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 3).size(), 3u);
    gui::Settle(200);

    // The toolkit's own file printer only: no print server is asked.
    GtkSettings* toolkit = gtk_settings_get_default();
    gchar* backends = nullptr;
    g_object_get(toolkit, "gtk-print-backends", &backends, nullptr);
    g_object_set(toolkit, "gtk-print-backends", "file", nullptr);
    const fs::path pdf = settings.Dir() / "sheet.pdf";
    PrintDialogAnswer answer{FilePrinterName(), "file://" + pdf.string()};
    ASSERT_FALSE(answer.printer.empty()) << "the toolkit offers no file printer";
    const guint poll = g_timeout_add(10, &AnswerPrintDialog, &answer);
    HookedMessageBoxes boxes;
    std::string said;
    {
        gui::StandardErrorCapture capture;
        wxCommandEvent print(wxEVT_MENU, ToWxId(ID_FILE_PRINT));
        sheet->GetFirstView()->ProcessEvent(print);
        gui::Settle(200);
        said = capture.Text();
    }
    if (!answer.done) g_source_remove(poll);
    g_object_set(toolkit, "gtk-print-backends", backends, nullptr);
    g_free(backends);

    ASSERT_TRUE(answer.answered) << "the print dialog did not come up or offered no file printer";
    EXPECT_EQ(said.find("gtk_print_operation_set_n_pages"), std::string::npos) << said;
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "The pages chosen are not in this print. Nothing was printed.");
    EXPECT_FALSE(fs::exists(pdf));

    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

} // namespace
