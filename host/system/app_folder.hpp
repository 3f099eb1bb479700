#pragma once
// The per-user folder where an application keeps its data: the roaming
// application data folder on Windows, the XDG data home elsewhere, joined
// with the application identifier. The folder is named, not created.
#include <string_view>
#include <string>

#include "host/core/result.hpp"

namespace velkaro {

// Error: the system's detail text (COM error text on Windows, OS error text
// elsewhere), for the caller to wrap in its message.
Result<std::string> app_data_folder(std::string_view app_identifier);

}  // namespace velkaro
