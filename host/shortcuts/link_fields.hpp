#pragma once
// The fields of a shell link as the link API hands them out, and the rules
// that turn them into a ShortcutInfo. Shared by both link readers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/state/records.hpp"

namespace velkaro {

// Sizes of the buffers the fields are read into, in UTF-16 code units with
// the terminating zero. They bound each field.
inline constexpr std::size_t kTargetPathUnits = 32768;
inline constexpr std::size_t kArgumentsUnits = 4096;
inline constexpr std::size_t kWorkingDirectoryUnits = 260;
inline constexpr std::size_t kIconLocationUnits = 260;
inline constexpr std::size_t kDescriptionUnits = 1024;

struct LinkFields {
    std::u16string target_path;
    std::u16string arguments;
    std::u16string working_directory;
    std::u16string icon_location;
    std::int32_t icon_index = 0;
    std::u16string description;
    std::uint32_t show_command = 1;
    std::uint16_t hotkey = 0;
};

// UTF-16 to UTF-8, every unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The text a buffer of buffer_units code units holds after the link API
// filled it: at most buffer_units - 1 units, up to the first zero unit.
std::string field_text(std::u16string_view raw, std::size_t buffer_units);

std::string show_command_text(std::uint32_t show_command);
std::string hotkey_text(std::uint16_t hotkey);

// Everything of a ShortcutInfo except iconDataUrl.
ShortcutInfo shortcut_info_from_fields(std::string_view path, const LinkFields& fields);

}  // namespace velkaro
