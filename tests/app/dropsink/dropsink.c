/* A window of another program that takes files dropped on it, as a file
 * manager's does: it accepts a list of files (text/uri-list) and copies
 * nothing, and writes each list it received to FILE (replaced whole, so a
 * reader never sees half of one). The journeys drag slides onto it.
 * Usage: dropsink TITLE FILE
 * The window is 400 x 300 and named TITLE; it ends when closed. */
#include <gtk/gtk.h>

#include <stdio.h>
#include <string.h>

static const char* output;

static void OnReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                       guint time, gpointer user) {
    (void)widget;
    (void)context;
    (void)x;
    (void)y;
    (void)info;
    (void)time;
    (void)user;
    const guchar* bytes = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    if (!bytes || length < 0) return;
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.new", output) >= (int)sizeof temporary) return;
    FILE* file = fopen(temporary, "wb");
    if (!file) return;
    const int written = fwrite(bytes, 1, (size_t)length, file) == (size_t)length;
    if (fclose(file) == 0 && written) rename(temporary, output);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: dropsink TITLE FILE\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    output = argv[2];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    static const GtkTargetEntry files[] = {{(gchar*)"text/uri-list", 0, 0}};
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, files, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(OnReceived), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
