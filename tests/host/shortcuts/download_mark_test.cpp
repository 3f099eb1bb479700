// The mark of a download: the Zone.Identifier text as Windows and browsers
// write it, the origin attribute of Linux browsers, and parse_shortcut
// answering where a shortcut came from.
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/bridge/json_out.hpp"
#include "host/shortcuts/download_mark.hpp"
#include "host/shortcuts/shortcut_service.hpp"
#include "test_support.hpp"

namespace velkaro {
namespace {

using Origin = std::optional<std::string>;

TEST(ZoneIdentifier, OnlyTheInternetZonesAreAMark) {
    const std::string utf16 = std::string("\xFF\xFE", 2) + [] {
        std::string out;
        for (char c : std::string("[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://u16.example/\r\n")) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    }();
    const std::pair<std::string, Origin> cases[] = {
        {"[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://page.example/\r\nHostUrl=https://dl.example/a.url\r\n",
         "https://dl.example/a.url"},
        {"[ZoneTransfer]\nZoneId=4\nHostUrl=https://dl.example/\n", "https://dl.example/"},
        {"[ZoneTransfer]\nZoneId=3\nReferrerUrl=https://page.example/\n", "https://page.example/"},
        {"[ZoneTransfer]\nZoneId=3\nHostUrl=\nReferrerUrl=https://page.example/\n", "https://page.example/"},
        {"[ZoneTransfer]\nZoneId=3\n", ""},
        {"[ZoneTransfer]\nZoneId=3", ""},  // no line end at the end
        {"[zonetransfer]\nzoneid = 3 \nhosturl= https://dl.example/ \n", "https://dl.example/"},
        {"\xEF\xBB\xBF[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://bom.example/\r\n", "https://bom.example/"},
        {utf16, "https://u16.example/"},
        {"[ZoneTransfer]\nZoneId=3\nZoneId=0\n", ""},  // the first counts
        {"[ZoneTransfer]\nZoneId=0\nZoneId=3\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=0\nHostUrl=https://x.example/\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=1\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=2\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=5\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=03\n", ""},
        {"[ZoneTransfer]\nZoneId=3x\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=-3\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=\n", std::nullopt},
        {"[ZoneTransfer]\nZoneId=99999999999999999999\n", std::nullopt},
        {"[ZoneTransfer]\nHostUrl=https://x.example/\n", std::nullopt},  // no ZoneId
        {"[Other]\nZoneId=3\n", std::nullopt},
        {"ZoneId=3\n", std::nullopt},  // outside any section
        {"[ZoneTransfer]\n[Other]\nZoneId=3\n", std::nullopt},
        {"", std::nullopt},
        {std::string("\0\xFF\xFE\x01garbage\n=\n[\n]", 14), std::nullopt},
        // An address that cannot be shown as it is: marked, origin unknown.
        {"[ZoneTransfer]\nZoneId=3\nHostUrl=https://x.example/\x1B[31m\n", ""},
        {"[ZoneTransfer]\nZoneId=3\nHostUrl=https://x.example/\xC3\n", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(zone_identifier_origin(text), expected) << text;
}

TEST(ZoneIdentifier, AHugeTextIsReadInOnePass) {
    std::string text = "[ZoneTransfer]\nZoneId=3\nHostUrl=https://dl.example/\n";
    text += std::string(8u << 20, 'x');
    text += "\n" + std::string(1u << 20, '\n');
    EXPECT_EQ(zone_identifier_origin(text), "https://dl.example/");
    EXPECT_EQ(zone_identifier_origin(std::string(8u << 20, '[')), std::nullopt);
}

bool keeps_user_attributes(const std::string& folder) {
    const std::string probe = folder + "/probe";
    test::write_text(probe, "x");
    const bool kept = ::setxattr(probe.c_str(), "user.velkaro.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return kept;
}

// A folder on a file system that keeps user attributes: the temporary
// folder, else one in the working folder (the build tree under ctest), since
// a temporary folder in memory may keep none.
class AttributeFolder {
public:
    AttributeFolder() {
        if (keeps_user_attributes(temp_.path())) {
            path_ = temp_.path();
            return;
        }
        own_ = std::filesystem::current_path() / ("velkaro-xattr-" + std::to_string(::getpid()));
        std::filesystem::create_directories(own_);
        if (keeps_user_attributes(own_.string())) path_ = own_.string();
    }
    ~AttributeFolder() {
        std::error_code ec;
        if (!own_.empty()) std::filesystem::remove_all(own_, ec);
    }
    // Empty when no file system here keeps them.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    test::TempDir temp_;
    std::filesystem::path own_;
    std::string path_;
};

TEST(DownloadOrigin, TheOriginAttributeOfABrowserIsTheMark) {
    AttributeFolder dir;
    if (dir.path().empty()) GTEST_SKIP() << "neither the temporary nor the working folder keeps user attributes";
    const std::string link = dir.file("Game.url");
    test::write_text(link, "[InternetShortcut]\nURL=https://game.example/\n");
    EXPECT_EQ(download_origin(link), std::nullopt);
    const auto mark = [&link](const std::string& value) {
        ASSERT_EQ(::setxattr(link.c_str(), "user.xdg.origin.url", value.data(), value.size(), 0), 0) << std::strerror(errno);
    };
    mark("https://dl.example/Game.url");
    EXPECT_EQ(download_origin(link), "https://dl.example/Game.url");
    mark("");
    EXPECT_EQ(download_origin(link), "");
    mark(std::string("https://x.example/\0tail", 23));
    EXPECT_EQ(download_origin(link), "");
    // Longer than is read: a mark all the same, its address unknown.
    mark("https://dl.example/" + std::string(kMaxDownloadMarkBytes - 18, 'a'));
    EXPECT_EQ(download_origin(link), "");
    // parse_shortcut answers it, and only a marked reading carries the member.
    mark("https://dl.example/Game.url");
    auto info = parse_shortcut(link);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->downloadedFrom, "https://dl.example/Game.url");
    EXPECT_NE(to_json(*info).find("\"downloadedFrom\":\"https://dl.example/Game.url\""), std::string::npos);
    ::removexattr(link.c_str(), "user.xdg.origin.url");
    info = parse_shortcut(link);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->downloadedFrom, std::nullopt);
    EXPECT_EQ(to_json(*info).find("downloadedFrom"), std::string::npos);
    // What is no regular file has no mark read.
    EXPECT_EQ(download_origin(dir.path()), std::nullopt);
    EXPECT_EQ(download_origin(dir.file("missing.url")), std::nullopt);
}

}  // namespace
}  // namespace velkaro
