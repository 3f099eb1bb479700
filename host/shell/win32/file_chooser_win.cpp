// The file chooser on Windows: the common item dialog (IFileOpenDialog),
// owned by the main window. Its file name box takes a typed path as well.
#include <windows.h>
#include <shobjidl.h>

#include <memory>
#include <string>

#include "host/shell/win32/main_window_win.hpp"
#include "host/shell/win32/win32_shell.hpp"
#include "host/system/com_error.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};
using CoTaskText = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

Result<std::optional<std::string>> failed(const char* step, HRESULT hr) {
    return fail(std::string(step) + ": " + com_error_text(hr));
}

}  // namespace

Result<std::optional<std::string>> Win32Shell::choose_file(const FileChooserRequest& request) {
    std::optional<std::wstring> title = utf8_to_wide(request.title);
    std::optional<std::wstring> filter_name = utf8_to_wide(request.filter_name);
    std::optional<std::wstring> extension = utf8_to_wide(request.extension);
    if (!title || !filter_name || !extension) return fail("the file chooser's texts are not valid text");
    // Windows matches file name patterns without case.
    const std::wstring pattern = L"*." + *extension;

    win::ComPtr<IFileOpenDialog> dialog;
    HRESULT hr = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOpenDialog),
                                    dialog.put_void());
    if (FAILED(hr)) return failed("file chooser", hr);

    FILEOPENDIALOGOPTIONS options = 0;
    if (hr = dialog->GetOptions(&options); FAILED(hr)) return failed("file chooser options", hr);
    // The link itself is what is chosen, never the file it points to.
    options |= FOS_NODEREFERENCELINKS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    if (hr = dialog->SetOptions(options); FAILED(hr)) return failed("file chooser options", hr);
    const COMDLG_FILTERSPEC shortcut_filter{filter_name->c_str(), pattern.c_str()};
    if (hr = dialog->SetFileTypes(1, &shortcut_filter); FAILED(hr)) return failed("file chooser filter", hr);
    if (hr = dialog->SetTitle(title->c_str()); FAILED(hr)) return failed("file chooser title", hr);

    HWND owner = main_ ? main_->hwnd() : nullptr;
    hr = dialog->Show(owner);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>{};
    if (FAILED(hr)) return failed("file chooser", hr);

    win::ComPtr<IShellItem> item;
    if (hr = dialog->GetResult(item.put()); FAILED(hr)) return failed("file chooser result", hr);
    wchar_t* raw_path = nullptr;
    if (hr = item->GetDisplayName(SIGDN_FILESYSPATH, &raw_path); FAILED(hr)) return failed("file chooser result", hr);
    CoTaskText path(raw_path);
    return std::optional<std::string>(wide_to_utf8(path.get()));
}

}  // namespace velkaro
