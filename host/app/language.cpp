/*
 * Chooses the language the host starts in and lets the page query and change it.
 * startup_language_choice streams the state file's text through LanguageFinder, a SAX handler that
 * keeps only settings.language. Every malformed case falls back to "system": a leading byte-order
 * mark, a parse error, bytes left after a NUL, a root that is not an object, or a missing
 * language. apply_startup_language reads the store's file and normalizes either that choice or the
 * system locale. set_language normalizes the locale and, only where the tray exists, builds a new
 * menu and puts it in place.
 */
#include "host/app/language.hpp"

#include <cstdint>
#include <optional>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "host/bridge/json_out.hpp"
#include "host/system/files.hpp"
#include "host/system/locale.hpp"
#include "host/app/tray.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {

namespace {

// Looks at one member only, settings.language, and keeps no other value:
// the icons, most of the file, pass through without being stored.
class LanguageFinder {
public:
    // Filled only from the first settings.language, and only when that value is a string.
    std::optional<std::string> language;

    bool Null() { return value(); }
    bool Bool(bool) { return value(); }
    bool Int(int) { return value(); }
    bool Uint(unsigned) { return value(); }
    bool Int64(std::int64_t) { return value(); }
    bool Uint64(std::uint64_t) { return value(); }
    bool Double(double) { return value(); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return value(); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (at_language() && !decided_) language.emplace(text, length);
        return value();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        // Keys below the second level are dropped, so key_ holds only a root member name or a
        // member name one object down.
        key_.assign(depth_ <= 2 ? std::string_view(text, length) : std::string_view());
        return true;
    }
    bool StartObject() {
        // An object given as the language is the first value and settles the choice, which leaves
        // language empty.
        if (at_language()) decided_ = true;
        // The first "settings" of the document, when it is an object.
        if (depth_ == 1 && key_ == "settings" && !settings_seen_) in_settings_ = settings_seen_ = true;
        ++depth_;
        // Cleared so that the parent's key is not matched against the new object's first value.
        key_.clear();
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() {
        if (depth_ == 0) root_is_object_ = false;
        if (at_language()) decided_ = true;
        if (depth_ == 1 && key_ == "settings") settings_seen_ = true;
        ++depth_;
        return true;
    }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool root_is_object() const { return root_is_object_; }

private:
    // True only for a value directly inside the first settings object, under the key language.
    bool at_language() const { return in_settings_ && depth_ == 2 && key_ == "language"; }
    bool value() {
        if (depth_ == 0) root_is_object_ = false;
        if (depth_ == 1 && key_ == "settings") settings_seen_ = true;  // not an object: no language
        // {"language":"fr","language":"de"} yields "fr". {"language":1,"language":"de"} yields
        // nothing: the number comes first and settles the choice.
        if (at_language()) decided_ = true;  // the first one counts, whatever it is
        return true;
    }
    bool close() {
        // Back at depth 1, the settings object or any other root member has closed.
        if (--depth_ == 1) in_settings_ = false;
        return true;
    }

    std::size_t depth_ = 0;
    std::string key_;
    bool in_settings_ = false;
    bool settings_seen_ = false;
    bool decided_ = false;
    bool root_is_object_ = true;
};

}  // namespace

std::string startup_language_choice(std::string_view file_text) {
    // Text that starts with the UTF-8 byte-order mark is refused outright.
    if (file_text.substr(0, 3) == "\xEF\xBB\xBF") return "system";  // not a JSON text
    LanguageFinder finder;
    rapidjson::MemoryStream bytes(file_text.data(), file_text.size());
    rapidjson::Reader reader;
    // The whole text must be one JSON document, as for any reader.
    if (!reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(bytes, finder))
        return "system";
    // A NUL ends the parse as the end of the text would.
    if (bytes.Tell() != file_text.size() || !finder.root_is_object() || !finder.language) return "system";
    return *finder.language;
}

void apply_startup_language(const StateStore& store) {
    std::string choice = "system";
    if (Result<std::string> path = store.state_file_path()) {
        if (Result<std::string> text = store.read_text(*path)) choice = startup_language_choice(*text);
    }
    // Both an empty choice and "system" fall back to the platform's locale name.
    if (choice.empty() || choice == "system") normalize_language(system_locale_name());
    else normalize_language(choice);
}

Result<std::string> set_language(Shell& shell, std::string_view locale) {
    std::string code = normalize_language(locale);
    // Without a tray there is no menu to replace, and the normalized code is the answer.
    if (!shell.has_tray(kTrayId)) return code;
    Result<TrayMenu> menu = build_tray_menu(shell);
    // Building the menu and replacing it can each fail, and both failures are wrapped in the
    // err.window_op message.
    if (!menu) return fail(localize_with("err.window_op", menu.error()));
    if (Status replaced = shell.set_tray_menu(kTrayId, std::move(*menu)); !replaced)
        return fail(localize_with("err.window_op", replaced.error()));
    return code;
}

void register_language_commands(CommandTable& table, HostContext& context) {
    // Answers the platform locale name as a JSON string, not normalized.
    table.add("get_system_locale", {}, [](Args&) -> Result<std::string> { return json_string(system_locale_name()); });
    table.add("set_language", {{"locale", ArgType::Text}}, [&context](Args& a) -> Result<std::string> {
        Result<std::string> code = set_language(context.shell, a.text(0));
        if (!code) return fail(code.error());
        return json_string(*code);
    });
}

}  // namespace velkaro
