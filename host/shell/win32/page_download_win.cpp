/*
 * Wraps a download the runtime announced and holds its deferral until save_to or cancel decides
 * it. Both end in complete, which releases the deferral and the event arguments, so every later
 * call returns early.
 */
#include "host/shell/win32/page_download_win.hpp"

namespace velkaro {

using namespace webview2;

std::optional<PendingDownload> PendingDownload::take(ICoreWebView2DownloadStartingEventArgs* args) {
    PendingDownload download;
    if (FAILED(args->GetDeferral(download.deferral_.put())) || !download.deferral_) {
        args->put_Cancel(TRUE);
        return std::nullopt;
    }
    download.args_ = win::share(args);
    LPWSTR raw = nullptr;
    if (SUCCEEDED(args->get_ResultFilePath(&raw))) {
        win::CoTaskText owned(raw);
        const std::wstring suggested = raw ? std::wstring(raw) : std::wstring();
        // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
        // is kept; "C:\d\a.csv" gives "a.csv".
        download.name_ = suggested.substr(suggested.find_last_of(L"\\/") + 1);
    }
    return download;
}

PendingDownload& PendingDownload::operator=(PendingDownload&& other) noexcept {
    if (this != &other) {
        // The download held here is cancelled before the other one is taken over.
        cancel();
        args_ = std::move(other.args_);
        deferral_ = std::move(other.deferral_);
        name_ = std::move(other.name_);
    }
    return *this;
}

void PendingDownload::save_to(const std::wstring& path) {
    if (!args_) return;
    args_->put_ResultFilePath(path.c_str());
    args_->put_Handled(TRUE);
    complete();
}

void PendingDownload::cancel() {
    if (!args_) return;
    args_->put_Cancel(TRUE);
    complete();
}

void PendingDownload::complete() {
    if (deferral_) deferral_->Complete();
    deferral_.reset();
    args_.reset();
}

}  // namespace velkaro
