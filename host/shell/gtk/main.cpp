// velkaro: the desktop program on Linux. One instance per session: a second
// start hands over to the running one through the session bus and ends with
// code 0. The host reads no options; its arguments are dropped.
//
// The guard is a plain GApplication, not a GtkApplication: the latter also
// asks the desktop portal about the screensaver on start-up, a blocking call
// that starts the portal's services where they are not running yet, before
// the window even exists. Nothing here needs what it adds.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "host/bridge/bridge.hpp"
#include "host/app/commands.hpp"
#include "host/app/host_context.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/shell/gtk/gobject_ptr_gtk.hpp"
#include "host/shell/gtk/gtk_shell.hpp"
#include "host/shell/gtk/hot_keys_gtk.hpp"
#include "host/shell/gtk/library_watch_gtk.hpp"
#include "host/shell/gtk/startup_trace_gtk.hpp"
#include "host/app/shell_facilities.hpp"
#include "host/app/startup.hpp"
#include "host/system/data_folder.hpp"

namespace {

// Everything the running instance holds, made on its first activation.
struct Program {
    explicit Program(GApplication* app, bool automation)
        : shell(app, automation),
          store(velkaro::make_state_store(shell, velkaro::first_state_as_installed)),
          hot_keys([this]() -> GtkWindow* {
              auto* main = dynamic_cast<velkaro::GtkMainWindow*>(shell.window(velkaro::kMainWindowLabel));
              return main != nullptr ? main->gtk_window() : nullptr;
          }),
          context{shell, store, &hot_keys},
          bridge(commands) {}

    velkaro::GtkShell shell;
    velkaro::StateStore store;
    velkaro::GtkHotKeys hot_keys;
    velkaro::HostContext context;
    velkaro::CommandTable commands;
    velkaro::CommandTable facilities;
    velkaro::Bridge bridge;
    velkaro::LibraryWatchGtk library_watch;
    bool started = false;
    int failure_code = 0;
};

// A test switch, off unless set: lets WebDriver drive the page.
bool automation_enabled() {
    const char* value = std::getenv("VELKARO_AUTOMATION");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool session_bus_available() {
    GError* raw_error = nullptr;
    velkaro::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    velkaro::GErrorPtr error(raw_error);
    return bus != nullptr;
}

void start(Program& program) {
    velkaro::register_host_commands(program.commands, program.context);
    velkaro::register_shell_facilities(program.facilities, program.shell);
    program.bridge.add_route("shell.", program.facilities);

    velkaro::Status window = program.shell.create_main_window(
        [&program](std::string_view request) { return program.bridge.handle(std::string(request)); });
    if (!window) {
        std::fprintf(stderr, "failed to run Velkaro: %s\n", window.error().c_str());
        program.failure_code = 1;
        program.shell.request_exit(1);
        return;
    }
    velkaro::startup_mark("window shown");
    // The window exists: the language first, then the tray in it.
    if (velkaro::Status ready = velkaro::run_setup_step(program.context); !ready) {
        std::fprintf(stderr, "%s\n", ready.error().c_str());
        program.failure_code = 1;
        program.shell.request_exit(1);
    }
    velkaro::startup_mark("set-up step done");
    // Changes that another program makes to the library reach the page;
    // without a watcher the page still never writes over them unseen.
    if (velkaro::Result<std::string> folder = program.shell.app_data_folder(velkaro::kAppIdentifier)) {
        velkaro::Status watching = program.library_watch.start(*folder, velkaro::kStateFileName, [&program] {
            velkaro::on_library_folder_changed(program.context);
        });
        if (!watching) std::fprintf(stderr, "velkaro: changes to the library from outside are not watched: %s\n", watching.error().c_str());
    }
}

void on_activate(GApplication*, gpointer data) {
    auto* program = static_cast<Program*>(data);
    if (!program->started) {
        velkaro::startup_mark("activated");
        program->started = true;
        start(*program);
        return;
    }
    // Another start handed over to us.
    velkaro::on_second_start(program->context);
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    velkaro::startup_mark("main");
    // Placing windows needs X11; under Wayland the X server of the session
    // (XWayland) serves, and only without one does GDK pick another backend.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "failed to run Velkaro: cannot open the display %s\n", display ? display : "(none)");
        return 1;
    }
    velkaro::startup_mark("display open");

    // Without a session bus there is nobody to hand over to: run alone.
    GApplicationFlags flags = session_bus_available() ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    velkaro::startup_mark("bus checked");
    // One instance per library: a portable copy is a program of its own.
    velkaro::Result<std::optional<std::string>> portable = velkaro::running_portable_data_folder();
    const std::string identifier = velkaro::instance_identifier(velkaro::kAppIdentifier, portable ? *portable : std::nullopt);
    GApplication* app = g_application_new(identifier.c_str(), flags);
    int status = 0;
    {
        Program program(app, automation_enabled());
        g_signal_connect(app, "activate", G_CALLBACK(on_activate), &program);
        // Ended by the session (log-out, kill): the same clean end as Quit.
        for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
            g_unix_signal_add(signal_number, +[](gpointer data) -> gboolean {
                static_cast<Program*>(data)->shell.request_exit(0);
                return G_SOURCE_CONTINUE;
            }, &program);
        }
        // The arguments are not ours to read: only the program name is passed on.
        char* only_name[] = {argv[0], nullptr};
        status = g_application_run(app, 1, only_name);
        if (status == 0) status = program.failure_code != 0 ? program.failure_code : program.shell.exit_code();
        program.shell.tear_down();
    }
    g_object_unref(app);
    return status;
}
