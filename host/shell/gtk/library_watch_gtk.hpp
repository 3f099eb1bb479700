#pragma once
// Watches the folder of the state file for changes that another program
// makes (a sync client, a restored backup) and reports them once the file
// has been quiet for a moment: sync clients write a file in several steps.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "host/core/result.hpp"
#include "host/shell/gtk/gobject_ptr_gtk.hpp"

namespace velkaro {

class LibraryWatchGtk {
public:
    // How long the file must be left alone before a change is reported.
    static constexpr guint kQuietMs = 500;

    LibraryWatchGtk() = default;
    LibraryWatchGtk(const LibraryWatchGtk&) = delete;
    LibraryWatchGtk& operator=(const LibraryWatchGtk&) = delete;
    ~LibraryWatchGtk();

    // Watches folder for changes of the file named file_name (written,
    // created, renamed into place, removed); changed runs on the main loop.
    Status start(const std::string& folder, const std::string& file_name, std::function<void()> changed);

private:
    static void on_event(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);

    GObjectPtr<GFileMonitor> monitor_;
    gulong handler_ = 0;
    std::string file_name_;
    std::function<void()> changed_;
    GSourceId quiet_;
};

}  // namespace velkaro
