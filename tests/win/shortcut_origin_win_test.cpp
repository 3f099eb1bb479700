// Where a shortcut and its icon come from, against the real system (Wine):
// the network forms of Windows paths are never opened for an icon, and the
// Zone.Identifier stream of a download is read as its mark.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "host/app/language.hpp"
#include "host/shortcuts/download_mark.hpp"
#include "host/shortcuts/icon_source.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "host/system/files.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"
#include "i18n/host/catalog.hpp"
#include "tests/win/win_test_folder.hpp"

namespace velkaro {
namespace {

std::wstring wide(const std::string& s) { return utf8_to_wide(s).value(); }

std::string shell32() {
    wchar_t folder[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    return wide_to_utf8({folder, n}) + "\\shell32.dll";
}

void write_link(const std::string& path, const std::string& target, const std::string& icon) {
    win::ComApartment apartment;
    win::ComPtr<IShellLinkW> link;
    ASSERT_EQ(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()), S_OK);
    link->SetPath(wide(target).c_str());
    if (!icon.empty()) link->SetIconLocation(wide(icon).c_str(), 3);
    win::ComPtr<IPersistFile> file;
    ASSERT_EQ(link.as(file), S_OK);
    ASSERT_EQ(file->Save(wide(path).c_str(), TRUE), S_OK);
}

class ShortcutOriginWin : public ::testing::Test {
protected:
    void SetUp() override { normalize_language("en-US"); }
    testing::WinTestFolder root;
};

// Each form reaches the very same local file, which would give an icon if
// it were opened: that none comes shows it was not.
TEST_F(ShortcutOriginWin, TheNetworkAndDeviceFormsOfAPathGiveNoIcon) {
    const std::string local = shell32();
    ASSERT_TRUE(extract_icon_data_url(local, "", 3));
    std::string forward = local;
    for (char& c : forward)
        if (c == '\\') c = '/';
    const std::string forms[] = {
        "\\\\?\\" + local, "\\\\.\\" + local, "\\?" "?\\" + local, "//?/" + forward, "\\\\?\\GLOBALROOT\\?" "?\\" + local,
        "\\\\localhost\\C$\\" + local.substr(3), "\\\\host\\share\\i.ico", "file:///" + forward,
    };
    for (const std::string& form : forms) {
        EXPECT_FALSE(icon_path_allowed(form)) << form;
        auto url = extract_icon_data_url(form, form, 3);
        ASSERT_FALSE(url) << form;
        EXPECT_EQ(url.error(), localize("err.icon")) << form;
    }
    EXPECT_TRUE(icon_path_allowed(local));
    EXPECT_FALSE(on_network_drive(local));
    EXPECT_TRUE(on_network_drive("\\\\host\\share\\i.ico"));

    // At import: the icon location of a link the shell wrote, and its target.
    const std::string icon_link = join_path(root.path(), "Icon.lnk");
    write_link(icon_link, join_path(root.path(), "missing.exe"), "\\\\?\\" + local);
    const std::string target_link = join_path(root.path(), "Target.lnk");
    write_link(target_link, "\\\\?\\" + local, "");
    for (const std::string& link : {icon_link, target_link}) {
        auto info = parse_shortcut(link);
        ASSERT_TRUE(info) << link << ": " << info.error();
        EXPECT_EQ(info->iconDataUrl, "") << link;
    }
    const std::string plain_link = join_path(root.path(), "Plain.lnk");
    write_link(plain_link, join_path(root.path(), "missing.exe"), local);
    auto plain = parse_shortcut(plain_link);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_NE(plain->iconDataUrl, "");
}

// Writes the stream as the system and browsers write it, beside the file.
// Wine (8.0) keeps no streams: it makes a file of that name beside the
// shortcut, which the host opens and reads by the same name all the same.
bool write_stream(const std::string& file, const std::string& text) {
    win::FileHandle stream(::CreateFileW((wide(file) + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!stream) return false;
    DWORD written = 0;
    return ::WriteFile(stream.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

TEST_F(ShortcutOriginWin, TheZoneIdentifierStreamIsTheMarkOfADownload) {
    const std::string link = join_path(root.path(), "Game.url");
    ASSERT_TRUE(replace_file_atomically(link, "[InternetShortcut]\r\nURL=https://game.example/\r\n"));
    EXPECT_EQ(download_origin(link), std::nullopt);
    if (!write_stream(link, "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://dl.example/Game.url\r\n"))
        GTEST_SKIP() << "this system keeps no alternate data streams (error " << ::GetLastError() << ")";
    // The file itself is unchanged: the mark lies beside it.
    EXPECT_EQ(read_whole_file(link).value_or(""), "[InternetShortcut]\r\nURL=https://game.example/\r\n");
    EXPECT_EQ(download_origin(link), "https://dl.example/Game.url");
    auto info = parse_shortcut(link);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->downloadedFrom, "https://dl.example/Game.url");
    ASSERT_TRUE(write_stream(link, "[ZoneTransfer]\r\nZoneId=2\r\n"));
    EXPECT_EQ(download_origin(link), std::nullopt);
    ASSERT_TRUE(write_stream(link, "[ZoneTransfer]\r\nZoneId=4\r\n" + std::string(64u << 10, ';')));
    EXPECT_EQ(download_origin(link), "");
    // A folder has no mark read.
    EXPECT_EQ(download_origin(root.path()), std::nullopt);
}

}  // namespace
}  // namespace velkaro
