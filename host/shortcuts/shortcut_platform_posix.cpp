// The Linux host's side of the shortcut services: our own link and icon
// readers, posix_spawn and the desktop's opener, unlink, XDG autostart.
#include "host/shortcuts/shortcut_platform.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include <memory>

#include "host/shortcuts/autostart_entry.hpp"
#include "host/shortcuts/icon_files.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/shortcuts/lnk_reader.hpp"
#include "host/shortcuts/path_rules.hpp"
#include "host/shortcuts/url_shortcut.hpp"
#include "host/system/command_line.hpp"
#include "host/system/environment.hpp"
#include "host/system/files.hpp"
#include "host/system/os_error.hpp"
#include "host/system/process.hpp"
#include "host/system/utf.hpp"
#include "i18n/host/catalog.hpp"

namespace velkaro {
namespace {

// The absolute folders of a ':'-separated list; empty and relative ones are
// left out, as the desktop's own lists are read.
std::vector<std::string> absolute_folders(std::string_view list) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view dir = list.substr(start, end - start);
        start = end + 1;
        if (!dir.empty() && dir[0] == '/') folders.emplace_back(dir);
    }
    return folders;
}

// The desktop's data folders, the user's own first, then the system's
// ($XDG_DATA_HOME or ~/.local/share, then $XDG_DATA_DIRS or its default).
std::vector<std::string> data_folders(bool with_user) {
    std::vector<std::string> folders;
    if (with_user) {
        const std::string home = environment_variable("XDG_DATA_HOME").value_or("");
        if (!home.empty() && home[0] == '/') {
            folders.push_back(home);
        } else if (auto user = environment_variable("HOME"); user && !user->empty() && (*user)[0] == '/') {
            folders.push_back(*user + "/.local/share");
        }
    }
    std::string system = environment_variable("XDG_DATA_DIRS").value_or("");
    if (system.empty()) system = "/usr/local/share:/usr/share";
    for (auto& dir : absolute_folders(system)) folders.push_back(std::move(dir));
    return folders;
}

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Links are small (a few KiB; the format's largest parts are a few strings
// and an ID list): anything bigger than this is not read as one.
constexpr std::size_t kMaxLinkBytes = 16u << 20;
// A link's target may be any file (a film, a disk image), so only files that
// start like an icon source are read at all, an icon or PNG file up to
// kMaxIconFileBytes.
// Of a program or library only the headers and the resource section are
// read. The headers lie in the first few KiB; the system's largest icon
// libraries have resource sections of a few tens of MiB.
constexpr std::size_t kPeHeadBytes = 64u << 10;
constexpr std::size_t kMaxResourceSectionBytes = 64u << 20;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

using ReadResult = std::expected<std::string, std::string>;

// A regular file opened for reading, or the reason there is none. It is
// opened without waiting (a FIFO would wait for a writer, a terminal for
// input) and checked on the descriptor itself; a path that names no regular
// file is not even opened, since opening some devices does something.
std::expected<int, std::string> open_regular(const std::string& path, struct stat& st) {
    if (path.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error_text());
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(last_os_error_text());
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("not a regular file"));
    }
    return fd;
}

