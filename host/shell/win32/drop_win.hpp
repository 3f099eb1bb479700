#pragma once
// File drops on the main window: our own drop target reports files dragged
// over the window, leaving it and dropped on it, as page events
// {"event":"drag","kind":"over"|"leave"|"drop","paths":[...]}.
#include <oleidl.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.hpp"

namespace velkaro {

// The paths of a CF_HDROP block (a DROPFILES header, then a list of NUL-
// terminated names ended by an empty one, wide or ANSI as the header says),
// as UTF-8. A block whose header or list runs past its end is refused.
Result<std::vector<std::string>> decode_hdrop(std::span<const unsigned char> block);

// The effect a file drag over the window gets from the ones its source
// allows: a copy, else a link; never a move, which would take the file away
// from where the user keeps it.
DWORD file_drop_effect(DWORD allowed);

class FileDropTarget final : public IDropTarget {
public:
    using Emit = std::function<void(std::string json)>;
    explicit FileDropTarget(Emit emit) : emit_(std::move(emit)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

private:
    ~FileDropTarget() = default;
    ULONG references_ = 1;
    bool files_over_ = false;
    // What the source allows, as it said when the drag came in.
    DWORD allowed_ = DROPEFFECT_NONE;
    Emit emit_;
};

}  // namespace velkaro
