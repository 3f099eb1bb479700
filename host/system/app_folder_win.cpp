#include "host/system/app_folder.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "host/system/com_error.hpp"
#include "host/system/files.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

Result<std::string> app_data_folder(std::string_view app_identifier) {
    win::CoTaskText folder;
    // The folder is always handed out, also on failure, and always freed.
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, folder.put());
    if (FAILED(hr)) return fail(com_error_text(hr));
    return join_path(wide_to_utf8(folder.get() ? folder.get() : L""), app_identifier);
}

}  // namespace velkaro
