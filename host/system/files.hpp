#pragma once
// File operations the host core needs. Paths are UTF-8 text; errors are the
// OS error text (os_error.hpp), to be wrapped by the caller's message key.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"

namespace velkaro {

enum class EntryKind { Missing, File, Directory, Other };

// Missing only when the system says there is nothing; other failures are errors.
Result<EntryKind> entry_kind(const std::string& path);
// Whether anything has that name, a link to nothing included (entry_kind
// follows links, and calls such a name missing).
Result<bool> name_taken(const std::string& path);
Status create_directories(const std::string& path);
// Whether the system reports the drive a path lies on as a network drive (a
// mapped share); a path without a drive lies on the current folder's. Only
// the name is looked at: nothing on the drive is opened. Where drives don't
// exist (POSIX), never.
bool on_network_drive(const std::string& path);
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
// Asked once the new content is on disk, just before it takes the name, with
// the temporary's path: a failure abandons the save (its error is the
// save's), leaving path untouched. The nearest the system allows to a check
// and a rename in one step.
using BeforeRename = std::function<Status(const std::string& temporary)>;
Status replace_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill,
                               const BeforeRename& before_rename);
// The same save for a name that nothing may have yet: fails, leaving what
// has it alone, when something got the name meanwhile (then name_taken says
// so).
Status create_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill);
// What tells one file from another while both exist. A save puts a new file
// in place, so the same identity at a name later means no save came between.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Of what has the name itself, a link not followed.
Result<FileIdentity> file_identity(const std::string& path);
// What tells one version of a file from another without reading it: a
// replaced file has another identity, one written in place another size or
// time (time in the system's own units).
struct FileStamp {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};
// Of the file the name leads to; nothing when there is none.
Result<std::optional<FileStamp>> file_stamp(const std::string& path);
// Gives the file at from the name to, in the same folder; fails, changing
// nothing, when something already has that name.
Status rename_without_replacing(const std::string& from, const std::string& to);
// Removes the temporaries of replace_file_atomically for path that a process
// left behind when it ended during a save. A temporary stays while its
// writer may still be saving (another host in the same folder): on POSIX
// while it is locked, on Windows while it is open or the process named in it
// runs and started before the temporary was made. Answers how many were
// removed.
Result<std::size_t> remove_stale_temporaries(const std::string& path);
std::string join_path(const std::string& folder, std::string_view name);
// One name in a folder. A link counts as what it leads to when that is a
// regular file; a link to a folder (or a junction) is Other, so that a walk
// through folders never goes round in a circle.
struct FolderItem {
    std::string name;
    EntryKind kind = EntryKind::Other;
};
// The names in a folder, without "." and "..", in the order the system gives
// them; names that are not valid text are left out.
Result<std::vector<FolderItem>> list_folder(const std::string& path);

}  // namespace velkaro
