// The Windows host's side of the shortcut services: the shell's link object,
// icons extracted by the shell at the size they are stored at and drawn
// through GDI, ShellExecuteW and explorer.exe, and
// reg.exe for the Run value.
#include "host/shortcuts/shortcut_platform.hpp"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <vector>

#include "host/shortcuts/icon_files.hpp"
#include "host/shortcuts/icon_pipeline.hpp"
#include "host/system/files.hpp"
#include "host/system/com_error.hpp"
#include "host/system/environment.hpp"
#include "host/system/os_error.hpp"
#include "host/system/process.hpp"
#include "host/system/utf.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"
#include "host/system/winrt_startup_task_win.hpp"
#include "i18n/host/catalog.hpp"

// kernel32 exports it; MinGW's headers don't declare it.
extern "C" __declspec(dllimport) LONG WINAPI GetCurrentPackageFullName(UINT32* length, PWSTR name);

namespace velkaro {
namespace {

constexpr LONG kNoPackage = 15700;  // APPMODEL_ERROR_NO_PACKAGE

std::u16string buffer_text(const std::vector<wchar_t>& buffer) {
    std::size_t n = 0;
    while (n < buffer.size() && buffer[n] != 0) ++n;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
}

bool valid_icon(HICON icon) { return icon != nullptr && icon != reinterpret_cast<HICON>(-1); }

// Draws the icon at its own size (clamped) into a top-down 32-bit DIB.
std::expected<std::string, std::string> icon_to_data_url(HICON icon) {
    std::optional<IconSize> bitmap_size;
    bool has_color = true;
    ICONINFO info{};
    if (::GetIconInfo(icon, &info)) {
        win::Bitmap color(info.hbmColor);
        win::Bitmap mask(info.hbmMask);
        has_color = color.valid();
        BITMAP bm{};
        if (::GetObjectW(has_color ? color.get() : mask.get(), sizeof bm, &bm) && bm.bmWidth >= 1 && bm.bmHeight >= 1)
            bitmap_size = IconSize{bm.bmWidth, bm.bmHeight};
    }
    const IconSize size = icon_render_size(bitmap_size, has_color);

    win::MemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return std::unexpected(std::string("CreateCompatibleDC failed"));
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = size.width;
    bmi.bmiHeader.biHeight = -size.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::Bitmap dib(::CreateDIBSection(dc.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib) return std::unexpected("CreateDIBSection failed: " + com_error_text(HRESULT_FROM_WIN32(::GetLastError())));
    if (!bits) return std::unexpected(std::string("CreateDIBSection failed"));
    std::vector<std::uint8_t> pixels;
    {
        win::SelectedObject selected(dc.get(), dib.get());
        if (!::DrawIconEx(dc.get(), 0, 0, icon, size.width, size.height, 0, nullptr, DI_NORMAL))
            return std::unexpected(std::string("DrawIconEx failed"));
        ::GdiFlush();
        const auto* first = static_cast<const std::uint8_t*>(bits);
        pixels.assign(first, first + static_cast<std::size_t>(size.width) * size.height * 4);
    }
    return bgra_to_data_url(size.width, size.height, std::move(pixels));
}

std::expected<std::string, std::string> shell_icon_data_url(const std::wstring& path, UINT flags) {
    SHFILEINFOW info{};
    if (!::SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_ICON | flags) || !valid_icon(info.hIcon))
        return std::unexpected(std::string("shell returned no icon"));
    win::Icon icon(info.hIcon);
    return icon_to_data_url(icon.get());
}

std::wstring system_folder_file(bool windows_folder, const wchar_t* name) {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT n = windows_folder ? ::GetWindowsDirectoryW(folder, MAX_PATH) : ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return name;
    std::wstring path(folder, n);
    if (path.back() != L'\\') path.push_back(L'\\');
    return path + name;
}

}  // namespace

std::expected<LinkFields, std::string> read_shortcut_fields(const std::string& path) {
    auto wide = utf8_to_wide(path);
    if (!wide) return std::unexpected(os_error_text(ERROR_NO_UNICODE_TRANSLATION));
    win::ComApartment apartment(COINIT_APARTMENTTHREADED);
    win::ComPtr<IShellLinkW> link;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
    if (FAILED(hr)) return std::unexpected(com_error_text(hr));
    win::ComPtr<IPersistFile> file;
    if (FAILED(hr = link.as(file))) return std::unexpected(com_error_text(hr));
    if (FAILED(hr = file->Load(wide->c_str(), STGM_READ))) return std::unexpected(com_error_text(hr));

    LinkFields fields;
    std::vector<wchar_t> buffer;
    auto fill = [&buffer](std::size_t units) { buffer.assign(units, L'\0'); };

    fill(kTargetPathUnits);
    if (FAILED(hr = link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, SLGP_RAWPATH)))
        return std::unexpected(com_error_text(hr));
    fields.target_path = buffer_text(buffer);
    fill(kArgumentsUnits);
    if (FAILED(hr = link->GetArguments(buffer.data(), static_cast<int>(buffer.size()))))
        return std::unexpected(com_error_text(hr));
    fields.arguments = buffer_text(buffer);
    fill(kWorkingDirectoryUnits);
    if (FAILED(hr = link->GetWorkingDirectory(buffer.data(), static_cast<int>(buffer.size()))))
        return std::unexpected(com_error_text(hr));
    fields.working_directory = buffer_text(buffer);
    fill(kIconLocationUnits);
    int icon_index = 0;
    if (FAILED(hr = link->GetIconLocation(buffer.data(), static_cast<int>(buffer.size()), &icon_index)))
        return std::unexpected(com_error_text(hr));
    fields.icon_location = buffer_text(buffer);
    fields.icon_index = icon_index;
    // The rest is optional: a failure leaves the field at its default.
    fill(kDescriptionUnits);
    if (SUCCEEDED(link->GetDescription(buffer.data(), static_cast<int>(buffer.size()))))
        fields.description = buffer_text(buffer);
    int show = 1;
    if (SUCCEEDED(link->GetShowCmd(&show))) fields.show_command = static_cast<std::uint32_t>(show);
    WORD hotkey = 0;
    if (SUCCEEDED(link->GetHotkey(&hotkey))) fields.hotkey = hotkey;
    return fields;
}

