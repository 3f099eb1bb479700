#pragma once
// File operations the host core needs. Paths are UTF-8 text; errors are the
// OS error text (os_error.hpp), to be wrapped by the caller's message key.
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "host/core/result.hpp"

namespace velkaro {

enum class EntryKind { Missing, File, Directory, Other };

// Missing only when the system says there is nothing; other failures are errors.
Result<EntryKind> entry_kind(const std::string& path);
Status create_directories(const std::string& path);
// The whole content of a regular file of at most limit bytes. Anything else
// (a FIFO, a device, a folder) fails at once without being waited on; a
// larger file fails without being read.
Result<std::string> read_whole_file(const std::string& path,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());
// Writes a temporary file beside path (path + ".tmp-<process id>-<n>"),
// flushes it to disk and renames it over path, so that a crash leaves either
// the old or the new complete file. On any failure the temporary is removed
// and path is untouched; a leftover of the same name is stepped over.
Status replace_file_atomically(const std::string& path, std::string_view bytes);
// Takes the pieces of a file's content in order; answers the write's error.
using ByteSink = std::function<Status(std::string_view)>;
// The same save with the content made while it is written: fill hands its
// pieces to the sink it is given, so a large file needs no whole copy in
// memory. A failure of fill, or of a piece's write, abandons the save as a
// failed write does.
Status replace_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill);
// Gives the file at from the name to, in the same folder; fails, changing
// nothing, when something already has that name.
Status rename_without_replacing(const std::string& from, const std::string& to);
// Removes the temporaries of replace_file_atomically for path that a process
// left behind when it ended during a save. A temporary stays while the
// process named in it runs (and, on POSIX, while it holds the temporary's
// lock): another host may be saving into the same folder. Answers how many
// were removed.
Result<std::size_t> remove_stale_temporaries(const std::string& path);
std::string join_path(const std::string& folder, std::string_view name);

}  // namespace velkaro
