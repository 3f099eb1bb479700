#pragma once
// The web view that carries the UI: the bundle served from memory under the
// program's own scheme, the request relay from the page to the host, host
// events to the page, file drops on the window, and nothing else: no other
// navigation, no frames, no context menu beyond text editing.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/shell/gtk/gobject_ptr_gtk.hpp"

namespace velkaro {

inline constexpr const char* kPageUri = "app://main/";

// The primary-button press that may start moving the window.
struct HeldPress {
    int button = 0;
    double root_x = 0;
    double root_y = 0;
    guint32 time = 0;
};

class Page {
public:
    using RequestHandler = std::function<std::string(std::string_view request)>;
    // automation: lets a WebDriver session drive this view (tests only).
    Page(RequestHandler on_request, bool automation);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    void load();
    // Called once: after the page's first request has been answered.
    void on_first_answer(std::function<void()> callback) { on_first_answer_ = std::move(callback); }
    // Called once: when the page has finished loading, or failed to.
    void on_loaded(std::function<void()> callback) { on_loaded_ = std::move(callback); }
    // Delivers one host event (JSON text) to the page's listeners.
    void deliver(const std::string& json);
    // The press of the primary button that is still held, if any.
    std::optional<HeldPress> held_press() const { return held_press_; }
    // The toplevel is going away: no more events to the page.
    void detach() { detached_ = true; }

private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void serve(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer self);
    static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                      GtkSelectionData* data, guint info, guint time, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

    bool is_own_page() const;
    void emit_drag(const char* kind, const std::vector<std::string>& paths);

    RequestHandler on_request_;
    std::function<void()> on_first_answer_;
    std::function<void()> on_loaded_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    WebKitWebView* view_ = nullptr;  // referenced: outlives its window's destruction
    std::optional<HeldPress> held_press_;
    bool detached_ = false;
    int traced_requests_ = 0;
    bool answered_ = false;

    // A file drag over the view: GTK reports a leave just before each drop, so
    // a leave waits a moment for a drop that may follow it.
    bool file_drag_over_ = false;
    bool drop_pending_ = false;
    GSourceId leave_timer_;
};

}  // namespace velkaro
