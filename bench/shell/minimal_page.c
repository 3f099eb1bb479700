/* The floor for the desktop program's start-up: the smallest WebKitGTK window
 * that serves one page from a custom scheme and hears its first script.
 * When the page's script posts its message, the file named by argv[1] is
 * created, as velkaro creates its state file on the page's first request.
 * The web view is set up as velkaro's is (an ephemeral context, the same
 * cache model and settings, drawing without the GPU, the page's message going
 * through a script of an isolated world), so that only velkaro's own work
 * makes the difference. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *marker;

static void on_scheme(WebKitURISchemeRequest *request, gpointer data) {
    (void)data;
    static const char page[] =
        "<!doctype html><html><body><p>floor</p>"
        "<script>window.dispatchEvent(new CustomEvent('floor-up', { detail: 'up' }))</script></body></html>";
    GInputStream *stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

static gboolean on_ready(WebKitUserContentManager *manager, JSCValue *value, WebKitScriptMessageReply *reply,
                         gpointer data) {
    (void)manager; (void)value; (void)data;
    g_file_set_contents(marker, "up", 2, NULL);
    JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), "ok");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    marker = argv[1];
    gtk_init(&argc, &argv);
    WebKitWebContext *context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "floor", on_scheme, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "floor");

    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    const char *allowed[] = {"floor://main/*", NULL};
    WebKitUserScript *relay = webkit_user_script_new_for_world(
        "window.addEventListener('floor-up', (e) => window.webkit.messageHandlers.ready.postMessage(e.detail));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "floor-relay", allowed,
        NULL);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(relay);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ready", "floor-relay");
    g_signal_connect(manager, "script-message-with-reply-received::ready", G_CALLBACK(on_ready), NULL);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 640);
    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              manager, NULL));
    WebKitSettings *settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://main/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
