/* A window to drag files from, for the drop test: a press on it and a move
 * start a drag that offers the files named on the command line as a
 * text/uri-list. Usage: velkaro-drag-source X Y FILE... */
#include <gtk/gtk.h>
#include <stdlib.h>

static gchar **uris;

static void on_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info,
                        guint time, gpointer user_data) {
    (void)widget; (void)context; (void)info; (void)time; (void)user_data;
    gtk_selection_data_set_uris(data, uris);
}

static void on_drag_end(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
    (void)widget; (void)context; (void)user_data;
    gtk_main_quit();
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) return 2;
    uris = g_new0(gchar *, (gsize)argc - 2);
    for (int i = 3; i < argc; ++i) uris[i - 3] = g_filename_to_uri(argv[i], NULL, NULL);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target = {(gchar *)"text/uri-list", 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
