/*
 * Builds the WebKitGTK view that shows the bundled UI and carries messages both ways between it
 * and the host. The constructor creates an ephemeral context that serves one page over the app
 * scheme and injects a relay script into an isolated world. Requests posted there reach
 * on_message, which passes them to on_request_ and returns the answer; deliver sends host JSON
 * back as a DOM event evaluated in the same world. The view's handlers also restrict navigation,
 * trim the context menu, turn outside file drags into over, leave and drop events, and route
 * downloads through a save dialog. load must be called after construction to start the page;
 * on_loaded_ and on_first_answer_ each fire at most once.
 */
#include "host/shell/gtk/page_gtk.hpp"


#include <cstring>
#include <utility>

#include "host/bridge/json_out.hpp"
#include "host/shell/page_ground.hpp"
#include "host/shell/gtk/embedded_gtk.hpp"
#include "host/shell/gtk/startup_trace_gtk.hpp"

namespace velkaro {
namespace {

// The scheme that serve answers; it is registered with the context and marked secure in the
// constructor.
constexpr const char* kScheme = "app";
// The isolated world shared by the relay script, the message handler registration and deliver's
// evaluation; all three must name the same world.
constexpr const char* kRelayWorld = "velkaro-relay";
// Must match both window.webkit.messageHandlers.velkaro in kRelayScript and the detail after "::"
// in the signal name connected to on_message.
constexpr const char* kHandlerName = "velkaro";
// The only drag target the host takes; drags that do not offer it are left to WebKit.
constexpr const char* kUriList = "text/uri-list";
// How long a leave waits for the drop GTK may send right after it.
constexpr guint kLeaveDelayMs = 120;

// No remote content, no frames, images only from data: URLs; the bundle's
// script and style are inline.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src data:; font-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; "
    "frame-src 'none'; child-src 'none'; worker-src 'none'; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'";

// Runs in an isolated world of the top frame of our own page only. The page
// reaches the host through DOM events; the message handler is visible only in
// this world, so no other script can call it directly.
constexpr const char* kRelayScript = R"JS((() => {
  const host = window.webkit.messageHandlers.velkaro;
  window.addEventListener('velkaro-request', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    host.postMessage(text).then(
      (answer) => window.dispatchEvent(new CustomEvent('velkaro-message', { detail: String(answer) })),
      () => {});
  });
})();)JS";

// A JavaScript string literal holding text.
std::string js_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    // c is below 0x20, so the result is always six characters and fits the buffer
                    // with its terminator.
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    // U+2028 and U+2029 end a line in older script grammars.
    for (std::size_t at = 0; (at = out.find("\xE2\x80\xA8", at)) != std::string::npos;) out.replace(at, 3, "\\u2028");
    // Each search resumes at the replaced spot; the inserted escape holds none of the searched
    // bytes, so the loop cannot match its own output.
    for (std::size_t at = 0; (at = out.find("\xE2\x80\xA9", at)) != std::string::npos;) out.replace(at, 3, "\\u2029");
    return out + "\"";
}

// A null text counts as no match, so a view with no address yet is never taken for the own page.
bool starts_with(const char* text, std::string_view prefix) {
    return text != nullptr && std::string_view(text).starts_with(prefix);
}

// Decides whether a drag belongs to the host (offers a URI list) or to WebKit.
bool offers_uri_list(GdkDragContext* context) {
    GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    }
    return false;
}

// The whitelist that on_context_menu keeps. Separators report NO_ACTION and survive here; custom
// items and every other stock action fall to default and are removed.
bool is_text_editing(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:  // separators
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
            return true;
        default:
            return false;
    }
}

// What the page's "prefers-color-scheme" will answer: the desktop's wish for
// dark applications, or a dark theme by name (GTK_THEME=Name:dark, Name-dark).
bool desktop_prefers_dark() {
    // Without default settings (no display), the answer is light.
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return false;
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    bool dark = prefer_dark != FALSE;
    if (theme != nullptr) {
        const std::size_t length = std::strlen(theme);
        // A theme name ending in "-dark" counts as dark: for "Adwaita-dark" the length is 12 and
        // the last five characters are "-dark".
        dark = dark || (length >= 5 && std::strcmp(theme + length - 5, "-dark") == 0);
        g_free(theme);
    }
    // GTK_THEME containing ":dark" anywhere forces dark; it never forces light.
    if (const char* forced = g_getenv("GTK_THEME"); forced != nullptr && std::strstr(forced, ":dark") != nullptr) {
        dark = true;
    }
    return dark;
}

}  // namespace

