#pragma once
// Which files an icon is looked for in: the icon location, then the target.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

struct IconCandidate {
    std::string path;  // environment references already expanded
    std::int32_t index = 0;
    bool operator==(const IconCandidate&) const = default;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Replaces each %NAME% by the variable's value. Unknown names, "%%" and a
// lone '%' stay as written; values are not scanned again.
std::string expand_env_vars(std::string_view text, const EnvLookup& lookup);
std::string expand_env_vars(std::string_view text);  // the process environment

// ASCII letters in lower case; every other byte as it is.
char ascii_lower(char c);
// Equal but for the case of ASCII letters.
bool equal_ascii_folded(std::string_view a, std::string_view b);

// Leading and trailing Unicode white space (White_Space) removed.
std::string_view trim_white_space(std::string_view text);

// Leading and trailing Unicode white space removed, then every leading and
// trailing double quote.
std::string trim_icon_text(std::string_view text);

// An optional sign and decimal digits, nothing else, within 32 bits.
std::optional<std::int32_t> parse_icon_index(std::string_view text);

using FileTest = std::function<bool(const std::string& path)>;

// Whether an icon may be looked for at this path. Never on another machine:
// opening a file on a share logs on to its server with the user's
// credentials, so a shortcut could hand them to whoever it names. Refused:
// the network forms of the text (is_network_path_text) and, behind the
// platform's seam, a path on a network drive; also a shortcut file, whose
// icon the system draws from the location the shortcut names.
bool icon_path_allowed(const std::string& path);

// The candidate a typed or stored icon path stands for: the file itself, or
// "file,index" where no file of the whole name exists. A path of the network
// forms is never handed to is_file.
std::optional<IconCandidate> resolve_icon_source(std::string_view text, std::int32_t index,
                                                 const EnvLookup& lookup, const FileTest& is_file);

// The ordered, de-duplicated candidates for one icon request.
std::vector<IconCandidate> icon_candidates(std::string_view icon_path, std::string_view target_path,
                                           std::int32_t icon_index, const EnvLookup& lookup,
                                           const FileTest& is_file);
// The same with the process environment and the file system, where only
// paths icon_path_allowed takes are looked at.
std::vector<IconCandidate> icon_candidates(std::string_view icon_path, std::string_view target_path,
                                           std::int32_t icon_index);

}  // namespace velkaro
