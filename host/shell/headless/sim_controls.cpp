/*
 * Registers the "sim." commands that let a headless test drive and inspect a SimulatedShell and
 * SimulatedHotKeys: window and monitor state, pointer position, injected failures, recorded calls,
 * the tray, drags, file chooser answers and hot keys. Each handler works directly on the shell's
 * public fields. It returns JSON text written with JsonWriter, or json_null() when there is no
 * result. The list-taking commands check every element before they change anything, so a rejected
 * call leaves the shell as it was. The second-start and library callbacks are captured by value
 * and may be empty.
 */
#include "host/shell/headless/sim_controls.hpp"

#include <rapidjson/document.h>

#include "host/bridge/json_out.hpp"
#include "host/bridge/json_writer.hpp"

namespace velkaro {
namespace {

// The parser's iterative mode, as the bridge uses: a deeply nested value
// costs heap, not the thread's stack.
void parse_json(rapidjson::Document& doc, const std::string& text) {
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
}

Result<rapidjson::Document> parse_object(const std::string& text, const char* what) {
    rapidjson::Document doc;
    parse_json(doc, text);
    // Anything but a JSON object, empty text included, fails as "<what> must be an object".
    if (text.empty() || doc.HasParseError() || !doc.IsObject()) return fail(std::string(what) + " must be an object");
    return doc;
}

std::optional<int> int_member(const rapidjson::Value& v, const char* name) {
    auto m = v.FindMember(name);
    // A missing member and a member of another type both give nullopt; for example "x": 1.5 is not
    // IsInt and is ignored.
    if (m == v.MemberEnd() || !m->value.IsInt()) return std::nullopt;
    return m->value.GetInt();
}

std::optional<bool> bool_member(const rapidjson::Value& v, const char* name) {
    auto m = v.FindMember(name);
    if (m == v.MemberEnd() || !m->value.IsBool()) return std::nullopt;
    return m->value.GetBool();
}

// Any name but "right" or "middle", unknown ones included, maps to Left without an error.
PointerButton button_named(const std::string& name) {
    if (name == "right") return PointerButton::Right;
    if (name == "middle") return PointerButton::Middle;
    return PointerButton::Left;
}

// An unrecognised action likewise falls back to Up.
PointerAction action_named(const std::string& name) {
    if (name == "down") return PointerAction::Down;
    if (name == "double_click") return PointerAction::DoubleClick;
    if (name == "enter") return PointerAction::Enter;
    if (name == "move") return PointerAction::Move;
    if (name == "leave") return PointerAction::Leave;
    return PointerAction::Up;
}

}  // namespace

void register_sim_controls(CommandTable& table, SimulatedShell& shell, std::function<void()> second_start,
                           std::function<void()> library_changed) {
    // Position, size and the flags are reported even while exists is false.
    table.add("sim.window", {}, [&shell](Args&) -> Result<std::string> {
        const SimWindowState& s = shell.window_state;
        return write_json([&](JsonWriter& w) {
            w.StartObject();
            w.Key("exists"); w.Bool(shell.window_exists);
            w.Key("x"); w.Int(s.position.x);
            w.Key("y"); w.Int(s.position.y);
            w.Key("width"); w.Int(s.size.width);
            w.Key("height"); w.Int(s.size.height);
            w.Key("minimized"); w.Bool(s.minimized);
            w.Key("visible"); w.Bool(s.visible);
            w.Key("alwaysOnTop"); w.Bool(s.always_on_top);
            w.Key("focused"); w.Bool(s.focused);
            w.EndObject();
        });
    });
    table.add("sim.set_window", {{"x", ArgType::Json}, {"y", ArgType::Json}, {"width", ArgType::Json},
                                 {"height", ArgType::Json}, {"minimized", ArgType::Json}, {"visible", ArgType::Json},
                                 {"alwaysOnTop", ArgType::Json}, {"focused", ArgType::Json}, {"exists", ArgType::Json}},
              [&shell](Args& a) -> Result<std::string> {
                  // Rebuild one object from the optional members to read them uniformly.
                  static const char* kNames[] = {"x", "y", "width", "height", "minimized",
                                                 "visible", "alwaysOnTop", "focused", "exists"};
                  // For example, giving only x=10 and visible=false builds
                  // {"x":10,"visible":false}; giving nothing builds "{}", which parses as an empty
                  // object.
                  std::string object = "{";
                  // The nine entries of kNames follow the order of the declared arguments, because
                  // a.json(i) is read by position.
                  for (std::size_t i = 0; i < 9; ++i) {
                      if (a.json(i).empty()) continue;
                      if (object.size() > 1) object += ',';
                      object += "\"" + std::string(kNames[i]) + "\":" + a.json(i);
                  }
                  object += "}";
                  // If any member's text is not valid JSON, the rebuilt object fails to parse and
                  // no field changes.
                  Result<rapidjson::Document> doc = parse_object(object, "the window");
                  if (!doc) return fail(doc.error());
                  SimWindowState& s = shell.window_state;
                  // The old position lets window_moved_from compare old and new; it runs even when
                  // nothing moved.
                  const Point before = s.position;
                  if (auto v = int_member(*doc, "x")) s.position.x = *v;
                  if (auto v = int_member(*doc, "y")) s.position.y = *v;
                  if (auto v = int_member(*doc, "width")) s.size.width = *v;
                  if (auto v = int_member(*doc, "height")) s.size.height = *v;
                  if (auto v = bool_member(*doc, "minimized")) s.minimized = *v;
                  if (auto v = bool_member(*doc, "visible")) s.visible = *v;
                  if (auto v = bool_member(*doc, "alwaysOnTop")) s.always_on_top = *v;
                  if (auto v = bool_member(*doc, "focused")) s.focused = *v;
                  // A member of the wrong type is skipped silently; for example "visible":1 leaves
                  // visible unchanged.
                  if (auto v = bool_member(*doc, "exists")) shell.window_exists = *v;
                  shell.window_moved_from(before);
                  return json_null();
              });
    table.add("sim.set_monitors", {{"monitors", ArgType::Json}}, [&shell](Args& a) -> Result<std::string> {
        rapidjson::Document doc;
        parse_json(doc, a.json(0));
        // Empty text fails here as "must be a list", while [] is accepted and clears the monitor
        // list.
        if (doc.HasParseError() || !doc.IsArray()) return fail("monitors must be a list");
        std::vector<Rect> monitors;
        for (const auto& m : doc.GetArray()) {
            if (!m.IsObject()) return fail("a monitor must be an object");
            // All four members must be ints; for example {"x":0,"y":0,"width":1920} is rejected.
            auto x = int_member(m, "x"), y = int_member(m, "y"), w = int_member(m, "width"), h = int_member(m, "height");
            if (!x || !y || !w || !h) return fail("a monitor needs x, y, width and height");
            monitors.push_back(Rect{*x, *y, *w, *h});
        }
        // The list is replaced only after every entry has passed, so one bad entry keeps the old
        // list.
        shell.monitors = std::move(monitors);
        return json_null();
    });
    table.add("sim.set_pointer", {{"x", ArgType::Int32}, {"y", ArgType::Int32}}, [&shell](Args& a) -> Result<std::string> {
        shell.move_pointer(Point{a.int32(0), a.int32(1)});
        return json_null();
    });
    table.add("sim.fail", {{"op", ArgType::Text}, {"error", ArgType::Text}}, [&shell](Args& a) -> Result<std::string> {
        // A second sim.fail for the same op replaces its error text; entries stay until
        // sim.clear_failures.
        shell.failures[a.text(0)] = a.text(1);
        return json_null();
    });
    table.add("sim.clear_failures", {}, [&shell](Args&) -> Result<std::string> {
        shell.failures.clear();
        return json_null();
    });
    table.add("sim.calls", {}, [&shell](Args&) -> Result<std::string> {
        return write_json([&](JsonWriter& w) {
            w.StartArray();
            for (const std::string& c : shell.calls) w.String(c.c_str(), static_cast<unsigned>(c.size()));
            w.EndArray();
        });
    });
    table.add("sim.clear_calls", {}, [&shell](Args&) -> Result<std::string> {
        shell.calls.clear();
        return json_null();
    });
    table.add("sim.tray", {}, [&shell](Args&) -> Result<std::string> {
        return write_json([&](JsonWriter& w) {
            w.StartObject();
            w.Key("exists"); w.Bool(shell.tray.has_value());
            // Without a tray, the object holds only "exists": false.
            if (shell.tray) {
                const TrayConfig& c = shell.tray->config;
                w.Key("id"); w.String(c.id.c_str());
                w.Key("tooltip"); w.String(c.tooltip.c_str());
                w.Key("menuOnLeftClick"); w.Bool(c.menu_on_left_click);
                w.Key("items");
                w.StartArray();
                for (const TrayMenuItem& item : c.menu.items) {
                    w.StartObject();
                    w.Key("id"); w.String(item.id.c_str());
                    w.Key("label"); w.String(item.label.c_str());
                    w.EndObject();
                }
                w.EndArray();
            }
            w.EndObject();
        });
    });
    table.add("sim.tray_item", {{"id", ArgType::Text}}, [&shell](Args& a) -> Result<std::string> {
        // A missing tray and a tray without a menu callback both fail as "no tray icon".
        if (!shell.tray || !shell.tray->config.on_menu_item) return fail("no tray icon");
        shell.tray->config.on_menu_item(a.text(0));
        return json_null();
    });
    table.add("sim.tray_click", {{"button", ArgType::Text}, {"kind", ArgType::Text}},
              [&shell](Args& a) -> Result<std::string> {
                  if (!shell.tray || !shell.tray->config.on_pointer) return fail("no tray icon");
                  // Unknown names go through the fallbacks above; for example ("x","y") becomes a
                  // left-button Up.
                  shell.tray->config.on_pointer(TrayPointerEvent{button_named(a.text(0)), action_named(a.text(1))});
                  return json_null();
              });
    table.add("sim.second_start", {}, [second_start](Args&) -> Result<std::string> {
        // With an empty callback the command succeeds and does nothing.
        if (second_start) second_start();
        return json_null();
    });
    // As the shells' watchers report a change of the state file's folder.
    table.add("sim.library_changed", {}, [library_changed](Args&) -> Result<std::string> {
        if (library_changed) library_changed();
        return json_null();
    });
    table.add("sim.exit_code", {}, [&shell](Args&) -> Result<std::string> {
        if (!shell.exit_code) return json_null();
        // The code is a bare JSON number, or null while no exit has been asked for.
        return std::to_string(*shell.exit_code);
    });
    table.add("sim.drag", {{"kind", ArgType::Text}, {"paths", ArgType::Json}}, [&shell](Args& a) -> Result<std::string> {
        const std::string& kind = a.text(0);
        if (kind != "over" && kind != "leave" && kind != "drop") return fail("kind must be over, leave or drop");
        rapidjson::Document doc;
        // A missing paths argument counts as an empty list, so "leave" can be sent without paths.
        const std::string paths_text = a.json(1).empty() ? "[]" : a.json(1);
        parse_json(doc, paths_text);
        if (doc.HasParseError() || !doc.IsArray()) return fail("paths must be a list");
        // Every element is checked before any is copied, so one non-text path rejects the whole
        // drag and nothing is emitted.
        for (const auto& p : doc.GetArray())
            if (!p.IsString()) return fail("paths must be texts");
        std::vector<std::string> paths;
        for (const auto& p : doc.GetArray()) paths.emplace_back(p.GetString(), p.GetStringLength());
        shell.emit_to_page(drag_event_json(kind, paths));
        return json_null();
    });
    // The next answer of the file chooser: a path, or null for a cancel.
    table.add("sim.file_chooser", {{"answer", ArgType::Json}}, [&shell](Args& a) -> Result<std::string> {
        rapidjson::Document doc;
        const std::string& text = a.json(0);
        doc.Parse(text.c_str(), text.size());
        if (text.empty() || doc.HasParseError() || !(doc.IsString() || doc.IsNull()))
            return fail("answer must be a text or null");
        // Null queues an empty optional for a cancel; each call appends one answer after any
        // already queued.
        if (doc.IsNull()) shell.chooser_answers.emplace_back();
        else shell.chooser_answers.emplace_back(std::string(doc.GetString(), doc.GetStringLength()));
        return json_null();
    });
    table.add("sim.chooser_requests", {}, [&shell](Args&) -> Result<std::string> {
        return write_json([&](JsonWriter& w) {
            w.StartArray();
            // Lists every recorded chooser request with its title, filter name and extensions.
            for (const FileChooserRequest& r : shell.chooser_requests) {
                w.StartObject();
                w.Key("title"); w.String(r.title.c_str(), static_cast<rapidjson::SizeType>(r.title.size()));
                w.Key("filterName"); w.String(r.filter_name.c_str(), static_cast<rapidjson::SizeType>(r.filter_name.size()));
                w.Key("extensions");
                w.StartArray();
                for (const std::string& e : r.extensions) w.String(e.c_str(), static_cast<rapidjson::SizeType>(e.size()));
                w.EndArray();
                w.EndObject();
            }
            w.EndArray();
        });
    });
}

void register_sim_hot_key_controls(CommandTable& table, SimulatedHotKeys& keys) {
    auto parsed = [](const std::string& text) -> Result<HotKey> {
        Result<std::optional<HotKey>> key = parse_hot_key(text);
        // A parse error and a successful parse that yields no key are both rejected with the same
        // message.
        if (!key || !*key) return fail("not a key combination: " + text);
        return **key;
    };
    table.add("sim.press_hot_key", {{"combination", ArgType::Text}}, [&keys, parsed](Args& a) -> Result<std::string> {
        Result<HotKey> key = parsed(a.text(0));
        if (!key) return fail(key.error());
        keys.press(*key);
        return json_null();
    });
    table.add("sim.take_hot_key", {{"combination", ArgType::Text}}, [&keys, parsed](Args& a) -> Result<std::string> {
        Result<HotKey> key = parsed(a.text(0));
        if (!key) return fail(key.error());
        // Appended without checking, so the same combination can appear more than once.
        keys.taken.push_back(*key);
        return json_null();
    });
    table.add("sim.allow_hot_keys", {{"allowed", ArgType::Boolean}}, [&keys](Args& a) -> Result<std::string> {
        keys.allowed = a.boolean(0);
        return json_null();
    });
    table.add("sim.hot_key", {}, [&keys](Args&) -> Result<std::string> {
        // The current key as formatted text, or null when none is held.
        return keys.current ? json_string(format_hot_key(*keys.current)) : json_null();
    });
}

}  // namespace velkaro