namespace {

// The resource names of a module's icon groups, in the order the system
// enumerates them (named groups first, then ids ascending): the order the
// icon indexes count in.
BOOL CALLBACK collect_group_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(list);
    // An id travels as "#id", which the resource calls take as well.
    names->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name))
                                          : std::wstring(name));
    return names->size() < 65536;
}

// The size of the image the icon at index has that draws best at want
// pixels: from the icon group resource of a program or library (loaded as
// data, never run), or from an .ico file's directory. Nothing when the file
// has no such icon.
std::optional<std::pair<int, int>> best_image_size(const std::wstring& path, const std::string& utf8_path,
                                                   std::int32_t index, int want) {
    win::Library module(::LoadLibraryExW(path.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (module) {
        std::vector<std::wstring> names;
        ::EnumResourceNamesW(module.get(), RT_GROUP_ICON, collect_group_name, reinterpret_cast<LONG_PTR>(&names));
        std::wstring name;
        if (index >= 0 && static_cast<std::size_t>(index) < names.size())
            name = names[static_cast<std::size_t>(index)];
        else if (index < 0)
            name = L"#" + std::to_wstring(-static_cast<std::int64_t>(index));
        if (name.empty()) return std::nullopt;
        HRSRC found = ::FindResourceW(module.get(), name.c_str(), RT_GROUP_ICON);
        if (found == nullptr) return std::nullopt;
        HGLOBAL loaded = ::LoadResource(module.get(), found);
        const void* data = loaded ? ::LockResource(loaded) : nullptr;
        if (data == nullptr) return std::nullopt;
        return icon_group_best_size({static_cast<const std::uint8_t*>(data), ::SizeofResource(module.get(), found)},
                                    want);
    }
    if (index != 0) return std::nullopt;
    auto bytes = read_whole_file(utf8_path, kMaxIconFileBytes);
    if (!bytes) return std::nullopt;
    return icon_file_best_size({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, want);
}

}  // namespace

// SHDefExtractIconW, of the shell's three ways to a large icon, is the one
// that honours the icon location and index a link names, and it draws the
// resource's best image at the size asked for with the system's own icon
// scaling. IShellItemImageFactory answers the item's own image (a thumbnail
// for a picture, the default icon for a program) and has no index; the jumbo
// image list holds the icons of file types at 256 pixels and pads an icon
// with small images only into the corner of that square. The size asked for
// comes from the resource's directory, so a source with small images only is
// extracted at its own size instead of being enlarged.
std::expected<std::string, std::string> candidate_icon_data_url(const IconCandidate& candidate) {
    auto wide = utf8_to_wide(candidate.path);
    if (!wide) return std::unexpected(std::string("path is no text"));
    win::ComApartment apartment;  // SHGetFileInfoW asks for COM on its thread
    std::expected<std::string, std::string> url = std::unexpected(std::string("icon resource not found"));
    if (auto natural = best_image_size(*wide, candidate.path, candidate.index, kIconRenderSize)) {
        const IconSize draw = icon_draw_size(IconSize{natural->first, natural->second});
        const int side = std::max(draw.width, draw.height);
        HICON extracted = nullptr;
        const HRESULT hr = ::SHDefExtractIconW(wide->c_str(), candidate.index, 0, &extracted, nullptr,
                                               static_cast<UINT>(MAKELONG(side, side)));
        win::Icon icon(valid_icon(extracted) ? extracted : nullptr);
        if (SUCCEEDED(hr) && icon) {
            url = icon_to_data_url(icon.get());
            if (url) return url;
        }
    }
    // No icon resource at that index: the shell's own icon for the file.
    if (auto shell_url = shell_icon_data_url(*wide, SHGFI_LARGEICON)) return shell_url;
    if (auto small_url = shell_icon_data_url(*wide, SHGFI_SMALLICON)) return small_url;
    return url;
}

namespace {

// A start through the shell in its wide texts.
struct ShellStart {
    std::wstring file;
    std::wstring parameters;
    std::optional<std::wstring> folder;
    const wchar_t* directory() const { return folder ? folder->c_str() : nullptr; }
};

Result<ShellStart> shell_start_of(const std::string& target, const std::string& arguments,
                                  const std::optional<std::string>& working_directory) {
    std::optional<std::wstring> file = utf8_to_wide(target);
    std::optional<std::wstring> parameters = utf8_to_wide(arguments);
    std::optional<std::wstring> folder;
    if (working_directory) folder = utf8_to_wide(*working_directory);
    if (!file || !parameters || (working_directory && !folder)) return fail(localize("err.launch_failed"));
    return ShellStart{std::move(*file), std::move(*parameters), std::move(folder)};
}

}  // namespace

Status launch_target(const std::string& target, const std::string& arguments,
                     const std::optional<std::string>& working_directory) {
    Result<ShellStart> start = shell_start_of(target, arguments, working_directory);
    if (!start) return fail(start.error());
    win::ComApartment apartment;  // the shell may hand the start to COM handlers
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
        nullptr, L"open", start->file.c_str(), start->parameters.c_str(), start->directory(), SW_SHOWNORMAL));
    if (result <= 32) return fail(localize("err.launch_failed"));
    return {};
}