// The context and content manager must exist before the view, because the view takes both as
// construction properties.
Page::Page(RequestHandler on_request, bool automation) : on_request_(std::move(on_request)) {
    // An ephemeral context: the page keeps nothing on disk (its state lives
    // in the host's state file).
    context_.reset(webkit_web_context_new_ephemeral());
    // The smallest of WebKit's cache models; the page has one document and nothing to reload.
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // serve receives this as data but does not use it.
    webkit_web_context_register_uri_scheme(context_.get(), kScheme, &Page::serve, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    g_signal_connect(context_.get(), "download-started", G_CALLBACK(&Page::on_download_started), this);
    // Automation is enabled only on request; its session is then pointed at this view in
    // on_automation_started.
    if (automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&Page::on_automation_started), this);
    }

    content_.reset(webkit_user_content_manager_new());
    // The relay is injected only into pages matching this pattern, so a foreign page in the view
    // gets no relay and no way to the handler.
    const char* allowed[] = {"app://main/*", nullptr};
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld,
        allowed, nullptr);
    webkit_user_content_manager_add_script(content_.get(), relay);
    // The content manager keeps its own reference, so the local one is released.
    webkit_user_script_unref(relay);
    // Registered with reply, so on_message can resolve or reject the promise the relay's
    // postMessage returns.
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kHandlerName, kRelayWorld);
    g_signal_connect(content_.get(), "script-message-with-reply-received::velkaro", G_CALLBACK(&Page::on_message),
                     this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                         content_.get(), "is-controlled-by-automation", automation ? TRUE : FALSE,
                                         nullptr));
    // Takes the floating reference, so Page owns the view and it outlives removal from a GTK
    // container until the destructor unrefs it.
    g_object_ref_sink(view_);

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Developer tools, file URL access, gestures, scripted windows, fullscreen, Web Audio and
    // WebGL are switched off; media plays only after a user gesture.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    // A small flat view: drawing without the GPU compositor starts sooner and
    // keeps about a third of the web process's memory free.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // Painted before the page has drawn anything; the page's own ground
    // follows the same preference, so the first frames match it.
    const GroundColour ground = page_ground(desktop_prefers_dark());
    // Ground channels in 0 to 255 are scaled to GDK's 0 to 1 range; a channel of 30 becomes about
    // 0.118.
    const GdkRGBA fill{ground.red / 255.0, ground.green / 255.0, ground.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &fill);

    // Each handler gets this as data, which lets the destructor disconnect them all by data.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&Page::on_decide_policy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&Page::on_context_menu), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(&Page::on_button_press), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(&Page::on_button_release), this);
    g_signal_connect(view_, "drag-motion", G_CALLBACK(&Page::on_drag_motion), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(&Page::on_drag_leave), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(&Page::on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&Page::on_drag_data_received), this);
}

Page::~Page() {
    // Cancels any pending leave timeout first, so it cannot fire into a destroyed Page.
    leave_timer_.reset();
    // Handlers are removed before the unref, so no signal reaches this object if the view, content
    // manager or context lives on elsewhere.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    g_signal_handlers_disconnect_by_data(context_.get(), this);
    g_object_unref(view_);
}

void Page::load() {
    // load-changed is connected here rather than in the constructor, so it follows the load it
    // reports.
    g_signal_connect(view_, "load-changed", G_CALLBACK(&Page::on_load_changed), this);
    webkit_web_view_load_uri(view_, kPageUri);
}

void Page::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Page*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED: startup_mark("load started"); break;
        case WEBKIT_LOAD_COMMITTED: startup_mark("load committed"); break;
        case WEBKIT_LOAD_FINISHED:
            startup_mark("load finished");
            // exchange empties on_loaded_ before the call, so it runs once even if the page loads
            // again, and a callback that stores a new one keeps it.
            if (self->on_loaded_) std::exchange(self->on_loaded_, nullptr)();
            break;
        default: break;
    }
}

// A prefix check on the current address; false before anything has loaded.
bool Page::is_own_page() const { return starts_with(webkit_web_view_get_uri(view_), kPageUri); }

