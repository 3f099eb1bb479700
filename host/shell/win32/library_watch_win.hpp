#pragma once
// Watches the folder of the state file for changes that another program
// makes (a sync client, a restored backup) and reports them on the window's
// thread once the file has been quiet for a moment: sync clients write a
// file in several steps.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "host/core/result.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

class LibraryWatchWin {
public:
    // How long the file must be left alone before a change is reported.
    static constexpr UINT kQuietMs = 500;

    LibraryWatchWin() = default;
    LibraryWatchWin(const LibraryWatchWin&) = delete;
    LibraryWatchWin& operator=(const LibraryWatchWin&) = delete;
    ~LibraryWatchWin();

    // Watches folder for changes of the file named file_name; changed runs
    // on the calling thread, from its message loop. Error: the system's text.
    Status start(const std::string& folder, const std::string& file_name, std::function<void()> changed);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // The reading of the folder's changes, on a thread of its own.
    void watch();

    std::wstring file_name_;
    std::function<void()> changed_;
    HWND window_ = nullptr;
    win::FileHandle folder_;
    win::Handle stop_;
    win::Handle ready_;
    std::thread reader_;
};

}  // namespace velkaro
