#include "host/shortcuts/link_fields.hpp"

#include "host/shortcuts/path_rules.hpp"
#include "host/system/utf.hpp"

namespace velkaro {

std::string utf16_to_utf8(std::u16string_view text) { return utf::to_utf8(text); }

std::u16string utf8_to_utf16(std::string_view text) { return *utf::to_utf16<char16_t>(text, false); }

std::string field_text(std::u16string_view raw, std::size_t buffer_units) {
    if (buffer_units == 0) return {};
    std::u16string_view text = raw.substr(0, std::min(raw.size(), buffer_units - 1));
    const std::size_t zero = text.find(u'\0');
    if (zero != std::u16string_view::npos) text = text.substr(0, zero);
    return utf16_to_utf8(text);
}

std::string show_command_text(std::uint32_t show_command) {
    if (show_command == 3) return "maximized";
    if (show_command == 7) return "minimized";
    return "normal";
}

std::string hotkey_text(std::uint16_t hotkey) {
    return hotkey == 0 ? std::string() : std::to_string(hotkey);
}

ShortcutInfo shortcut_info_from_fields(std::string_view path, const LinkFields& f) {
    ShortcutInfo info;
    info.name = shortcut_display_name(path);
    info.originalShortcutPath = std::string(path);
    info.targetPath = field_text(f.target_path, kTargetPathUnits);
    info.arguments = field_text(f.arguments, kArgumentsUnits);
    info.workingDirectory = field_text(f.working_directory, kWorkingDirectoryUnits);
    const std::string icon = field_text(f.icon_location, kIconLocationUnits);
    info.iconPath = icon.empty() ? info.targetPath : icon;
    info.iconIndex = f.icon_index;
    info.description = field_text(f.description, kDescriptionUnits);
    info.hotkey = hotkey_text(f.hotkey);
    info.showCommand = show_command_text(f.show_command);
    return info;
}

}  // namespace velkaro
