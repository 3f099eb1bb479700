/*
 * Registers the shell.* commands in the command table. The handlers that use the shell capture it
 * by reference, so the shell must outlive the table. Window handlers look up the main window by
 * kMainWindowLabel on every call and fail with "no main window" when it is absent. Each answer is
 * JSON text: an object of integer members built by write_members, null, or a string. An error from
 * the shell passes through fail unchanged.
 */
#include "host/app/shell_facilities.hpp"

#include "host/bridge/json_out.hpp"
#include "host/bridge/json_writer.hpp"
#include "host/window/docking.hpp"

namespace velkaro {
namespace {

// Writes one flat object with the members in the given order; for example {{"x", 3}, {"y", -7}}
// becomes {"x":3,"y":-7}.
void write_members(JsonWriter& w, std::initializer_list<std::pair<const char*, int>> members) {
    w.StartObject();
    for (const auto& [name, value] : members) {
        w.Key(name);
        w.Int(value);
    }
    w.EndObject();
}

}  // namespace

void register_shell_facilities(CommandTable& table, Shell& shell) {
    // Needs no window: the position comes from the shell itself.
    table.add("shell.cursor_position", {}, [&shell](Args&) -> Result<std::string> {
        Result<Point> p = shell.cursor_position();
        if (!p) return fail(p.error());
        return write_json([&](JsonWriter& w) { write_members(w, {{"x", p->x}, {"y", p->y}}); });
    });
    table.add("shell.current_monitor", {}, [&shell](Args&) -> Result<std::string> {
        ShellWindow* window = shell.window(kMainWindowLabel);
        if (!window) return fail("no main window");
        // The monitor the window docks against, so that the page's reveal
        // band lies where the window's strip is.
        Result<std::optional<Rect>> m = window_docking_monitor(shell, *window);
        if (!m) return fail(m.error());
        // When no monitor is found, the answer is null rather than an error, so the page must
        // accept null here.
        if (!*m) return json_null();
        const Rect& r = **m;
        return write_json([&](JsonWriter& w) {
            write_members(w, {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
        });
    });
    table.add("shell.outer_position", {}, [&shell](Args&) -> Result<std::string> {
        ShellWindow* window = shell.window(kMainWindowLabel);
        if (!window) return fail("no main window");
        // The position comes from the window, not from the monitor lookup above.
        Result<Point> p = window->outer_position();
        if (!p) return fail(p.error());
        return write_json([&](JsonWriter& w) { write_members(w, {{"x", p->x}, {"y", p->y}}); });
    });
    table.add("shell.outer_size", {}, [&shell](Args&) -> Result<std::string> {
        ShellWindow* window = shell.window(kMainWindowLabel);
        if (!window) return fail("no main window");
        Result<Size> s = window->outer_size();
        if (!s) return fail(s.error());
        return write_json([&](JsonWriter& w) { write_members(w, {{"width", s->width}, {"height", s->height}}); });
    });
    // What this platform offers the page beyond the common features, so that
    // it shows no control that cannot work here.
    table.add("shell.capabilities", {}, [](Args&) -> Result<std::string> {
#ifdef _WIN32
        // Fixed when the program is built: only the Windows build reports this capability as true.
        constexpr bool run_as_administrator = true;
#else
        constexpr bool run_as_administrator = false;
#endif
        return write_json([&](JsonWriter& w) {
            w.StartObject();
            w.Key("runAsAdministrator");
            w.Bool(run_as_administrator);
            w.EndObject();
        });
    });
    table.add("shell.start_dragging", {}, [&shell](Args&) -> Result<std::string> {
        // Answers null on success and the shell's error otherwise.
        if (Status s = shell.start_dragging(); !s) return fail(s.error());
        return json_null();
    });
    // The page words the chooser's title and filter in its own language.
    table.add("shell.choose_shortcut_file", {{"title", ArgType::Text}, {"filterName", ArgType::Text}},
              [&shell](Args& a) -> Result<std::string> {
                  Result<std::optional<std::string>> chosen =
                      shell.choose_file(FileChooserRequest{a.text(0), a.text(1), {"lnk", "url"}});
                  if (!chosen) return fail(chosen.error());
                  return *chosen ? json_string(**chosen) : json_null();
              });
}

}  // namespace velkaro
