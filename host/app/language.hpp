#pragma once
#include "host/bridge/command_table.hpp"
#include "host/app/host_context.hpp"

namespace velkaro {

// Chooses the host's language from settings.language of the state file, read
// leniently, or from the system's language. Never fails, changes no file.
void apply_startup_language(const StateStore& store);

// The language a state file's text names, by the lenient start-up rule:
// "system" whenever the text does not name one.
std::string startup_language_choice(std::string_view file_text);

// normalize_language, then the tray menu renewed in the new language.
Result<std::string> set_language(Shell& shell, std::string_view locale);

void register_language_commands(CommandTable& table, HostContext& context);

}  // namespace velkaro
