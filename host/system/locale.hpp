#pragma once
#include <string>

namespace velkaro {

// The user's interface language as a tag such as "en-US"; empty when the
// system names none.
std::string system_locale_name();

}  // namespace velkaro
