// The Linux host's side of the shortcut services: our own link and icon
// readers, posix_spawn and the desktop's opener, unlink, XDG autostart.
#include "host/shortcuts/shortcut_platform.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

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

// Icon themes draw most application icons as SVG (some only so); pixmaps
// may still be XPM. Both are text that starts as such a file does.
bool is_svg_head(std::string_view h) {
    const std::size_t start = h.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    const std::string_view text = h.substr(start);
    return (text.starts_with("<?xml") || text.starts_with("<svg") || text.starts_with("<!--") ||
            text.starts_with("<!DOCTYPE")) &&
           h.find("<svg") != std::string_view::npos;
}
bool is_xpm_head(std::string_view h) { return h.starts_with("/* XPM */"); }

// An SVG drawn at want pixels (keeping its shape), or an XPM at its own
// size, through the image loaders of GDK (librsvg's for SVG). The loader is
// named rather than guessed: the guess from content alone takes an SVG that
// starts with an XML declaration for plain XML.
void fit_to_want(GdkPixbufLoader* loader, int width, int height, gpointer want_pointer) {
    const int want = *static_cast<const int*>(want_pointer);
    const int side = std::max(width, height);
    if (side <= 0) return;
    gdk_pixbuf_loader_set_size(loader, std::max(1, width * want / side), std::max(1, height * want / side));
}

