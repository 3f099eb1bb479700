#pragma once
// The tray icon through Ayatana AppIndicator: a StatusNotifierItem with its
// menu exported over D-Bus, or the library's own XEmbed icon where no
// StatusNotifier host runs. The indicator offers no left-click event; the
// middle click (its secondary activation) stands in for it as Show.
#include <libayatana-appindicator/app-indicator.h>

#include <memory>
#include <string>

#include "host/core/result.hpp"
#include "host/shell/shell.hpp"
#include "host/shell/gtk/gobject_ptr_gtk.hpp"

namespace velkaro {

class GtkTray {
public:
    // icon_path: an image file of the application icon.
    static Result<std::unique_ptr<GtkTray>> create(TrayConfig config, const std::string& icon_path);
    ~GtkTray();
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    const std::string& id() const { return config_.id; }
    Status set_menu(const TrayMenu& menu);

private:
    explicit GtkTray(TrayConfig config) : config_(std::move(config)) {}
    static void on_item(GtkMenuItem* item, gpointer self);

    TrayConfig config_;
    GObjectPtr<AppIndicator> indicator_;
};

}  // namespace velkaro
