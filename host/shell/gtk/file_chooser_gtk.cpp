// The file chooser on GTK: GtkFileChooserNative, which is the desktop portal's
// chooser where there is one and GTK's own dialog elsewhere. Its location
// field takes a typed path as well.
#include <gtk/gtk.h>

#include <string>

#include "host/shell/gtk/gobject_ptr_gtk.hpp"
#include "host/shell/gtk/gtk_shell.hpp"

namespace velkaro {
namespace {

// GTK 3 filters match patterns with case; "*.[lL][nN][kK]" takes every case.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const char lower = static_cast<char>(g_ascii_tolower(c));
        const char upper = static_cast<char>(g_ascii_toupper(c));
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        }
    }
    return pattern;
}

}  // namespace

Result<std::optional<std::string>> GtkShell::choose_file(const FileChooserRequest& request) {
    GtkWindow* parent = main_ ? main_->gtk_window() : nullptr;
    GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
        request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    if (!dialog) return fail("the file chooser could not be created");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());

    // The chooser takes the filter's floating reference.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    for (const std::string& extension : request.extensions)
        gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);

    // Runs a nested main loop until the user answers.
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
    if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::string>{};
    GCharPtr name(gtk_file_chooser_get_filename(chooser));
    if (!name) return fail("the chosen file is not on this computer");
    return std::optional<std::string>(std::string(name.get()));
}

}  // namespace velkaro
