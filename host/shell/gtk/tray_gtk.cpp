/*
 * Creates the tray indicator and its menu, and sends menu activations back to the configured
 * callback. create() names the indicator, sets its title and menu, and makes it active. set_menu()
 * rebuilds the whole GTK menu on every call and tags each item with its id under kItemIdKey, which
 * on_item() reads back to report the choice. The destructor sets the indicator passive before
 * indicator_ releases it.
 */
#include "host/shell/gtk/tray_gtk.hpp"

namespace velkaro {
namespace {

constexpr const char* kItemIdKey = "velkaro-item-id";

}  // namespace

Result<std::unique_ptr<GtkTray>> GtkTray::create(TrayConfig config, const std::string& icon_path) {
    std::unique_ptr<GtkTray> tray(new GtkTray(std::move(config)));
    // The indicator's id names its D-Bus object; the running application's
    // identifier keeps it apart from other programs' indicators, and a
    // portable copy's from the installed one's.
    GApplication* application = g_application_get_default();
    const char* application_id = application != nullptr ? g_application_get_application_id(application) : nullptr;
    const std::string indicator_id =
        std::string(application_id != nullptr ? application_id : kAppIdentifier) + "." + tray->config_.id;
    tray->indicator_.reset(
        app_indicator_new(indicator_id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!tray->indicator_) return fail("the tray icon could not be created");
    app_indicator_set_title(tray->indicator_.get(), tray->config_.tooltip.c_str());
    if (Status s = tray->set_menu(tray->config_.menu); !s) return fail(s.error());
    app_indicator_set_status(tray->indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

GtkTray::~GtkTray() {
    if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
}

Status GtkTray::set_menu(const TrayMenu& menu) {
    GtkWidget* gtk_menu = gtk_menu_new();
    if (gtk_menu == nullptr) return fail("the tray menu could not be created");
    GtkWidget* show_item = nullptr;
    for (const TrayMenuItem& entry : menu.items) {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        // The item owns its copy of the id, and g_free releases it when the item is destroyed.
        g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::on_item), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), item);
        // If several items have the id "show", the last one becomes the middle-click target; if
        // none has it, no secondary target is set.
        if (entry.id == "show") show_item = item;
    }
    gtk_widget_show_all(gtk_menu);
    // The indicator takes the menu; the one it held before goes with it.
    app_indicator_set_menu(indicator_.get(), GTK_MENU(gtk_menu));
    if (show_item) app_indicator_set_secondary_activate_target(indicator_.get(), show_item);
    // Recorded only after the new menu is installed, so config_.menu always describes the menu the
    // indicator holds.
    config_.menu = menu;
    return {};
}

void GtkTray::on_item(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
    // An empty on_menu_item callback makes activation do nothing.
    if (id && tray->config_.on_menu_item) tray->config_.on_menu_item(id);
}

}  // namespace velkaro
