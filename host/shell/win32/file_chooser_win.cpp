// The file choosers on Windows: the common item dialogs, owned by the main
// window. Their file name box takes a typed path as well.
#include <windows.h>
#include <shobjidl.h>

#include <memory>
#include <string>

#include "host/shell/win32/main_window_win.hpp"
#include "host/shell/win32/save_chooser_win.hpp"
#include "host/shell/win32/win32_shell.hpp"
#include "host/system/com_error.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

// Prefixes the step's name so an error says which call failed, in the return type choose_file
// needs.
Result<std::optional<std::string>> failed(const char* step, HRESULT hr) {
    return fail(std::string(step) + ": " + com_error_text(hr));
}

// What a dialog gave back as its result, as a file system path.
Result<std::wstring> result_path(IFileDialog* dialog) {
    // The one chosen item, asked for as a file system path; FOS_FORCEFILESYSTEM in both dialogs
    // keeps the choice to items that have one.
    win::ComPtr<IShellItem> item;
    HRESULT hr = dialog->GetResult(item.put());
    if (FAILED(hr)) return fail("file chooser result: " + com_error_text(hr));
    wchar_t* raw_path = nullptr;
    hr = item->GetDisplayName(SIGDN_FILESYSPATH, &raw_path);
    // Taken into path before hr is looked at, so the text has an owner on both outcomes.
    win::CoTaskText path(raw_path);
    if (FAILED(hr)) return fail("file chooser result: " + com_error_text(hr));
    return std::wstring(path.get());
}

}  // namespace

// Cancelling gives an empty optional, a chosen path gives the path, and any other failure the
// system's error text.
Result<std::optional<std::wstring>> choose_save_path(HWND owner, const std::wstring& suggested_name) {
    win::ComPtr<IFileSaveDialog> dialog;
    HRESULT hr = ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileSaveDialog),
                                    dialog.put_void());
    if (FAILED(hr)) return fail(com_error_text(hr));
    FILEOPENDIALOGOPTIONS options = 0;
    if (hr = dialog->GetOptions(&options); FAILED(hr)) return fail(com_error_text(hr));
    // Added to the dialog's own options: it asks before overwriting, keeps to the file system,
    // needs an existing folder and refuses a read-only file.
    options |= FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN;
    if (hr = dialog->SetOptions(options); FAILED(hr)) return fail(com_error_text(hr));
    if (!suggested_name.empty()) dialog->SetFileName(suggested_name.c_str());
    // A name typed without one gets the suggested name's extension.
    if (const std::size_t dot = suggested_name.rfind(L'.'); dot != std::wstring::npos && dot + 1 < suggested_name.size()) {
        dialog->SetDefaultExtension(suggested_name.substr(dot + 1).c_str());
    }
    hr = dialog->Show(owner);
    // The user closing the dialog is no error: an empty optional.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::wstring>{};
    if (FAILED(hr)) return fail(com_error_text(hr));
    Result<std::wstring> path = result_path(dialog.get());
    if (!path) return fail(path.error());
    return std::optional<std::wstring>(std::move(*path));
}

Result<std::optional<std::string>> Win32Shell::choose_file(const FileChooserRequest& request) {
    std::optional<std::wstring> title = utf8_to_wide(request.title);
    std::optional<std::wstring> filter_name = utf8_to_wide(request.filter_name);
    // Windows matches file name patterns without case.
    std::wstring pattern;
    // Extensions {"lnk", "url"} give "*.lnk;*.url"; an empty list leaves the pattern empty.
    for (const std::string& extension : request.extensions) {
        std::optional<std::wstring> wide = utf8_to_wide(extension);
        if (!wide) return fail("the file chooser's texts are not valid text");
        pattern += (pattern.empty() ? L"*." : L";*.") + *wide;
    }
    // Checked after the loop, so a bad extension is reported before a bad title or filter name.
    if (!title || !filter_name) return fail("the file chooser's texts are not valid text");

    win::ComPtr<IFileOpenDialog> dialog;
    HRESULT hr = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOpenDialog),
                                    dialog.put_void());
    if (FAILED(hr)) return failed("file chooser", hr);

    FILEOPENDIALOGOPTIONS options = 0;
    if (hr = dialog->GetOptions(&options); FAILED(hr)) return failed("file chooser options", hr);
    // The link itself is what is chosen, never the file it points to.
    options |= FOS_NODEREFERENCELINKS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    if (hr = dialog->SetOptions(options); FAILED(hr)) return failed("file chooser options", hr);
    // A single filter, so the dialog offers only these patterns under filter_name.
    const COMDLG_FILTERSPEC shortcut_filter{filter_name->c_str(), pattern.c_str()};
    if (hr = dialog->SetFileTypes(1, &shortcut_filter); FAILED(hr)) return failed("file chooser filter", hr);
    if (hr = dialog->SetTitle(title->c_str()); FAILED(hr)) return failed("file chooser title", hr);

    // Without a main window the dialog has no owner.
    HWND owner = main_ ? main_->hwnd() : nullptr;
    hr = dialog->Show(owner);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>{};
    if (FAILED(hr)) return failed("file chooser", hr);

    Result<std::wstring> path = result_path(dialog.get());
    if (!path) return fail(path.error());
    // The wide path goes back to the caller as UTF-8.
    return std::optional<std::string>(wide_to_utf8(*path));
}

}  // namespace velkaro