std::expected<BgraImage, std::string> load_with_pixbuf(const std::string& bytes, bool scalable, int want) {
    GError* raw = nullptr;
    std::unique_ptr<GdkPixbufLoader, void (*)(gpointer)> loader(
        gdk_pixbuf_loader_new_with_type(scalable ? "svg" : "xpm", &raw), g_object_unref);
    auto failure = [&raw]() {
        std::string reason = raw != nullptr ? raw->message : "image not readable";
        if (raw != nullptr) g_error_free(raw);
        raw = nullptr;
        return std::unexpected(std::move(reason));
    };
    if (!loader) return failure();
    if (scalable) g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(fit_to_want), &want);
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                                 bytes.size(), &raw);
    // Closed on every path: a loader left open complains when it goes.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr);
    if (!written || !closed) return failure();
    GdkPixbuf* made = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (made == nullptr) return failure();
    g_object_ref(made);
    std::unique_ptr<GdkPixbuf, void (*)(gpointer)> pixbuf(made, g_object_unref);
    const int width = gdk_pixbuf_get_width(made), height = gdk_pixbuf_get_height(made);
    const int channels = gdk_pixbuf_get_n_channels(made), stride = gdk_pixbuf_get_rowstride(made);
    if (gdk_pixbuf_get_bits_per_sample(made) != 8 || (channels != 3 && channels != 4) || width <= 0 || height <= 0 ||
        width > 4096 || height > 4096)
        return std::unexpected(std::string("image not readable"));
    const guint8* rows = gdk_pixbuf_read_pixels(made);
    BgraImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), true};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guint8* in = rows + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
            std::uint8_t* out = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = channels == 4 ? in[3] : 255;
        }
    return image;
}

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
    if (is_svg_head(*head) || is_xpm_head(*head)) {
        if (static_cast<std::uint64_t>(st.st_size) > kMaxIconFileBytes) return std::unexpected(os_error_text(EFBIG));
        auto whole = read_range(fd.get(), 0, kMaxIconFileBytes);
        if (!whole) return std::unexpected(whole.error());
        return load_with_pixbuf(*whole, is_svg_head(*head), want);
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
struct GFreeRelease {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GStrvRelease {
    void operator()(gchar** list) const { g_strfreev(list); }
};
struct GListOfObjectsRelease {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using OwnedAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectRelease>;
using OwnedError = std::unique_ptr<GError, GErrorRelease>;
using OwnedKeyFile = std::unique_ptr<GKeyFile, GKeyFileRelease>;
using OwnedText = std::unique_ptr<gchar, GFreeRelease>;
using OwnedTextList = std::unique_ptr<gchar*, GStrvRelease>;

// A desktop entry is a small text file; anything larger is no entry.
constexpr std::size_t kMaxDesktopEntryBytes = 256u << 10;
constexpr const char* kEntryGroup = G_KEY_FILE_DESKTOP_GROUP;

// The folder a descriptor is open on, as the kernel names it (symbolic links
// and ".." resolved), or nothing.
std::optional<std::string> folder_of_descriptor(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

std::optional<std::string> real_folder(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

bool lies_in(const std::string& folder, const std::string& root) {
    if (root == "/") return true;
    return folder == root || (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                              folder[root.size()] == '/');
}

// The application folders of the menu, as the desktop takes entries from
// them (those a test or a user names for the menu included), resolved.
std::vector<std::string> menu_entry_roots() {
    std::vector<std::string> roots;
    std::vector<std::string> folders = data_folders(true);
    for (std::string& folder : folders) folder += "/applications";
    if (auto named = environment_variable("VELKARO_START_MENU"))
        for (std::string& folder : absolute_folders(*named)) folders.push_back(std::move(folder));
    for (const std::string& folder : folders)
        if (auto real = real_folder(folder)) roots.push_back(std::move(*real));
    return roots;
}

struct DesktopEntryFile {
    OwnedKeyFile keys;
    std::string path;   // absolute, as named
    bool in_menu = false;
};

// The refusal of an entry the desktop would not run, with the way to trust it.
std::string untrusted_entry_text(const std::string& path) {
    return localize_with("err.desktop_untrusted", utf::excerpt(path.substr(path.find_last_of('/') + 1), 60));
}

// Reads a desktop entry the desktop would trust: one whose name lies in an
// application folder of the menu (or below it), or elsewhere a regular file
// of the user's own marked executable, the rule file managers apply to
// launchers. The folder is judged through a descriptor held on it and the
// file through the descriptor it is read from, so neither can be swapped
// between the check and the reading. A symbolic link elsewhere that points
// into a menu folder is judged where it lies: the place the record keeps is
// the link, which may point anywhere tomorrow.
std::expected<DesktopEntryFile, std::string> open_desktop_entry(const std::string& given) {
    const std::string path = absolute(given);
    const auto slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(localize_with("err.read_shortcut", os_error_text(EISDIR)));
    Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(localize_with("err.read_shortcut", last_os_error_text()));
    struct stat st {};
    // Only a regular file is opened at all: opening some devices does something.
    if (::fstatat(dir.get(), name.c_str(), &st, 0) != 0)
        return std::unexpected(localize_with("err.read_shortcut", last_os_error_text()));
    if (!S_ISREG(st.st_mode)) return std::unexpected(localize_with("err.read_shortcut", "not a regular file"));
    Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return std::unexpected(localize_with("err.read_shortcut", last_os_error_text()));
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(localize_with("err.read_shortcut", "not a regular file"));

    const std::optional<std::string> real = folder_of_descriptor(dir.get()).or_else([&] { return real_folder(folder); });
    bool in_menu = false;
    if (real)
        for (const std::string& root : menu_entry_roots()) in_menu = in_menu || lies_in(*real, root);
    const bool own_launcher = st.st_uid == ::geteuid() && (st.st_mode & S_IXUSR) != 0;
    if (!in_menu && !own_launcher) return std::unexpected(untrusted_entry_text(path));

    if (static_cast<std::uint64_t>(st.st_size) > kMaxDesktopEntryBytes)
        return std::unexpected(localize_with("err.read_shortcut", os_error_text(EFBIG)));
    auto bytes = read_range(fd.get(), 0, kMaxDesktopEntryBytes + 1);
    if (!bytes) return std::unexpected(localize_with("err.read_shortcut", bytes.error()));
    if (bytes->size() > kMaxDesktopEntryBytes)
        return std::unexpected(localize_with("err.read_shortcut", os_error_text(EFBIG)));
    OwnedKeyFile keys(g_key_file_new());
    GError* raw = nullptr;
    if (!g_key_file_load_from_data(keys.get(), bytes->data(), bytes->size(), G_KEY_FILE_NONE, &raw)) {
        OwnedError error(raw);
        return std::unexpected(localize_with("err.read_shortcut", error ? error->message : "not a desktop entry"));
    }
    return DesktopEntryFile{std::move(keys), path, in_menu};
}

// The entry as GIO understands it. GIO refuses one whose TryExec or Exec
// program is not to be found, as the desktop hides such entries.
std::expected<OwnedAppInfo, std::string> app_info_of(GKeyFile* keys) {
    OwnedAppInfo info(g_desktop_app_info_new_from_keyfile(keys));
    if (!info) return std::unexpected(localize_with("err.read_shortcut", "not an application entry"));
    return info;
}

bool key_true(GKeyFile* keys, const char* key) { return g_key_file_get_boolean(keys, kEntryGroup, key, nullptr); }

// Whether OnlyShowIn and NotShowIn let the entry show on the current desktop
// ($XDG_CURRENT_DESKTOP, a ':'-separated list): the first desktop of the
// list that either names decides; with none named, only an entry without
// OnlyShowIn shows. Read on every call (GIO keeps its first reading).
bool shown_on_current_desktop(GKeyFile* keys) {
    OwnedTextList only(g_key_file_get_string_list(keys, kEntryGroup, "OnlyShowIn", nullptr, nullptr));
    OwnedTextList never(g_key_file_get_string_list(keys, kEntryGroup, "NotShowIn", nullptr, nullptr));
    auto names = [](gchar** list, std::string_view desktop) {
        for (gchar** item = list; item != nullptr && *item != nullptr; ++item)
            if (desktop == *item) return true;
        return false;
    };
    const std::string current = environment_variable("XDG_CURRENT_DESKTOP").value_or("");
    std::size_t start = 0;
    while (start < current.size()) {
        std::size_t end = current.find(':', start);
        if (end == std::string::npos) end = current.size();
        const std::string_view desktop(current.data() + start, end - start);
        start = end + 1;
        if (desktop.empty()) continue;
        if (names(only.get(), desktop)) return true;
        if (names(never.get(), desktop)) return false;
    }
    return only == nullptr;
}

// The folders icon themes lie in, in the desktop's order.
std::vector<std::string> icon_theme_bases() {
    std::vector<std::string> bases;
    if (auto home = environment_variable("HOME"); home && !home->empty() && (*home)[0] == '/') bases.push_back(*home + "/.icons");
    for (const std::string& dir : data_folders(true)) bases.push_back(dir + "/icons");
    return bases;
}

// One folder of a theme that holds icons, with the pixels its images have
// (Size x Scale) and whether the theme draws them at any size up to max.
struct ThemeFolder {
    std::string path;
    int size = 0;
    bool scalable = false;
    int max = 0;
};

int key_int(GKeyFile* keys, const char* group, const char* key, int fallback) {
    GError* raw = nullptr;
    const int value = g_key_file_get_integer(keys, group, key, &raw);
    if (raw != nullptr) {
        g_error_free(raw);
        return fallback;
    }
    return value;
}

// A theme's folders from its index.theme, and the themes it inherits from.
// A theme without an index (one a user put together by hand) is taken by
// its folders' names: NxN (or NxN@S) and "scalable", each with its
// context folders.
struct ThemeIndex {
    std::vector<ThemeFolder> folders;
    std::vector<std::string> parents;
};

ThemeIndex read_theme_index(const std::string& root) {
    ThemeIndex theme;
    std::vector<ThemeFolder>& out = theme.folders;
    std::vector<std::string>& parents = theme.parents;
    auto index = read_whole_file(root + "/index.theme", kMaxDesktopEntryBytes);
    OwnedKeyFile keys(g_key_file_new());
    g_key_file_set_list_separator(keys.get(), ',');  // a theme's lists are separated by commas
    if (index && g_key_file_load_from_data(keys.get(), index->data(), index->size(), G_KEY_FILE_NONE, nullptr)) {
        OwnedTextList inherits(g_key_file_get_string_list(keys.get(), "Icon Theme", "Inherits", nullptr, nullptr));
        for (gchar** p = inherits.get(); p != nullptr && *p != nullptr; ++p) parents.emplace_back(*p);
        for (const char* list_key : {"Directories", "ScaledDirectories"}) {
            OwnedTextList dirs(g_key_file_get_string_list(keys.get(), "Icon Theme", list_key, nullptr, nullptr));
            for (gchar** d = dirs.get(); d != nullptr && *d != nullptr; ++d) {
                const int scale = std::max(1, key_int(keys.get(), *d, "Scale", 1));
                const int size = key_int(keys.get(), *d, "Size", 0) * scale;
                if (size <= 0) continue;
                OwnedText type(g_key_file_get_string(keys.get(), *d, "Type", nullptr));
                const bool scalable = type && std::string_view(type.get()) == "Scalable";
                const int max = key_int(keys.get(), *d, "MaxSize", size / scale) * scale;
                out.push_back({root + "/" + *d, size, scalable, max});
            }
        }
        return theme;
    }
    auto sizes = list_folder(root);
    if (!sizes) return theme;
    for (const FolderItem& item : *sizes) {
        if (item.kind != EntryKind::Directory) continue;
        int size = 0, side = 0, scale = 1;
        char tail = 0;
        const bool scalable = item.name == "scalable";
        if (!scalable) {
            const int fields = std::sscanf(item.name.c_str(), "%dx%d@%d%c", &size, &side, &scale, &tail);
            if (fields < 2 || fields > 3 || size != side || size <= 0 || size > 4096 || scale < 1 || scale > 8) continue;
            size *= scale;
        }
        auto contexts = list_folder(root + "/" + item.name);
        if (!contexts) continue;
        for (const FolderItem& context : *contexts)
            if (context.kind == EntryKind::Directory)
                out.push_back({root + "/" + item.name + "/" + context.name, scalable ? 0 : size, scalable, 1 << 16});
    }
    return theme;
}

// Reading a theme's index costs more than the rest of an entry (hicolor's
// lists some 650 folders), and a menu's entries share few themes: a
// reading is kept while the index (for a theme without one, its folder)
// stays the same file of the same size and time.
ThemeIndex theme_index(const std::string& root) {
    struct stat st {};
    if (::stat((root + "/index.theme").c_str(), &st) != 0 && ::stat(root.c_str(), &st) != 0) return {};
    const std::string stamp = std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
                              std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    static std::mutex lock;
    static std::map<std::string, std::pair<std::string, ThemeIndex>> kept;
    {
        std::lock_guard<std::mutex> held(lock);
        if (auto found = kept.find(root); found != kept.end() && found->second.first == stamp) return found->second.second;
    }
    ThemeIndex theme = read_theme_index(root);
    std::lock_guard<std::mutex> held(lock);
    if (kept.size() >= 64) kept.clear();  // a handful of themes in use; never a growing store
    kept[root] = {stamp, theme};
    return theme;
}

// The desktop's icon theme: the one the GNOME settings name, when the
// settings of that desktop are installed at all (asking for an unknown
// schema would end the program).
std::string current_icon_theme() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not owned
    if (source == nullptr) return {};
    std::unique_ptr<GSettingsSchema, decltype(&g_settings_schema_unref)> schema(
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE), g_settings_schema_unref);
    if (!schema || !g_settings_schema_has_key(schema.get(), "icon-theme")) return {};
    // One settings object for the process: making one costs more than reading the menu's entry.
    static const std::unique_ptr<GSettings, GObjectRelease> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    OwnedText name(g_settings_get_string(settings.get(), "icon-theme"));
    return name ? std::string(name.get()) : std::string();
}

// The image file of a named icon for a stored size of want pixels: in the
// first theme of the current one, those it inherits and hicolor that has
// the icon at all, the smallest image at or above want, else one the theme
// draws at any size (SVG, rendered at want), else the largest; then the
// pixmaps.
std::string theme_icon_file(const std::string& name, int want) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    const std::vector<std::string> bases = icon_theme_bases();
    std::vector<std::string> themes;
    if (std::string current = current_icon_theme(); !current.empty() && current != "hicolor") themes.push_back(current);
    constexpr std::size_t kMaxThemes = 8;  // inheritance is a list a theme writes: it may loop
    for (std::size_t t = 0; t <= themes.size(); ++t) {
        const std::string theme = t < themes.size() ? themes[t] : std::string("hicolor");
        std::vector<ThemeFolder> folders;
        std::vector<std::string> parents;
        for (const std::string& base : bases) {
            const std::string root = base + "/" + theme;
            if (auto kind = entry_kind(root); kind && *kind == EntryKind::Directory) {
                ThemeIndex theme = theme_index(root);
                std::move(theme.folders.begin(), theme.folders.end(), std::back_inserter(folders));
                std::move(theme.parents.begin(), theme.parents.end(), std::back_inserter(parents));
            }
        }
        if (t < themes.size())
            for (std::string& parent : parents)
                if (parent != "hicolor" && themes.size() < kMaxThemes &&
                    std::find(themes.begin(), themes.end(), parent) == themes.end())
                    themes.push_back(std::move(parent));
        // Fixed sizes at or above want, smallest first; then what is drawn
        // at any size up to want or more; then the rest, largest first.
        auto rank = [want](const ThemeFolder& f) {
            if (!f.scalable && f.size >= want) return std::pair(0, f.size);
            if (f.scalable && f.max >= want) return std::pair(1, f.size);
            return std::pair(2, -f.size);
        };
        std::stable_sort(folders.begin(), folders.end(),
                         [&](const ThemeFolder& a, const ThemeFolder& b) { return rank(a) < rank(b); });
        for (const ThemeFolder& folder : folders)
            for (const char* extension : {".png", ".svg"}) {
                const std::string file = folder.path + "/" + name + extension;
                if (auto kind = entry_kind(file); kind && *kind == EntryKind::File) return file;
            }
    }
    for (const std::string& dir : data_folders(true))
        for (const char* extension : {".png", ".svg", ".xpm"}) {
            const std::string file = dir + "/pixmaps/" + name + extension;
            if (auto kind = entry_kind(file); kind && *kind == EntryKind::File) return file;
        }
    return {};
}

// The image file of an entry's icon: a file it names itself, else the
// theme's image of that name.
std::string desktop_icon_file(GDesktopAppInfo* info) {
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));  // owned by the entry
    if (icon == nullptr) return {};
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
        OwnedText path(g_file_get_path(file));
        return path ? std::string(path.get()) : std::string();
    }
    if (!G_IS_THEMED_ICON(icon)) return {};
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    if (names == nullptr || names[0] == nullptr) return {};
    return theme_icon_file(names[0], kIconRenderSize);
}

