#pragma once
// File operations the host core needs. Paths are UTF-8 text; errors are the
// OS error text (os_error.hpp), to be wrapped by the caller's message key.
#include <string>
#include <string_view>

#include "host/core/result.hpp"

namespace velkaro {

enum class EntryKind { Missing, File, Directory, Other };

// Missing only when the system says there is nothing; other failures are errors.
Result<EntryKind> entry_kind(const std::string& path);
Status create_directories(const std::string& path);
Result<std::string> read_whole_file(const std::string& path);
// Writes a temporary file beside path, flushes it to disk and renames it over
// path, so that a crash leaves either the old or the new complete file. On any
// failure the temporary is removed and path is untouched.
Status replace_file_atomically(const std::string& path, std::string_view bytes);
// Gives the file at from the name to, in the same folder; fails, changing
// nothing, when something already has that name.
Status rename_without_replacing(const std::string& from, const std::string& to);
std::string join_path(const std::string& folder, std::string_view name);

}  // namespace velkaro
