#include "host/shell/gtk/library_watch_gtk.hpp"

namespace velkaro {

LibraryWatchGtk::~LibraryWatchGtk() {
    quiet_.reset();
    if (monitor_ && handler_ != 0) g_signal_handler_disconnect(monitor_.get(), handler_);
    if (monitor_) g_file_monitor_cancel(monitor_.get());
}

Status LibraryWatchGtk::start(const std::string& folder, const std::string& file_name, std::function<void()> changed) {
    file_name_ = file_name;
    changed_ = std::move(changed);
    GObjectPtr<GFile> dir(g_file_new_for_path(folder.c_str()));
    GError* raw_error = nullptr;
    // Renames are reported as such, so a file renamed over the library (what
    // sync clients and atomic writers do) is a change of the library.
    monitor_.reset(g_file_monitor_directory(dir.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!monitor_) return fail(error ? error->message : "no file monitor");
    handler_ = g_signal_connect(monitor_.get(), "changed", G_CALLBACK(on_event), this);
    return {};
}

void LibraryWatchGtk::on_event(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data) {
    auto* self = static_cast<LibraryWatchGtk*>(data);
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT) return;
    const auto is_library = [self](GFile* f) {
        if (f == nullptr) return false;
        GCharPtr name(g_file_get_basename(f));
        return name && self->file_name_ == name.get();
    };
    if (!is_library(file) && !is_library(other)) return;
    // Every change starts the quiet time again.
    self->quiet_.set(g_timeout_add(kQuietMs, +[](gpointer data) -> gboolean {
        auto* watch = static_cast<LibraryWatchGtk*>(data);
        watch->quiet_.forget();
        if (watch->changed_) watch->changed_();
        return G_SOURCE_REMOVE;
    }, self));
}

}  // namespace velkaro