void Page::deliver(const std::string& json) {
    // Messages sent after detach or while another address is shown are dropped, not queued.
    if (detached_ || !is_own_page()) return;
    // For the JSON {"a":1} the script carries detail: "{\"a\":1}", so the page reads the original
    // text as event.detail.
    const std::string script =
        "window.dispatchEvent(new CustomEvent('velkaro-message', { detail: " + js_string(json) + " }));";
    // No callback is passed, so the evaluation's result and any script error are ignored.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kRelayWorld,
                                        nullptr, nullptr, nullptr, nullptr);
}

void Page::serve(WebKitURISchemeRequest* request, gpointer) {
    // One page at one address; everything else does not exist.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string_view path = webkit_uri_scheme_request_get_path(request)
                                      ? webkit_uri_scheme_request_get_path(request)
                                      : "";
    // Only "/" or "/index.html" under kPageUri is served; any other path or address, such as a
    // script file, finishes with a not-found error.
    if (!starts_with(uri, kPageUri) || (path != "/" && path != "/index.html")) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    startup_mark("page requested");
    // The memory stream reads the embedded bytes in place; no free function is passed because the
    // bundle is not owned by the stream.
    const auto& bundle = embedded::ui_index_html;
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(bundle.data(), static_cast<gssize>(bundle.size()), nullptr));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bundle.size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
    // The security policy, nosniff and no-store travel as response headers of the one page.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean Page::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer data) {
    auto* self = static_cast<Page*>(data);
    // Only the relay of our own page can reach this handler; the address is
    // checked all the same, in case the view ever shows something else.
    if (self->detached_ || !self->is_own_page() || !jsc_value_is_string(value)) {
        // A refusal rejects the relay's promise, whose empty rejection handler drops it without a
        // reply event.
        webkit_script_message_reply_return_error_message(reply, "refused");
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    request_mark(text.get());
    // Traces at most the first eight requests, each cut to 60 characters.
    if (startup_trace_enabled() && self->traced_requests_ < 8) {
        ++self->traced_requests_;
        startup_mark(("request " + std::string(text.get()).substr(0, 60)).c_str());
    }
    // Runs synchronously on the main loop; the returned string resolves the relay's promise, which
    // dispatches it back to the page as velkaro-message.
    const std::string answer = self->on_request_(text.get());
    GObjectPtr<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
    // Fires on_first_answer_ once, after the first reply has been returned, so whatever hangs on
    // it never delays that reply.
    if (!self->answered_) {
        self->answered_ = true;
        if (self->on_first_answer_) std::exchange(self->on_first_answer_, nullptr)();
    }
    return TRUE;
}

gboolean Page::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // Addresses under kPageUri load, the page's own blob URLs download, and everything
            // else, such as an outside link, is ignored.
            if (starts_with(uri, kPageUri)) {
                webkit_policy_decision_use(decision);
            } else if (starts_with(uri, "blob:app://main/")) {
                // The page's own generated files (the export) are saved, never shown.
                webkit_policy_decision_download(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        // No new window is ever opened.
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        default:
            // FALSE leaves the response to WebKit's default handling.
            return FALSE;  // what passed the navigation check may be shown
    }
}

gboolean Page::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                               gpointer) {
    // Returning TRUE from context-menu suppresses the menu entirely.
    if (!webkit_hit_test_result_context_is_editable(hit) && !webkit_hit_test_result_context_is_selection(hit)) {
        return TRUE;  // no menu at all outside text
    }
    // Walks a copy, because removing items changes the menu's own list.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i != nullptr; i = i->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(i->data);
        if (!is_text_editing(webkit_context_menu_item_get_stock_action(item))) {
            webkit_context_menu_remove(menu, item);
        }
    }
    g_list_free(items);
    // Separators may now stand at the ends or side by side; a menu of only
    // separators is no menu.
    bool any = false;
    for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
        if (!webkit_context_menu_item_is_separator(static_cast<WebKitContextMenuItem*>(i->data))) any = true;
    }
    // FALSE shows the trimmed menu; TRUE suppresses it when nothing but separators, or nothing at
    // all, remains.
    return any ? FALSE : TRUE;
}

gboolean Page::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<Page*>(data);
    // Only a single primary press is recorded; double and triple press events leave the stored
    // press as it is. FALSE lets WebKit handle the click as usual.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        self->held_press_ = HeldPress{static_cast<int>(event->button), event->x_root, event->y_root, event->time};
    }
    return FALSE;
}

