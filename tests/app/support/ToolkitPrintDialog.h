#pragma once
// The toolkit's own print dialog answered from inside its loop, as a
// photographer would answer it: its file printer chosen, writing to a given
// place, then Print. The toolkit looks for printers in its "file" back end
// only while an answer lives (its other back ends ask a print server, and
// wait for ever without one). The dialog's own calls are in the toolkit's
// library, outside its common headers, and are looked up there.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace gui {

// The toolkit's file printer, by the name it has in the language the tests
// run in.
inline std::string FilePrinterName() {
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

// While it lives, the next print dialog that comes up is answered: the file
// printer writing a PDF to uri, "Pages" chosen with no page typed when
// noPages is set, then Print. The poll also runs whatever the test hands it
// (whilePolling) on each of its turns, in whatever loop runs then.
class AnsweredPrintDialog {
public:
    explicit AnsweredPrintDialog(std::string uri, bool noPages = false) : uri_(std::move(uri)), noPages_(noPages) {
        GtkSettings* toolkit = gtk_settings_get_default();
        g_object_get(toolkit, "gtk-print-backends", &backends_, nullptr);
        g_object_set(toolkit, "gtk-print-backends", "file", nullptr);
        printer_ = FilePrinterName();
        source_ = g_timeout_add(10, &AnsweredPrintDialog::Poll, this);
    }
    ~AnsweredPrintDialog() {
        if (source_) g_source_remove(source_);
        if (idle_) g_source_remove(idle_);
        g_object_set(gtk_settings_get_default(), "gtk-print-backends", backends_, nullptr);
        g_free(backends_);
    }
    AnsweredPrintDialog(const AnsweredPrintDialog&) = delete;
    AnsweredPrintDialog& operator=(const AnsweredPrintDialog&) = delete;

    // The toolkit offers a file printer.
    bool HasFilePrinter() const { return !printer_.empty(); }
    const std::string& Printer() const { return printer_; }
    // The dialog came up and was answered with Print.
    bool Answered() const { return answered_; }
    // The toolkit asked whether to replace the file, and was told to.
    bool Replaced() const { return replaced_; }

    std::function<void()> whilePolling;

private:
    static gboolean Poll(gpointer data) {
        auto* self = static_cast<AnsweredPrintDialog*>(data);
        if (self->whilePolling) self->whilePolling();
        self->Answer();
        return G_SOURCE_CONTINUE;
    }
    void Answer() {
        using SetSettings = void (*)(GtkWidget*, GtkPrintSettings*);
        using SelectedPrinter = void* (*)(GtkWidget*);
        static auto* setSettings =
            reinterpret_cast<SetSettings>(dlsym(RTLD_DEFAULT, "gtk_print_unix_dialog_set_settings"));
        static auto* selectedPrinter =
            reinterpret_cast<SelectedPrinter>(dlsym(RTLD_DEFAULT, "gtk_print_unix_dialog_get_selected_printer"));
        if (!setSettings || !selectedPrinter) return;
        GtkWidget* dialog = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* at = windows; at; at = at->next)
            if (std::string(G_OBJECT_TYPE_NAME(at->data)) == "GtkPrintUnixDialog" &&
                gtk_widget_get_visible(GTK_WIDGET(at->data)))
                dialog = GTK_WIDGET(at->data);
        g_list_free(windows);
        if (!dialog) return;
        // A file that is there already: the toolkit asks whether to replace
        // it, in a box over its dialog. Replace.
        for (GList* at = windows = gtk_window_list_toplevels(); at; at = at->next)
            if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data)) &&
                gtk_window_get_transient_for(GTK_WINDOW(at->data)) == GTK_WINDOW(dialog)) {
                gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_ACCEPT);
                replaced_ = true;
            }
        g_list_free(windows);
        if (responded_) return;
        if (!given_) {
            GtkPrintSettings* settings = gtk_print_settings_new();
            gtk_print_settings_set_printer(settings, printer_.c_str());
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri_.c_str());
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
            if (noPages_) gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
            setSettings(dialog, settings);
            g_object_unref(settings);
            given_ = true;
            return;
        }
        // The printer shows up once the toolkit has listed it.
        if (!selectedPrinter(dialog)) return;
        // From a turn of the dialog's loop of its own: the answer may ask
        // again (the box above), which this poll answers on its next turn.
        responded_ = true;
        idle_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<AnsweredPrintDialog*>(data);
                self->idle_ = 0;
                self->answered_ = true;
                if (self->dialog_) gtk_dialog_response(GTK_DIALOG(self->dialog_), GTK_RESPONSE_OK);
                return G_SOURCE_REMOVE;
            },
            this);
        dialog_ = dialog;
    }

    std::string uri_;
    bool noPages_;
    std::string printer_;
    gchar* backends_ = nullptr;
    guint source_ = 0;
    guint idle_ = 0;
    GtkWidget* dialog_ = nullptr;
    bool given_ = false;
    bool responded_ = false;
    bool answered_ = false;
    bool replaced_ = false;
};

} // namespace gui
