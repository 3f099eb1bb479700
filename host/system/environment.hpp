#pragma once
// The process environment as the shortcut services need it.
#include <optional>
#include <string>
#include <string_view>

namespace velkaro {

// Value of the variable, or nothing when it is unset or its value is not
// valid UTF-8 text. Names are compared the platform's way: without regard to
// case on Windows, exactly on POSIX.
std::optional<std::string> environment_variable(std::string_view name);

// Full path of the running executable (UTF-8), or the OS error code.
std::optional<std::string> running_executable_path(int& error_code);

}  // namespace velkaro