gboolean Page::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<Page*>(data);
    // Any primary release clears the held press, whether or not one was recorded.
    if (event->button == GDK_BUTTON_PRIMARY) self->held_press_.reset();
    return FALSE;
}

void Page::emit_drag(const char* kind, const std::vector<std::string>& paths) {
    deliver(drag_event_json(kind, paths));
}

// Files dragged from outside are the host's business (they become drop
// events); other drags, such as text moved inside the page, stay WebKit's.
gboolean Page::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* self = static_cast<Page*>(data);
    // Non-file drags get FALSE and go on to WebKit's own handler.
    if (!offers_uri_list(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    // A pending leave means the pointer left and came back within the delay: the leave is
    // cancelled and no second "over" is sent. Otherwise "over" goes out only on entry.
    if (self->leave_timer_) {
        self->leave_timer_.reset();  // came back before the leave was told
    } else if (!self->file_drag_over_) {
        self->emit_drag("over", {});
    }
    self->file_drag_over_ = true;
    return TRUE;
}

void Page::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<Page*>(data);
    // Leaves of drags that are not ours, or that come after a drop cleared file_drag_over_, are
    // ignored.
    if (!offers_uri_list(context) || !self->file_drag_over_) return;
    // Keeps WebKit's own drag-leave handling out of file drags.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends drag-leave before drag-drop. Waiting 120 ms lets a drop arrive, cancel this timer
    // and set drop_pending_, so the page sees "drop" without a "leave" just before it.
    self->leave_timer_.set(g_timeout_add(kLeaveDelayMs, [](gpointer d) -> gboolean {
        auto* page = static_cast<Page*>(d);
        page->leave_timer_.forget();
        page->file_drag_over_ = false;
        if (!page->drop_pending_) page->emit_drag("leave", {});
        return G_SOURCE_REMOVE;
    }, self));
}

// Clears the hover state, marks the drop and asks for the URI list; the paths arrive in
// on_drag_data_received.
gboolean Page::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* self = static_cast<Page*>(data);
    if (!offers_uri_list(context)) return FALSE;
    self->leave_timer_.reset();
    self->file_drag_over_ = false;
    self->drop_pending_ = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
    return TRUE;
}

void Page::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                 guint, guint time, gpointer self_data) {
    auto* self = static_cast<Page*>(self_data);
    // Data this host did not request in on_drag_drop is left to WebKit.
    if (!self->drop_pending_) return;
    self->drop_pending_ = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths;
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    // URIs that are not local files, and names that do not convert to UTF-8, are skipped; a drop
    // where every URI is skipped still emits "drop" with an empty list.
    for (gchar** u = uris.get(); u && *u; ++u) {
        GCharPtr file(g_filename_from_uri(*u, nullptr, nullptr));
        if (!file) continue;  // not a local file
        GCharPtr text(g_filename_to_utf8(file.get(), -1, nullptr, nullptr, nullptr));
        if (text) paths.emplace_back(text.get());
    }
    // Reports success without asking the source to delete its data.
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->emit_drag("drop", paths);
}

// The handler asks for a destination through a native save dialog run modally. An accepted name
// becomes the destination with overwrite allowed, since the dialog already confirmed it;
// cancelling the dialog cancels the download. TRUE tells WebKit the destination has been decided.
void Page::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    // Only the page's own generated files get here (see on_decide_policy); the
    // user picks where they go.
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                         WebKitWebView* view = webkit_download_get_web_view(d);
                         // The dialog is parented to the view's toplevel when that is a window,
                         // and unparented otherwise.
                         GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
                         GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
                             nullptr, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                             nullptr, nullptr));
                         GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser.get());
                         gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
                         gtk_file_chooser_set_current_name(fc, suggested);
                         if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
                             GCharPtr uri(gtk_file_chooser_get_uri(fc));
                             webkit_download_set_allow_overwrite(d, TRUE);
                             webkit_download_set_destination(d, uri.get());
                         } else {
                             webkit_download_cancel(d);
                         }
                         return TRUE;
                     }),
                     nullptr);
}

void Page::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Page*>(data);
    // The session drives the one view there is.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                         // Hands the session the existing view, so automation never creates a
                         // second one.
                         return static_cast<Page*>(d)->view_;
                     }),
                     self);
}

}  // namespace velkaro
