#include "host/system/locale.hpp"

#include <cstdlib>
#include <string_view>

namespace velkaro {

// POSIX locale names look like de_DE.UTF-8@euro; the tag is the part before
// the code set and modifier, with "-" between language and territory.
std::string system_locale_name() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view name = value;
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") return {};
        std::string tag(name);
        for (char& c : tag)
            if (c == '_') c = '-';
        return tag;
    }
    return {};
}

}  // namespace velkaro