// Up to limit bytes of the file from offset on.
ReadResult read_range(int fd, std::uint64_t offset, std::size_t limit) {
    std::string out;
    char buffer[65536];
    while (out.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - out.size());
        const ssize_t n = ::pread(fd, buffer, want, static_cast<off_t>(offset + out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// The whole file when it holds at most limit bytes; else "File too large".
ReadResult read_file(const std::string& path, std::size_t limit) {
    struct stat st {};
    auto opened = open_regular(path, st);
    if (!opened) return std::unexpected(opened.error());
    Fd fd(*opened);
    if (static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(os_error_text(EFBIG));
    auto bytes = read_range(fd.get(), 0, limit + 1);
    if (bytes && bytes->size() > limit) return std::unexpected(os_error_text(EFBIG));
    return bytes;
}

bool is_png_head(std::string_view h) { return h.size() >= 8 && h.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }
bool is_ico_head(std::string_view h) { return h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0; }
bool is_pe_head(std::string_view h) { return h.size() >= 2 && h[0] == 'M' && h[1] == 'Z'; }

// The image for an icon candidate read from the file itself: .ico and PNG
// files whole, programs and libraries by their headers and resource section.
std::expected<BgraImage, std::string> read_icon_file(const std::string& path, std::int32_t index, int want) {
    struct stat st {};
    auto opened = open_regular(path, st);
    if (!opened) return std::unexpected(opened.error());
    Fd fd(*opened);
    auto head = read_range(fd.get(), 0, kPeHeadBytes);
    if (!head) return std::unexpected(head.error());
    if (is_png_head(*head) || is_ico_head(*head)) {
        if (static_cast<std::uint64_t>(st.st_size) > kMaxIconFileBytes) return std::unexpected(os_error_text(EFBIG));
        auto whole = read_range(fd.get(), 0, kMaxIconFileBytes);
        if (!whole) return std::unexpected(whole.error());
        return load_icon_from_bytes(as_bytes(*whole), index, want);
    }
    if (!is_pe_head(*head)) return std::unexpected(std::string("not an icon source"));
    auto range = pe_resource_range(as_bytes(*head));
    if (!range) return std::unexpected(range.error());
    if (range->size > kMaxResourceSectionBytes) return std::unexpected(os_error_text(EFBIG));
    auto section = read_range(fd.get(), range->offset, static_cast<std::size_t>(range->size));
    if (!section) return std::unexpected(section.error());
    return load_pe_icon_from_parts(as_bytes(*head), as_bytes(*section), range->offset, index, want);
}

// Relative paths are made absolute against the host's folder, so that a
// child's own working folder can't change what they name and a name that
// starts with '-' can't pass for an option.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return "./" + path;
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

std::string file_uri(const std::string& absolute_path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute_path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    return uri;
}

std::string parent_of(const std::string& absolute_path) {
    std::string p = absolute_path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return p.substr(0, slash);
}

// An image drawn at the size it is stored at for a request of want pixels.
std::expected<std::string, std::string> stored_icon_data_url(const BgraImage& image, int want) {
    const IconSize draw = icon_draw_size(IconSize{image.width, image.height}, want);
    BgraImage drawn = resample(image, draw.width, draw.height);
    return bgra_to_data_url(draw.width, draw.height, std::move(drawn.pixels));
}

// The shell-icon stand-in: the icon theme's generic icon for the file, its
// smallest image that reaches want, else its largest.
std::expected<std::string, std::string> theme_icon_data_url(const std::string& path, int want) {
    const bool executable = ::access(path.c_str(), X_OK) == 0;
    const char* name = executable ? "application-x-executable" : "text-x-generic";
    static constexpr int kThemeSizes[] = {16, 24, 32, 48, 64, 96, 128, 256};
    std::optional<BgraImage> best;
    for (const std::string& dir : data_folders(false)) {
        for (const char* theme : {"Adwaita", "hicolor"}) {
            for (int size : kThemeSizes) {
                if (best && best->width >= want) break;
                if (best && size <= best->width) continue;
                const std::string file = dir + "/icons/" + theme + "/" + std::to_string(size) + "x" +
                                         std::to_string(size) + "/mimetypes/" + name + ".png";
                auto bytes = read_whole_file(file, kMaxIconFileBytes);
                if (!bytes) continue;
                auto image = decode_png(as_bytes(*bytes));
                if (image && (!best || image->width > best->width)) best = std::move(*image);
            }
        }
    }
    if (!best) return std::unexpected(std::string("shell returned no icon"));
    return stored_icon_data_url(*best, want);
}

}  // namespace

std::expected<LinkFields, std::string> read_shortcut_fields(const std::string& path) {
    auto bytes = read_file(path, kMaxLinkBytes);
    if (!bytes) return std::unexpected(bytes.error());
    return read_lnk(as_bytes(*bytes));
}

std::expected<std::string, std::string> candidate_icon_data_url(const IconCandidate& candidate) {
    if (auto image = read_icon_file(candidate.path, candidate.index, kIconRenderSize)) {
        if (auto url = stored_icon_data_url(*image, kIconRenderSize)) return *url;
    }
    return theme_icon_data_url(candidate.path, kIconRenderSize);
}

namespace {

// GLib's objects, owned: each is released on every path.
struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GKeyFileRelease {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using OwnedAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectRelease>;
using OwnedError = std::unique_ptr<GError, GErrorRelease>;

// A desktop entry is a small text file; anything larger is no entry.
constexpr std::size_t kMaxDesktopEntryBytes = 256u << 10;

// The entry as GIO understands it, read from a regular file of bounded size
// (a pipe named like an entry is never waited on).
std::expected<OwnedAppInfo, std::string> load_desktop_entry(const std::string& path) {
    auto bytes = read_whole_file(path, kMaxDesktopEntryBytes);
    if (!bytes) return std::unexpected(bytes.error());
    std::unique_ptr<GKeyFile, GKeyFileRelease> keys(g_key_file_new());
    GError* raw = nullptr;
    if (!g_key_file_load_from_data(keys.get(), bytes->data(), bytes->size(), G_KEY_FILE_NONE, &raw)) {
        OwnedError error(raw);
        return std::unexpected(std::string(error ? error->message : "not a desktop entry"));
    }
    OwnedAppInfo info(g_desktop_app_info_new_from_keyfile(keys.get()));
    if (!info) return std::unexpected(std::string("not an application entry"));
    return info;
}

// The image file of an entry's icon: a file it names itself, else the
// largest image of that name in the icon theme's own folder or the pixmaps.
std::string desktop_icon_file(GDesktopAppInfo* info) {
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));  // owned by the entry
    if (icon == nullptr) return {};
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
        std::unique_ptr<char, decltype(&g_free)> path(g_file_get_path(file), g_free);
        return path ? std::string(path.get()) : std::string();
    }
    if (!G_IS_THEMED_ICON(icon)) return {};
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    if (names == nullptr || names[0] == nullptr) return {};
    const std::string name = names[0];
    const std::vector<std::string> data_dirs = data_folders(true);
    static constexpr int kSizes[] = {256, 128, 96, 64, 48, 32};
    for (int size : kSizes) {
        for (const std::string& dir : data_dirs) {
            const std::string file = dir + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                     "/apps/" + name + ".png";
            if (auto kind = entry_kind(file); kind && *kind == EntryKind::File) return file;
        }
    }
    for (const std::string& dir : data_dirs) {
        const std::string file = dir + "/pixmaps/" + name + ".png";
        if (auto kind = entry_kind(file); kind && *kind == EntryKind::File) return file;
    }
    return {};
}

// Starts the application of a desktop entry the way the desktop does.
Status launch_desktop_entry(const std::string& path) {
    auto info = load_desktop_entry(path);
    if (!info) return fail(localize("err.launch_failed"));
    GError* raw = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info->get()), nullptr, nullptr, &raw)) {
        OwnedError error(raw);
        return fail(localize("err.launch_failed"));
    }
    return {};
}

}  // namespace

