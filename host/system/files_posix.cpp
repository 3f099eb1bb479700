#include "host/system/files.hpp"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>

#include "host/system/os_error.hpp"
#include "host/system/utf.hpp"

namespace velkaro {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Every call here passes C strings: a path holding a NUL would name another
// file than the one asked for.
bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

class Directory {
public:
    explicit Directory(DIR* dir) : dir_(dir) {}
    ~Directory() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id a temporary's name carries ("<name>.tmp-<pid>-<n>").
std::optional<pid_t> temporary_owner(std::string_view suffix) {
    const auto dash = suffix.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    long value = 0;
    auto [end, ec] = std::from_chars(suffix.data(), suffix.data() + dash, value);
    if (ec != std::errc() || end != suffix.data() + dash || value <= 0) return std::nullopt;
    return static_cast<pid_t>(value);
}

// Between making its temporary and locking it a writer takes microseconds;
// a minute covers a machine paused in between.
constexpr time_t kUnlockedTemporaryGrace = 60;

bool process_running(pid_t pid) {
    if (pid == ::getpid()) return false;  // ours: left by an earlier process of the same id
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string parent_folder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

Result<EntryKind> entry_kind(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
        return fail(last_os_error_text());
    }
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

Result<bool> name_taken(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return fail(last_os_error_text());
}

bool on_network_drive(const std::string&) { return false; }

Status create_directories(const std::string& path) {
    if (path.empty()) return fail(os_error_text(ENOENT));
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || partial == "/") continue;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(partial.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            return fail(os_error_text(ENOTDIR));
        }
        return fail(os_error_text(err));
    }
    return {};
}

Result<std::string> read_whole_file(const std::string& path, std::size_t limit) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    // Opened without waiting (a FIFO would wait for a writer) and checked on
    // the descriptor itself, so the name can't be swapped in between.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return fail(last_os_error_text());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(last_os_error_text());
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string("not a regular file"));
    if (static_cast<std::uint64_t>(st.st_size) > limit) return fail(os_error_text(EFBIG));
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        // One byte beyond the limit tells a file that grew while read.
        const std::size_t room = limit - content.size();
        const std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        ssize_t n = ::read(fd.get(), buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error_text());
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > limit) return fail(os_error_text(EFBIG));  // grew while read
    }
    return content;
}

Status replace_file_atomically(const std::string& path, std::string_view bytes) {
    return replace_file_atomically(path, [bytes](const ByteSink& sink) { return sink(bytes); });
}

namespace {

Status save_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill, bool replace,
                       const BeforeRename& before_rename = {}) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    static std::atomic<unsigned> counter{0};
    const std::string prefix = path + ".tmp-" + std::to_string(::getpid()) + "-";
    std::string temp;
    int created = -1;
    // A leftover of an earlier process with the same id may hold the next
    // name: step over it rather than fail the save.
    for (int attempt = 0; attempt < 64 && created < 0; ++attempt) {
        unsigned n = counter++;
        if (attempt > 0)
            n += static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) & 0xFFFFF;
        temp = prefix + std::to_string(n);
        created = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created < 0 && errno != EEXIST) break;
    }
    FileDescriptor fd(created);
    if (!fd.valid()) return fail(last_os_error_text());
    // Held until the rename: a sibling tidying the folder leaves a locked
    // temporary alone.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);

    auto abandon = [&](int err) {
        ::unlink(temp.c_str());
        fd.reset();
        return fail(os_error_text(err));
    };
    const ByteSink sink = [&](std::string_view piece) -> Status {
        const char* data = piece.data();
        std::size_t left = piece.size();
        while (left > 0) {
            ssize_t n = ::write(fd.get(), data, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(last_os_error_text());
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        return {};
    };
    if (Status filled = fill(sink); !filled) {
        ::unlink(temp.c_str());
        fd.reset();
        return filled;
    }
    if (::fsync(fd.get()) != 0) return abandon(errno);
    if (before_rename) {
        if (Status checked = before_rename(temp); !checked) {
            ::unlink(temp.c_str());
            fd.reset();
            return checked;
        }
    }
    if (!replace) {
        if (Status given = rename_without_replacing(temp, path); !given) {
            ::unlink(temp.c_str());
            return given;
        }
    } else if (::rename(temp.c_str(), path.c_str()) != 0) {
        return abandon(errno);
    }
    // The data reached the disk with fsync; closing after the rename keeps
    // the lock over the whole life of the temporary's name.
    fd.reset();

    // Make the rename itself durable; the data is already safe, so a folder
    // that cannot be synced is not a failure of the save.
    FileDescriptor dir(::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return {};
}

}  // namespace

Status replace_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill) {
    return save_atomically(path, fill, true);
}

Status replace_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill,
                               const BeforeRename& before_rename) {
    return save_atomically(path, fill, true, before_rename);
}

Status create_file_atomically(const std::string& path, const std::function<Status(const ByteSink&)>& fill) {
    return save_atomically(path, fill, false);
}

Result<std::optional<FileStamp>> file_stamp(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<FileStamp>{};
        return fail(last_os_error_text());
    }
    return FileStamp{FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                     static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Result<FileIdentity> file_identity(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(last_os_error_text());
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Result<std::size_t> remove_stale_temporaries(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    const std::string folder = parent_folder(path);
    const std::string prefix = base_name(path) + ".tmp-";
    Directory dir(::opendir(folder.c_str()));
    if (dir.get() == nullptr) return fail(last_os_error_text());
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix) continue;
        const auto owner = temporary_owner(name.substr(prefix.size()));
        if (!owner) continue;
        const std::string file = join_path(folder, name);
        FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        if (!fd.valid()) continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
        // The writer's lock decides: a process of the named id may be
        // another program that got the id later, and would keep a dead
        // writer's temporary for good. Only a temporary made a moment ago,
        // which its writer may not have locked yet, waits for its process.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a writer still holds it
        if (process_running(*owner) && ::time(nullptr) - held.st_mtime < kUnlockedTemporaryGrace) continue;
        // Still the file that was checked, not one renamed into the name since.
        if (::lstat(file.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) continue;
        if (::unlink(file.c_str()) == 0) ++removed;
    }
    return removed;
}

Result<std::vector<FolderItem>> list_folder(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    Directory dir(::opendir(path.c_str()));
    if (dir.get() == nullptr) return fail(last_os_error_text());
    std::vector<FolderItem> items;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || utf::repair_utf8(name) != name) continue;
        const std::string full = join_path(path, name);
        struct stat own {};
        if (::lstat(full.c_str(), &own) != 0) continue;
        FolderItem item{std::string(name), EntryKind::Other};
        if (S_ISDIR(own.st_mode)) {
            item.kind = EntryKind::Directory;
        } else if (S_ISREG(own.st_mode)) {
            item.kind = EntryKind::File;
        } else if (S_ISLNK(own.st_mode)) {
            struct stat led {};
            if (::stat(full.c_str(), &led) == 0 && S_ISREG(led.st_mode)) item.kind = EntryKind::File;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::string join_path(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out = folder;
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

Status rename_without_replacing(const std::string& from, const std::string& to) {
    // A second name first, which the system refuses when to exists; then the
    // first name goes. Where the file system has no hard links, a check then
    // a rename is the nearest there is.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) {
            const int err = errno;
            ::unlink(to.c_str());
            return fail(os_error_text(err));
        }
        return {};
    }
    const int err = errno;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK) return fail(os_error_text(err));
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return fail(os_error_text(EEXIST));
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
    return {};
}

}  // namespace velkaro
