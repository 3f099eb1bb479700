#include "host/shell/win32/program_win.hpp"

#include <ole2.h>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/app/commands.hpp"
#include "host/app/host_context.hpp"
#include "host/shell/win32/hot_keys_win.hpp"
#include "host/shell/win32/library_watch_win.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/shell/win32/single_instance_win.hpp"
#include "host/shell/win32/start_menu_reader_win.hpp"
#include "host/shell/win32/win32_shell.hpp"
#include "host/app/shell_facilities.hpp"
#include "host/app/startup.hpp"
#include "host/system/com_error.hpp"
#include "host/system/data_folder.hpp"
#include "host/system/utf16_win.hpp"

namespace velkaro {
namespace {

// How long a second start waits for the running instance's hand-over window.
constexpr unsigned kHandOverTimeoutMs = 5000;

// OLE for the main thread (drag and drop and the web view need it).
class OleThread {
public:
    OleThread() : result_(::OleInitialize(nullptr)) {}
    ~OleThread() {
        if (SUCCEEDED(result_)) ::OleUninitialize();
    }
    OleThread(const OleThread&) = delete;
    OleThread& operator=(const OleThread&) = delete;
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

std::string failure_text(const std::string& reason) { return std::string("failed to run ") + kProductName + ": " + reason; }

int message_loop() {
    MSG message{};
    BOOL got = 0;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

}  // namespace

void show_failure_box(const std::string& text) {
    const std::wstring wide = utf8_to_wide(text).value_or(L"failed to run Velkaro");
    ::MessageBoxW(nullptr, wide.c_str(), L"Velkaro", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

int run_program(ProgramOptions options) {
    if (!options.report_failure) options.report_failure = show_failure_box;
    if (options.instance_key.empty()) {
        // A marker that can't be examined fails the start later, with its reason.
        Result<std::optional<std::string>> portable = running_portable_data_folder();
        options.instance_key = utf8_to_wide(instance_identifier(kAppIdentifier, portable ? *portable : std::nullopt))
                                   .value_or(L"Velkaro");
    }

    // 1. One instance per library in the logon session; a second start for
    // the same library hands over and ends.
    Result<std::unique_ptr<SingleInstance>> instance = SingleInstance::acquire(options.instance_key);
    if (!instance) {
        options.report_failure(failure_text(instance.error()));
        return 1;
    }
    if (!(*instance)->is_first()) {
        // Ends with 0 whether or not the running instance took it: the
        // user's start has been answered either way.
        (void)(*instance)->hand_over(current_process_hand_over(), kHandOverTimeoutMs);
        return 0;
    }

    OleThread ole;
    if (FAILED(ole.result())) {
        options.report_failure(failure_text(com_error_text(ole.result())));
        return 1;
    }

    Win32ShellOptions shell_options;
    shell_options.dpi = options.dpi;
    Win32Shell shell(shell_options);
    StateStore store = make_state_store(shell, first_state_as_installed);
    // Registered on this thread, the main window's, whose message loop gets WM_HOTKEY.
    Win32HotKeys hot_keys([&shell]() -> HWND { return shell.main_window() ? shell.main_window()->hwnd() : nullptr; });
    HostContext context{shell, store, &hot_keys};
    CommandTable commands;
    CommandTable facilities;
    Bridge bridge(commands);

    // 2. The commands.
    register_host_commands(commands, context);
    // A big Start menu takes seconds to read: off this thread, so that the
    // window and the page's other requests go on meanwhile.
    StartMenuReader start_menu;
    commands.add_later("list_start_menu_apps", {},
                       [&start_menu](Args&, Reply reply) { start_menu.list(std::move(reply)); });
    register_shell_facilities(facilities, shell);
    bridge.add_route("shell.", facilities);

    // Hand-overs are taken from here on; they run on this thread.
    if (Status listening = (*instance)->listen([&context](HandOver) { on_second_start(context); }); !listening) {
        options.report_failure(failure_text(listening.error()));
        return 1;
    }

    // 3. The main window and the page in it.
    if (Status window = shell.create_main_window(); !window) {
        options.report_failure(failure_text(window.error()));
        return 1;
    }
    // 4. The page: the runtime starts in processes of its own and answers
    // on this thread's loop, which may take seconds (antivirus, a busy logon,
    // an update) or never happen.
    bool page_failed = false;
    if (options.web_view) {
        WebPageHooks hooks;
        hooks.on_request = [&bridge](std::string_view request, WebPageHooks::Answer answer) {
            bridge.handle(std::string(request), std::move(answer));
        };
        // Files dropped over the page are told to it the way the window's own
        // drop target tells them.
        hooks.on_drop = [&shell](std::vector<std::string> paths) {
            shell.emit_to_page(drag_event_json("drop", paths));
        };
        hooks.on_failure = [&options, &shell, &page_failed](std::string reason) {
            page_failed = true;
            shell.tear_down();
            options.report_failure(failure_text(reason));
            ::PostQuitMessage(1);
        };
        // The user saw the error already and chose not to retry.
        hooks.on_given_up = [&shell, &page_failed] {
            page_failed = true;
            shell.request_exit(1);
        };
        hooks.window_drop_target = shell.window_drop_target();
        hooks.view_bounds = [&shell] { return shell.main_window() ? shell.main_window()->page_area() : RECT{}; };
        Result<std::unique_ptr<WebPage>> page =
            WebPage::start(shell.main_window()->hwnd(), options.page_bundle, std::move(hooks));
        if (!page) {
            shell.tear_down();
            options.report_failure(failure_text(page.error()));
            return 1;
        }
        shell.attach_page(std::move(*page));
    }

    // 5. The set-up step, while the runtime starts: the language, then the
    // tray in it. It waits for nothing of the page, so the tray's Show, Hide
    // and Exit are there even when the page never comes; the page's requests
    // are answered only from the loop, after it.
    if (Status ready = run_setup_step(context); !ready) {
        shell.tear_down();
        options.report_failure(failure_text(ready.error()));
        return 1;
    }

    // Changes that another program makes to the library reach the page;
    // without a watcher the page still never writes over them unseen.
    LibraryWatchWin library_watch;
    if (Result<std::string> folder = shell.app_data_folder(kAppIdentifier)) {
        (void)library_watch.start(*folder, kStateFileName, [&context] { on_library_folder_changed(context); });
    }

    // 6. The event loop, until Quit, exit_app or the window's end.
    const int code = message_loop();
    shell.tear_down();
    return page_failed ? 1 : code;
}

}  // namespace velkaro
