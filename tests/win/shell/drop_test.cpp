// File drops: the CF_HDROP list decoded into paths, and the drop target's
// events for the page.
#include <windows.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "host/shell/win32/drop_win.hpp"

namespace velkaro {
namespace {

// A literal with its embedded NULs kept (the terminating one left out).
template <std::size_t N>
std::wstring with_nuls(const wchar_t (&text)[N]) {
    // N counts the NUL the compiler adds at the end, so N - 1 drops only that one; L"a\0\0" has N
    // = 4 and gives the three characters 'a', NUL, NUL, which keeps the doubled NUL that closes a
    // list.
    return std::wstring(text, N - 1);
}
template <std::size_t N>
std::string with_nuls(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// A CF_HDROP block: header, then the names as given (each already ending
// in a NUL where the case wants one).
std::vector<unsigned char> wide_block(const std::wstring& names, DWORD offset = sizeof(DROPFILES)) {
    // pFiles gives where the names start, counted from the block's start. The names are always
    // copied right after the header, so any other offset makes the header point somewhere else:
    // the refusal cases use 4096 to point past the end and 4 to point into the header.
    DROPFILES header{};
    header.pFiles = offset;
    header.fWide = TRUE;
    // No terminator is added here, so the caller's string alone decides whether the list ends in
    // an empty name.
    std::vector<unsigned char> block(sizeof header + names.size() * sizeof(wchar_t));
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
    return block;
}

// The same layout with one byte per character and fWide FALSE, always with its names right after
// the header.
std::vector<unsigned char> ansi_block(const std::string& names) {
    DROPFILES header{};
    header.pFiles = sizeof header;
    header.fWide = FALSE;
    std::vector<unsigned char> block(sizeof header + names.size());
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, names.data(), names.size());
    return block;
}

TEST(DecodeHdrop, WideListGivesEachPathAsUtf8) {
    // Each name ends in a NUL, and the final extra NUL is the empty name that ends the list;
    // U+00F6 must come out as C3 B6 and each of the two CJK characters as three UTF-8 bytes.
    const std::wstring names = with_nuls(L"C:\\Users\\u\\Desktop\\App.lnk\0D:\\K\u00f6ln \u65e5\u672c.lnk\0\0");
    Result<std::vector<std::string>> paths = decode_hdrop(wide_block(names));
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_EQ(*paths, (std::vector<std::string>{"C:\\Users\\u\\Desktop\\App.lnk",
                                                 "D:\\K\xc3\xb6ln \xe6\x97\xa5\xe6\x9c\xac.lnk"}));
}

TEST(DecodeHdrop, AnsiListAndEmptyList) {
    Result<std::vector<std::string>> ansi = decode_hdrop(ansi_block(with_nuls("C:\\a.lnk\0C:\\b.txt\0\0")));
    ASSERT_TRUE(ansi) << ansi.error();
    EXPECT_EQ(*ansi, (std::vector<std::string>{"C:\\a.lnk", "C:\\b.txt"}));
    // The single NUL is an empty first name, which ends the list at once, so the decode succeeds
    // with no paths.
    Result<std::vector<std::string>> empty = decode_hdrop(wide_block(with_nuls(L"\0")));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(DecodeHdrop, RefusesBlocksThatRunPastTheirEnd) {
    struct Case {
        const char* what;
        std::vector<unsigned char> block;
    };
    // Each block breaks exactly one layout rule, and the decode must refuse it rather than read
    // outside the block.
    const Case cases[] = {
        {"shorter than the header", std::vector<unsigned char>(sizeof(DROPFILES) - 1)},
        {"names beyond the block", wide_block(with_nuls(L"a\0\0"), 4096)},
        {"names inside the header", wide_block(with_nuls(L"a\0\0"), 4)},
        {"no empty name at the end", wide_block(with_nuls(L"C:\\a.lnk\0C:\\b"))},
        {"no NUL at all", ansi_block("C:\\a.lnk")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decode_hdrop(c.block)) << c.what;
    }
}

// A data object offering a CF_HDROP list, or nothing of the kind.
class FakeData final : public IDataObject {
public:
    // An empty block stands for data that holds no files: QueryGetData and GetData then refuse
    // CF_HDROP.
    explicit FakeData(std::vector<unsigned char> block) : block_(std::move(block)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and nothing is ever deleted, because the object lives on the test's
    // stack and the drop target may AddRef and Release it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // Every call hands out a new HGLOBAL copy with no pUnkForRelease, so releasing the medium
        // frees that global and leaves block_ untouched.
        HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE, block_.size());
        std::memcpy(::GlobalLock(global), block_.data(), block_.size());
        ::GlobalUnlock(global);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // Offers data only when the block is non-empty, the format is CF_HDROP and the requested
        // media include TYMED_HGLOBAL.
        return !block_.empty() && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK
                                                                                                  : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<unsigned char> block_;
};

TEST(FileDropTarget, ReportsOverLeaveAndDropWithThePaths) {
    std::vector<std::string> events;
    // Allocated with new and ended by Release at the end of the test; each event the target
    // reports is a JSON text kept in order.
    auto* target = new FileDropTarget([&events](std::string json) { events.push_back(std::move(json)); });
    FakeData files(wide_block(with_nuls(L"C:\\Desktop\\A.lnk\0\0")));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;

    // Copy and move are both allowed here, and the target narrows the effect to copy. The five
    // calls give four events, because the enter and over pair reports one "over", and only the
    // drop carries paths.
    target->DragEnter(&files, 0, POINTL{10, 10}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    target->DragOver(0, POINTL{12, 12}, &effect);
    target->DragLeave();
    target->DragEnter(&files, 0, POINTL{10, 10}, &effect);
    target->Drop(&files, 0, POINTL{10, 10}, &effect);
    EXPECT_EQ(events, (std::vector<std::string>{
                          R"({"event":"drag","kind":"over","paths":[]})",
                          R"({"event":"drag","kind":"leave","paths":[]})",
                          R"({"event":"drag","kind":"over","paths":[]})",
                          R"({"event":"drag","kind":"drop","paths":["C:\\Desktop\\A.lnk"]})",
                      }));

    // Something that is not files (text from another program) is not ours.
    events.clear();
    // With no CF_HDROP on offer, the effect becomes none, and even a Drop reports nothing.
    FakeData text({});
    effect = DROPEFFECT_COPY;
    target->DragEnter(&text, 0, POINTL{10, 10}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    target->Drop(&text, 0, POINTL{10, 10}, &effect);
    EXPECT_TRUE(events.empty());
    target->Release();
}

TEST(FileDropTarget, TakesACopyWhereAllowedElseALinkAndNeverAMove) {
    struct Case {
        DWORD allowed;
        DWORD effect;
    };
    // Copy wins when it is allowed, then link; move alone is never taken, so a move-only drag or
    // one that allows nothing gives none.
    const Case cases[] = {
        {DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_COPY},
        {DROPEFFECT_COPY, DROPEFFECT_COPY},
        {DROPEFFECT_LINK, DROPEFFECT_LINK},
        {DROPEFFECT_LINK | DROPEFFECT_MOVE, DROPEFFECT_LINK},
        {DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {DROPEFFECT_NONE, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowed);
        EXPECT_EQ(file_drop_effect(c.allowed), c.effect);
        std::vector<std::string> events;
        // A new target for each case, so that no case's events carry over into the next.
        auto* target = new FileDropTarget([&events](std::string json) { events.push_back(std::move(json)); });
        FakeData files(wide_block(with_nuls(L"C:\\Desktop\\A.lnk\0\0")));
        DWORD effect = c.allowed;
        target->DragEnter(&files, 0, POINTL{10, 10}, &effect);
        EXPECT_EQ(effect, c.effect);
        effect = c.allowed;
        target->DragOver(0, POINTL{12, 12}, &effect);
        EXPECT_EQ(effect, c.effect);
        effect = c.allowed;
        target->Drop(&files, 0, POINTL{12, 12}, &effect);
        EXPECT_EQ(effect, c.effect);
        // A drag that can only be moved is refused, so it is never the page's either.
        EXPECT_EQ(events.size(), c.effect == DROPEFFECT_NONE ? 0u : 2u);
        target->Release();
    }
}

}  // namespace
}  // namespace velkaro
