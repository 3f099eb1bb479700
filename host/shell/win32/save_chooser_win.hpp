#pragma once
// Where to save a file the page made (an export): the system's Save dialog,
// owned by the main window, with the page's name for the file suggested.
#include <windows.h>

#include <optional>
#include <string>

#include "host/core/result.hpp"

namespace velkaro {

// The chosen path, or none when the user cancelled. Fails with the system's
// reason when the dialog cannot be made or shown.
Result<std::optional<std::wstring>> choose_save_path(HWND owner, const std::wstring& suggested_name);

}  // namespace velkaro