// The user's arguments of a stored entry as the files or addresses the
// entry's own field codes take (%f, %u and the like; GIO adds them as %f
// when the command names none, and starts one process for each where the
// entry takes one at a time), relative ones against the working folder.
std::unique_ptr<GList, GListOfObjectsRelease> argument_files(const std::string& arguments, const std::string& folder) {
    GList* files = nullptr;
    for (const std::string& argument : split_windows_arguments(arguments))
        if (!argument.empty())
            files = g_list_prepend(files, g_file_new_for_commandline_arg_and_cwd(argument.c_str(), folder.c_str()));
    return std::unique_ptr<GList, GListOfObjectsRelease>(g_list_reverse(files));
}

// Starts the application of a desktop entry the way the desktop does. One
// that is started over D-Bus (DBusActivatable) and lies in a menu folder is
// given to GIO by its file name, from which GIO takes the D-Bus name and
// asks the bus to start it; GIO does not, for an entry handed to it as
// read. Elsewhere, or with a working folder of the user's, which only a
// started command can have, the entry's command runs (in that folder).
Status launch_desktop_entry(const std::string& path, const std::string& arguments,
                            const std::optional<std::string>& working_directory) {
    auto entry = open_desktop_entry(path);
    if (!entry) return fail(entry.error());
    GKeyFile* keys = entry->keys.get();
    OwnedAppInfo info;
    if (entry->in_menu && !working_directory && key_true(keys, "DBusActivatable"))
        info.reset(g_desktop_app_info_new_from_filename(entry->path.c_str()));
    if (!info) {
        if (working_directory) g_key_file_set_string(keys, kEntryGroup, "Path", absolute(*working_directory).c_str());
        auto made = app_info_of(keys);
        if (!made) return fail(localize("err.launch_failed"));
        info = std::move(*made);
    }
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) cwd = "/";
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    auto files = argument_files(arguments, working_directory ? absolute(*working_directory) : cwd);
    GError* raw = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info.get()), files.get(), nullptr, &raw)) {
        OwnedError error(raw);
        return fail(localize("err.launch_failed"));
    }
    return {};
}

}  // namespace