std::expected<ShortcutInfo, std::string> read_desktop_entry(const std::string& path) {
    auto info = load_desktop_entry(path);
    if (!info) return std::unexpected(info.error());
    GAppInfo* app = G_APP_INFO(info->get());
    if (!g_app_info_should_show(app)) return std::unexpected(std::string("hidden from menus"));
    const char* command = g_app_info_get_commandline(app);
    if ((command == nullptr || *command == '\0') && !g_desktop_app_info_get_boolean(info->get(), "DBusActivatable"))
        return std::unexpected(std::string("no program to start"));
    ShortcutInfo reading;
    const char* name = g_app_info_get_name(app);
    reading.name = name != nullptr && *name != '\0' ? name : shortcut_display_name(path);
    reading.originalShortcutPath = path;
    reading.targetPath = path;
    if (const char* comment = g_app_info_get_description(app)) reading.description = comment;
    reading.iconPath = desktop_icon_file(info->get());
    // GLib hands out what the file says; the state file takes only text.
    for (std::string* text : {&reading.name, &reading.description, &reading.iconPath})
        if (utf::repair_utf8(*text) != *text) return std::unexpected(std::string("not valid UTF-8"));
    return reading;
}

Status launch_target(const std::string& target, const std::string& arguments,
                     const std::optional<std::string>& working_directory) {
    if (has_desktop_entry_extension(target)) return launch_desktop_entry(absolute(target));
    ChildSpec child;
    child.program = absolute(target);
    if (working_directory) child.working_directory = absolute(*working_directory);
    struct stat st {};
    const bool program = ::stat(child.program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                         ::access(child.program.c_str(), X_OK) == 0;
    if (program) {
        child.args = split_windows_arguments(arguments);
    } else {
        // Documents and folders go to the desktop's opener, which takes one
        // path and no arguments.
        child.args = {child.program};
        child.program = "xdg-open";
    }
    if (!start_detached(child)) return fail(localize("err.launch_failed"));
    return {};
}

std::vector<std::string> start_menu_folders() {
    // The folders a test or a user names win; the desktop's own application
    // folders otherwise, the user's first, as the desktop's menus read them.
    if (auto named = environment_variable("VELKARO_START_MENU")) return absolute_folders(*named);
    std::vector<std::string> folders = data_folders(true);
    for (std::string& folder : folders) folder += "/applications";
    return folders;
}

std::string system_code_page_to_utf8(std::string_view bytes) { return windows_1252_to_utf8(bytes); }

bool url_scheme_registered(const std::string& scheme) {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (handler == nullptr) return false;
    g_object_unref(handler);
    return true;
}

Status open_url(const std::string& url) {
    // The desktop's opener hands the address to the scheme's default handler.
    if (!start_detached(ChildSpec{"xdg-open", {url}, {}})) return fail(localize("err.launch_failed"));
    return {};
}

Result<bool> launch_target_elevated(const std::string&, const std::string&, const std::optional<std::string>&) {
    // No desktop-independent way to ask for administrator rights; the page
    // does not offer it here (shell.capabilities).
    return fail(localize("err.launch_failed"));
}

Status open_location(const std::string& target) {
    const std::string path = absolute(target);
    const bool have_bus = environment_variable("DBUS_SESSION_BUS_ADDRESS").has_value() ||
                          environment_variable("XDG_RUNTIME_DIR").has_value();
    if (have_bus) {
        // The file manager selects the item itself. The URI is percent-encoded,
        // so it can't break out of the quoted array text gdbus parses.
        ChildSpec call{"gdbus",
                       {"call", "--session", "--timeout", "3", "--dest", "org.freedesktop.FileManager1",
                        "--object-path", "/org/freedesktop/FileManager1", "--method",
                        "org.freedesktop.FileManager1.ShowItems", "['" + file_uri(path) + "']", ""},
                       {}};
        auto done = run_and_wait(call, std::chrono::seconds(5));
        if (done && *done == 0) return {};
    }
    auto started = start_detached(ChildSpec{"xdg-open", {parent_of(path)}, {}});
    if (!started) return fail(localize_with("err.open_folder", os_error_text(started.error())));
    return {};
}

namespace {

// The desktop's autostart folder of this user, or the error's text.
Result<std::string> autostart_folder() {
    std::string config = environment_variable("XDG_CONFIG_HOME").value_or("");
    if (config.empty() || config[0] != '/') {
        const std::string home = environment_variable("HOME").value_or("");
        if (home.empty() || home[0] != '/') return fail(os_error_text(ENOENT));
        config = home + "/.config";
    }
    return join_path(config, "autostart");
}

}  // namespace

Result<bool> launch_at_startup_registered() {
    Result<std::string> folder = autostart_folder();
    if (!folder) return fail(folder.error());
    Result<EntryKind> kind = entry_kind(join_path(*folder, autostart_file_name()));
    if (!kind) return fail(kind.error());
    return *kind == EntryKind::File;
}

Status apply_launch_at_startup(bool enabled) {
    Result<std::string> autostart = autostart_folder();
    if (!autostart) return fail(localize_with("err.startup", autostart.error()));
    const std::string& folder = *autostart;
    const std::string file = join_path(folder, autostart_file_name());
    if (!enabled) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            return fail(localize_with("err.startup", last_os_error_text()));
        return {};
    }
    int code = 0;
    auto exe = running_executable_path(code);
    if (!exe) return fail(localize_with("err.startup", os_error_text(code)));
    if (auto made = create_directories(folder); !made) return fail(localize_with("err.startup", made.error()));
    if (auto written = replace_file_atomically(file, autostart_desktop_entry(*exe)); !written)
        return fail(localize_with("err.startup", written.error()));
    return {};
}

}  // namespace velkaro