std::expected<ShortcutInfo, std::string> read_desktop_entry(const std::string&) {
    return std::unexpected(localize_with("err.read_shortcut", "not a Windows shortcut"));
}

std::expected<std::string, std::string> desktop_entry_command(const std::string&) {
    return std::unexpected(localize_with("err.read_shortcut", "not a Windows shortcut"));
}

std::vector<std::string> start_menu_folders() {
    std::vector<std::string> folders;
    for (const KNOWNFOLDERID& id : {FOLDERID_Programs, FOLDERID_CommonPrograms}) {
        win::CoTaskText folder;
        // The folder is always handed out, also on failure, and always freed.
        if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, folder.put())) && folder.get())
            folders.push_back(wide_to_utf8(folder.get()));
    }
    return folders;
}

std::string system_code_page_to_utf8(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return {};
    const int size = static_cast<int>(bytes.size());
    const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), units);
    return wide_to_utf8(wide);
}

bool url_scheme_registered(const std::string& scheme) {
    // A URL handler is a class key of the scheme's name with a "URL Protocol" value.
    const std::optional<std::wstring> name = utf8_to_wide(scheme);
    if (!name || name->empty()) return false;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, name->c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
    win::RegKey key(opened);
    return ::RegQueryValueExW(key.get(), L"URL Protocol", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

namespace {

// One text of the scheme's association, or empty. Names and program paths
// fit the buffer; a longer one is not cut but left out.
std::wstring scheme_association(const std::wstring& scheme, ASSOCSTR what) {
    std::vector<wchar_t> buffer(2048, L'\0');
    DWORD units = static_cast<DWORD>(buffer.size());
    if (FAILED(::AssocQueryStringW(ASSOCF_IS_PROTOCOL | ASSOCF_NOTRUNCATE, what, scheme.c_str(), nullptr,
                                   buffer.data(), &units)))
        return {};
    const std::u16string text = buffer_text(buffer);
    return std::wstring(text.begin(), text.end());
}

}  // namespace

std::string url_scheme_handler_name(const std::string& scheme) {
    const std::optional<std::wstring> name = utf8_to_wide(scheme);
    if (!name || name->empty()) return {};
    // The name the shell shows for the program (its description), else the
    // file name of the program the scheme's open command starts.
    std::wstring shown = scheme_association(*name, ASSOCSTR_FRIENDLYAPPNAME);
    if (shown.empty()) {
        const std::wstring program = scheme_association(*name, ASSOCSTR_EXECUTABLE);
        const std::size_t slash = program.find_last_of(L"\\/");
        shown = slash == std::wstring::npos ? program : program.substr(slash + 1);
    }
    if (utf::holds_unpaired_surrogate(std::wstring_view(shown))) return {};
    return wide_to_utf8(shown);
}

Status open_url(const std::string& url) {
    const std::optional<std::wstring> wide = utf8_to_wide(url);
    if (!wide) return fail(localize("err.launch_failed"));
    win::ComApartment apartment;  // the scheme's handler may be a COM one
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) return fail(localize("err.launch_failed"));
    return {};
}

Result<bool> launch_target_elevated(const std::string& target, const std::string& arguments,
                                    const std::optional<std::string>& working_directory) {
    Result<ShellStart> start = shell_start_of(target, arguments, working_directory);
    if (!start) return fail(start.error());
    win::ComApartment apartment;
    // The extended form of the same shell call, for its error code: a
    // declined elevation prompt is ERROR_CANCELLED, which is no failure.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = start->file.c_str();
    info.lpParameters = start->parameters.c_str();
    info.lpDirectory = start->directory();
    info.nShow = SW_SHOWNORMAL;
    const BOOL started = ::ShellExecuteExW(&info);
    return elevated_start_outcome(started != FALSE, started ? ERROR_SUCCESS : ::GetLastError());
}

Result<bool> elevated_start_outcome(bool started, unsigned long error) {
    if (started) return true;
    if (error == ERROR_CANCELLED) return false;
    return fail(localize("err.launch_failed"));
}

Status open_location(const std::string& target) {
    // explorer.exe from the Windows folder, never one found beside the host
    // or in its current folder.
    ChildSpec child{wide_to_utf8(system_folder_file(true, L"explorer.exe")), {"/select,\"" + target + "\""}, {}};
    auto started = start_detached(child);
    if (!started) return fail(localize_with("err.open_folder", os_error_text(started.error())));
    return {};
}

Result<bool> launch_at_startup_registered() {
    UINT32 length = 0;
    // A packaged program's startup task is only read asynchronously; its
    // package has no installer choice to reflect either.
    if (::GetCurrentPackageFullName(&length, nullptr) != kNoPackage) return false;
    static constexpr const wchar_t* kRunKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::optional<std::wstring> name = utf8_to_wide(kProductName);
    if (!name) return false;
    DWORD bytes = 0;
    LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, name->c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) return fail(os_error_text(static_cast<int>(status)));
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = ::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, name->c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) return fail(os_error_text(static_cast<int>(status)));
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
    int code = 0;
    const std::optional<std::string> exe = running_executable_path(code);
    if (!exe) return fail(os_error_text(code));
    const std::optional<std::wstring> self = utf8_to_wide(*exe);
    if (!self) return false;
    // Another copy's value (a portable one elsewhere) starts that copy, not this one.
    return ::CompareStringOrdinal(value.c_str(), static_cast<int>(value.size()), self->c_str(),
                                  static_cast<int>(self->size()), TRUE) == CSTR_EQUAL;
}

Status apply_launch_at_startup(bool enabled) {
    UINT32 length = 0;
    // A packaged process starts through its package's startup task and
    // never touches the Run key.
    if (::GetCurrentPackageFullName(&length, nullptr) != kNoPackage) return winrt::set_startup_task_enabled(enabled);
    static constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    ChildSpec child;
    // reg.exe from the system folder, for the same reason as explorer.exe.
    child.program = wide_to_utf8(system_folder_file(false, L"reg.exe"));
    if (enabled) {
        int code = 0;
        auto exe = running_executable_path(code);
        if (!exe) return fail(localize_with("err.startup", os_error_text(code)));
        child.args = {"add", kRunKey, "/v", kProductName, "/t", "REG_SZ", "/d", "\"" + *exe + "\"", "/f"};
    } else {
        child.args = {"delete", kRunKey, "/v", kProductName, "/f"};
    }
    auto exit_code = run_and_wait(child, std::chrono::milliseconds::max());
    if (!exit_code) return fail(localize_with("err.startup", os_error_text(exit_code.error())));
    if (enabled && *exit_code != 0) return fail(localize("err.startup_registry"));
    return {};
}

}  // namespace velkaro
