/*
 * Implements an OLE drop target that turns file drags over the window into page events through the
 * emit callback. DragEnter decides once per drag whether files are on offer and records the
 * effects the source allows; DragOver and DragLeave only read or clear that decision, and Drop
 * fetches the CF_HDROP block, locks it and hands its bytes to decode_hdrop. The object starts with
 * one reference, held by its creator, and deletes itself when Release brings the count to zero.
 */
#include "host/shell/win32/drop_win.hpp"

#include <shlobj.h>

#include <cstring>

#include "host/bridge/json_out.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

// Used both to ask whether files are offered and to fetch them: the whole content (lindex -1) as
// one global memory block.
FORMATETC hdrop_format() {
    FORMATETC format{};
    format.cfFormat = CF_HDROP;
    format.dwAspect = DVASPECT_CONTENT;
    format.lindex = -1;
    format.tymed = TYMED_HGLOBAL;
    return format;
}

// Only asks whether the format is available, without fetching it; a null data object counts as
// offering no files.
bool offers_files(IDataObject* data) {
    FORMATETC format = hdrop_format();
    return data != nullptr && data->QueryGetData(&format) == S_OK;
}

// The medium of a GetData call, released on every path.
struct Medium {
    // Zeroed, the medium is TYMED_NULL with no release object, so the destructor frees nothing
    // when GetData failed.
    STGMEDIUM value{};
    ~Medium() { ::ReleaseStgMedium(&value); }
};

// A moving global block, locked for one scope.
class LockedGlobal {
public:
    // A null block is never locked, so bytes() answers an empty span and the destructor unlocks
    // nothing.
    explicit LockedGlobal(HGLOBAL block) : block_(block), data_(block ? ::GlobalLock(block) : nullptr) {}
    ~LockedGlobal() {
        if (data_) ::GlobalUnlock(block_);
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    std::span<const unsigned char> bytes() const {
        if (!data_) return {};
        return {static_cast<const unsigned char*>(data_), ::GlobalSize(block_)};
    }

private:
    HGLOBAL block_;
    void* data_;
};

}  // namespace

// The names start pFiles bytes into the block. For wide names "a\0b\0\0" the loop reads "a" (start
// 0, end 1), then "b" (start 2, end 3), and stops at the empty name (start 4, end 4). A list
// holding only the empty name gives an empty vector, not a failure.
Result<std::vector<std::string>> decode_hdrop(std::span<const unsigned char> block) {
    DROPFILES header{};
    if (block.size() < sizeof header) return fail("the drop list is shorter than its header");
    // Copied out because the block need not be aligned for a DROPFILES read.
    std::memcpy(&header, block.data(), sizeof header);
    if (header.pFiles < sizeof header || header.pFiles > block.size()) {
        return fail("the drop list's names lie outside it");
    }
    std::vector<std::string> paths;
    const std::span<const unsigned char> names = block.subspan(header.pFiles);
    if (header.fWide) {
        // An odd trailing byte is dropped; only a NUL found inside the copied text can end a name.
        const std::size_t count = names.size() / sizeof(wchar_t);
        std::wstring text(count, L'\0');
        std::memcpy(text.data(), names.data(), count * sizeof(wchar_t));
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find(L'\0', start);
            if (end == std::wstring::npos) return fail("the drop list has no end");
            if (end == start) break;  // the empty name ends the list
            paths.push_back(wide_to_utf8(std::wstring_view(text).substr(start, end - start)));
            start = end + 1;
        }
    } else {
        // Names in the system's ANSI code page.
        const std::string_view text(reinterpret_cast<const char*>(names.data()), names.size());
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\0', start);
            if (end == std::string_view::npos) return fail("the drop list has no end");
            if (end == start) break;
            const std::string_view name = text.substr(start, end - start);
            // The first call measures the wide length, the second fills a string of exactly that
            // size.
            const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(length), L'\0');
            ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
            paths.push_back(wide_to_utf8(wide));
            start = end + 1;
        }
    }
    return paths;
}

// For example, COPY|MOVE gives COPY and LINK|MOVE gives LINK, while MOVE alone gives NONE, which
// refuses the drag.
DWORD file_drop_effect(DWORD allowed) {
    if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
    if (allowed & DROPEFFECT_LINK) return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FileDropTarget::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE FileDropTarget::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// A drag that offers files but allows neither copy nor link is treated as carrying none, and the
// page hears nothing of it.
HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    allowed_ = effect ? *effect : DROPEFFECT_NONE;
    files_over_ = offers_files(data) && file_drop_effect(allowed_) != DROPEFFECT_NONE;
    if (effect) *effect = files_over_ ? file_drop_effect(allowed_) : DROPEFFECT_NONE;
    if (files_over_) emit_(drag_event_json("over", {}));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    // The effect passed now may differ from the one at entry as the user presses keys; a drag
    // refused at entry stays refused.
    if (effect) *effect = files_over_ ? file_drop_effect(*effect) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
    if (files_over_) emit_(drag_event_json("leave", {}));
    files_over_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    // The state is cleared first, so each later drag starts fresh whatever this drop does.
    const bool were_over = files_over_;
    files_over_ = false;
    if (effect) *effect = DROPEFFECT_NONE;
    if (!were_over || data == nullptr) return S_OK;
    FORMATETC format = hdrop_format();
    Medium medium;
    std::vector<std::string> paths;
    // Only an HGLOBAL medium is read; any other leaves paths empty.
    if (SUCCEEDED(data->GetData(&format, &medium.value)) && medium.value.tymed == TYMED_HGLOBAL) {
        LockedGlobal locked(medium.value.hGlobal);
        if (Result<std::vector<std::string>> decoded = decode_hdrop(locked.bytes())) paths = std::move(*decoded);
    }
    // A drop whose list cannot be read still ends the drag for the page.
    if (effect) *effect = paths.empty() ? DROPEFFECT_NONE : file_drop_effect(allowed_);
    // The effect reported comes from what the source allowed at entry, and the page gets "drop"
    // even with no paths.
    emit_(drag_event_json("drop", paths));
    return S_OK;
}

}  // namespace velkaro
