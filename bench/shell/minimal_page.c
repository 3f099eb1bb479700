/* The floor for the desktop program's start-up: the smallest WebKitGTK window
 * that serves one page from a custom scheme and hears its first script.
 * When the page's script posts its message, the file named by argv[1] is
 * created, as velkaro creates its state file on the page's first request. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *marker;

static void on_scheme(WebKitURISchemeRequest *request, gpointer data) {
    (void)data;
    static const char page[] =
        "<!doctype html><html><body><p>floor</p>"
        "<script>window.webkit.messageHandlers.ready.postMessage('up')</script></body></html>";
    GInputStream *stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

static void on_ready(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
    (void)manager; (void)result; (void)data;
    g_file_set_contents(marker, "up", 2, NULL);
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    marker = argv[1];
    gtk_init(&argc, &argv);
    WebKitWebContext *context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", on_scheme, NULL, NULL);
    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::ready", G_CALLBACK(on_ready), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "ready");
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 640);
    GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://main/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
