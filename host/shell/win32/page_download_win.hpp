#pragma once
// A file the page generated (an export) on its way to the disk. The runtime
// holds the download until we have decided where it goes, and waits for
// good for a deferral that is never completed: the owner completes it on
// every path, cancelling the download unless a place was chosen, also when
// the page or the program goes away first.
#include <optional>
#include <string>

#include "host/shell/win32/webview2_api_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {

class PendingDownload {
public:
    // Takes the download over from the runtime's event (its deferral). None
    // when the runtime gives no deferral: the download is then cancelled.
    static std::optional<PendingDownload> take(webview2::ICoreWebView2DownloadStartingEventArgs* args);

    PendingDownload(PendingDownload&&) noexcept = default;
    PendingDownload& operator=(PendingDownload&& other) noexcept;
    ~PendingDownload() { cancel(); }

    // The name the page gave the file.
    const std::wstring& suggested_name() const { return name_; }
    // Saved at path, without the runtime's own download bubble.
    void save_to(const std::wstring& path);
    // Saved nowhere. Once decided, nothing changes any more.
    void cancel();

private:
    PendingDownload() = default;
    void complete();

    win::ComPtr<webview2::ICoreWebView2DownloadStartingEventArgs> args_;
    win::ComPtr<webview2::ICoreWebView2Deferral> deferral_;
    std::wstring name_;
};

}  // namespace velkaro
