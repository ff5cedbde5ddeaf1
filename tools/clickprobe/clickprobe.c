/* A window that tells how the toolkit reads the presses it gets: one line a
 * press as it counts it ("press BUTTON", then "double BUTTON" or "triple
 * BUTTON" where a press ends a double- or triple-click), on standard output
 * as they come. The journeys' pointer is tested against it.
 * Usage: clickprobe TITLE
 * The window is 400 x 300 and named TITLE; it ends when closed. */
#include <gtk/gtk.h>

#include <stdio.h>

static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    (void)widget;
    (void)data;
    const char* kind = event->type == GDK_2BUTTON_PRESS   ? "double"
                       : event->type == GDK_3BUTTON_PRESS ? "triple"
                                                          : "press";
    printf("%s %u\n", kind, event->button);
    fflush(stdout);
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: clickprobe TITLE\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnPress), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
