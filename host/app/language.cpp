#include "host/app/language.hpp"

#include <rapidjson/document.h>

#include "host/bridge/json_out.hpp"
#include "host/system/files.hpp"
#include "host/system/locale.hpp"
#include "host/app/tray.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {

std::string startup_language_choice(std::string_view file_text) {
    if (file_text.substr(0, 3) == "\xEF\xBB\xBF") return "system";  // not a JSON text
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(file_text.data(), file_text.size());
    if (doc.HasParseError() || !doc.IsObject()) return "system";
    auto settings = doc.FindMember("settings");
    if (settings == doc.MemberEnd() || !settings->value.IsObject()) return "system";
    auto language = settings->value.FindMember("language");
    if (language == settings->value.MemberEnd() || !language->value.IsString()) return "system";
    return std::string(language->value.GetString(), language->value.GetStringLength());
}

void apply_startup_language(const StateStore& store) {
    std::string choice = "system";
    if (Result<std::string> path = store.state_file_path()) {
        if (Result<std::string> text = read_whole_file(*path)) choice = startup_language_choice(*text);
    }
    if (choice.empty() || choice == "system") normalize_language(system_locale_name());
    else normalize_language(choice);
}

Result<std::string> set_language(Shell& shell, std::string_view locale) {
    std::string code = normalize_language(locale);
    if (!shell.has_tray(kTrayId)) return code;
    Result<TrayMenu> menu = build_tray_menu(shell);
    if (!menu) return fail(localize_with("err.window_op", menu.error()));
    if (Status replaced = shell.set_tray_menu(kTrayId, std::move(*menu)); !replaced)
        return fail(localize_with("err.window_op", replaced.error()));
    return code;
}

void register_language_commands(CommandTable& table, HostContext& context) {
    table.add("get_system_locale", {}, [](Args&) -> Result<std::string> { return json_string(system_locale_name()); });
    table.add("set_language", {{"locale", ArgType::Text}}, [&context](Args& a) -> Result<std::string> {
        Result<std::string> code = set_language(context.shell, a.text(0));
        if (!code) return fail(code.error());
        return json_string(*code);
    });
}

}  // namespace velkaro
