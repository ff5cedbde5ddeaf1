/* A window of another program that files are dragged from, as from a file
 * manager's: a drag begun in it offers the files named on its command line
 * as a list of files (text/uri-list), to be copied or moved. The journeys
 * drag from it onto a sheet.
 * Usage: filesource TITLE PATH...
 * The window is 300 x 200 and named TITLE; it ends when closed. */
#include <gtk/gtk.h>

#include <stdio.h>

static gchar** uris;

static void OnGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                  gpointer user) {
    (void)widget;
    (void)context;
    (void)info;
    (void)time;
    (void)user;
    gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: filesource TITLE PATH...\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    uris = g_new0(gchar*, (gsize)argc - 1);
    for (int i = 2; i < argc; ++i) {
        uris[i - 2] = g_filename_to_uri(argv[i], NULL, NULL);
        if (!uris[i - 2]) {
            fprintf(stderr, "filesource: not an absolute path: %s\n", argv[i]);
            return 2;
        }
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    static const GtkTargetEntry files[] = {{(gchar*)"text/uri-list", 0, 0}};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, files, 1, GDK_ACTION_COPY | GDK_ACTION_MOVE);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(OnGet), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_strfreev(uris);
    return 0;
}
