// A launch target: writes its working folder and each argument, one per line
// in UTF-8, to the file named by VELKARO_RECORD_FILE (under a temporary name
// first, so a reader never sees half a record).
#include <windows.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t target[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"VELKARO_RECORD_FILE", target, MAX_PATH) == 0) return 2;
    wchar_t folder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    std::string record = utf8(folder) + "\n";
    for (int i = 1; i < argc; ++i) record += utf8(argv[i]) + "\n";

    const std::wstring temp = std::wstring(target) + L".part";
    HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok) return 3;
    return ::MoveFileExW(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