std::expected<ShortcutInfo, std::string> read_desktop_entry(const std::string& path) {
    auto entry = open_desktop_entry(path);
    if (!entry) return std::unexpected(entry.error());
    GKeyFile* keys = entry->keys.get();
    // The desktop treats a Hidden entry as deleted, and leaves out of its
    // menus what NoDisplay, OnlyShowIn and NotShowIn keep away.
    if (key_true(keys, "Hidden") || key_true(keys, "NoDisplay") || !shown_on_current_desktop(keys))
        return std::unexpected(localize_with("err.read_shortcut", "hidden from menus"));
    auto info = app_info_of(keys);
    if (!info) return std::unexpected(info.error());
    GAppInfo* app = G_APP_INFO(info->get());
    const char* command = g_app_info_get_commandline(app);
    if ((command == nullptr || *command == '\0') && !key_true(keys, "DBusActivatable"))
        return std::unexpected(localize_with("err.read_shortcut", "no program to start"));
    ShortcutInfo reading;
    const char* name = g_app_info_get_name(app);
    reading.name = name != nullptr && *name != '\0' ? name : shortcut_display_name(path);
    reading.originalShortcutPath = path;
    reading.targetPath = path;
    if (const char* comment = g_app_info_get_description(app)) reading.description = comment;
    reading.iconPath = desktop_icon_file(info->get());
    // GLib hands out what the file says; the state file takes only text.
    for (std::string* text : {&reading.name, &reading.description, &reading.iconPath})
        if (utf::repair_utf8(*text) != *text)
            return std::unexpected(localize_with("err.read_shortcut", "not valid UTF-8"));
    return reading;
}

std::expected<std::string, std::string> desktop_entry_command(const std::string& path) {
    auto entry = open_desktop_entry(path);
    if (!entry) return std::unexpected(entry.error());
    OwnedText exec(g_key_file_get_string(entry->keys.get(), kEntryGroup, "Exec", nullptr));
    std::string command = exec ? std::string(exec.get()) : std::string();
    if (utf::repair_utf8(command) != command) return std::unexpected(localize_with("err.read_shortcut", "not valid UTF-8"));
    return command;
}

Status launch_target(const std::string& target, const std::string& arguments,
                     const std::optional<std::string>& working_directory) {
    if (has_desktop_entry_extension(target)) return launch_desktop_entry(target, arguments, working_directory);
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
    return std::unique_ptr<GAppInfo, GObjectRelease>(g_app_info_get_default_for_uri_scheme(scheme.c_str())) != nullptr;
}

std::string url_scheme_handler_name(const std::string& scheme) {
    const std::unique_ptr<GAppInfo, GObjectRelease> handler(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
    const char* name = handler ? g_app_info_get_display_name(handler.get()) : nullptr;
    return name != nullptr && g_utf8_validate(name, -1, nullptr) ? std::string(name) : std::string();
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
