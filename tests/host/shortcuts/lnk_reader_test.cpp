// Our .lnk reader on real links made by Windows, on links built here to show
// one field each, on damaged input, and against liblnk's lnkinfo.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "host/shortcuts/lnk_reader.hpp"
#include "test_support.hpp"

namespace velkaro {
namespace {

using test::data_path;
using test::read_bytes;

std::expected<ShortcutInfo, std::string> read_fixture(const std::string& name) {
    const auto bytes = read_bytes(data_path("lnk/" + name));
    auto fields = read_lnk(bytes);
    if (!fields) return std::unexpected(fields.error());
    return shortcut_info_from_fields(name, *fields);
}

struct Expected {
    const char* file;
    const char* target;
    const char* arguments;
    const char* working_directory;
    const char* icon_path;
    std::int32_t icon_index;
    const char* description;
    const char* show;
};

TEST(LnkReader, ReadsTheFieldsOfRealLinks) {
    const Expected cases[] = {
        // Link info and item list agree; show command 1.
        {"lnkparse3/microsoft_example.lnk", "C:\\test\\a.txt", "", "C:\\test", "C:\\test\\a.txt", 0, "", "normal"},
        // The environment block keeps the raw target; comment and icon location.
        {"lnkparse3/console_properties_block.lnk", "%SystemRoot%\\syswow64\\WindowsPowerShell\\v1.0\\powershell.exe", "",
         "%HOMEDRIVE%%HOMEPATH%", "%SystemRoot%\\syswow64\\WindowsPowerShell\\v1.0\\powershell.exe", 0,
         "Performs object-based (command-line) functions", "normal"},
        {"lnkparse3/decoding_error2.lnk", "%COMSPEC%", "/C .\\WindowsServices\\movemenoreg.vbs", "",
         "%windir%\\system32\\SHELL32.dll", 7, "", "minimized"},
        {"pylnk/send_to_fax.lnk", "%windir%\\system32\\WFS.exe", "/SendTo", "", "%windir%\\system32\\WFSR.dll", 0,
         "@%windir%\\system32\\FXSRESM.dll,-121", "normal"},
        // Unicode long names of the item list (the link info holds ANSI text).
        {"lnkparse3/sample6.lnk",
         "C:\\Youdao\\ShoppingAssistant\\ie\\4.4\\\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8\xE6\xAD\xA3\xE5\x9C\xA8\xE5\x8A\xA0"
         "\xE8\xBD\xBD\xEF\xBC\x88\xE6\x8B\xA6\xE6\x88\xAA\xE8\xAF\xB7\xE5\x85\x81\xE8\xAE\xB8\xEF\xBC\x89.exe",
         "/vendor:youdao%20/P%20%22C:/Youdao/ShoppingAssistant/ie/4.4", "C:\\Youdao\\ShoppingAssistant\\ie\\4.4",
         "%SystemDrive%\\b5tcj\\e25d12f380_96.ico", 0, "", "minimized"},
        // A root the shell must resolve (user files): the link info's path.
        {"lnkparse3/decoding_error.lnk",
         "C:\\Users\\Ibrahim\\Desktop\\PostDoc\\20190101 - 20191231 KU Leuven MD SPICY\\publications\\02_Majd\\Majd Py "
         "FT-IR\\.CSV file",
         "", "",
         "C:\\Users\\Ibrahim\\Desktop\\PostDoc\\20190101 - 20191231 KU Leuven MD SPICY\\publications\\02_Majd\\Majd Py "
         "FT-IR\\.CSV file",
         0, "", "normal"},
        {"pylnk/net_folder1_file1.lnk", "\\\\192.168.138.2\\storage\\Downloads\\folder1\\file1.txt", "",
         "\\\\192.168.138.2\\storage\\Downloads\\folder1", "\\\\192.168.138.2\\storage\\Downloads\\folder1\\file1.txt", 0,
         "", "normal"},
        {"pylnk/local_disk.lnk", "C:\\", "", "", "C:\\", 0, "", "normal"},
        // No file-system target (an app): empty target, icon path copies it.
        {"pylnk/uwp_calc.lnk", "", "", "", "", 0, "", "normal"},
        // Broken link info: the item list still names the target.
        {"lnkparse3/broken_link_info.lnk", "C:\\Program Files\\xt\\xt.exe", "", "C:\\Program Files\\xt",
         "C:\\Program Files\\xt\\xt.exe", 0, "", "normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto info = read_fixture(c.file);
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info->targetPath, c.target);
        EXPECT_EQ(info->arguments, c.arguments);
        EXPECT_EQ(info->workingDirectory, c.working_directory);
        EXPECT_EQ(info->iconPath, c.icon_path);
        EXPECT_EQ(info->iconIndex, c.icon_index);
        EXPECT_EQ(info->description, c.description);
        EXPECT_EQ(info->showCommand, c.show);
    }
}

TEST(LnkReader, RefusesDamagedFilesWithAReason) {
    // lnkinfo refuses these two as well: an extra-data block that runs past
    // the end of the file, and a string whose length runs past it.
    for (const char* name : {"lnkparse3/extra_data.lnk", "lnkparse3/padded_cli_arguments.lnk"}) {
        auto info = read_fixture(name);
        ASSERT_FALSE(info) << name;
        EXPECT_NE(info.error().find("past the end"), std::string::npos) << info.error();
    }
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    EXPECT_FALSE(read_lnk(text));
    EXPECT_FALSE(read_lnk({}));
    auto wrong_class = read_bytes(data_path("lnk/lnkparse3/microsoft_example.lnk"));
    wrong_class[5] ^= 1;
    auto refused = read_lnk(wrong_class);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("class identifier"), std::string::npos);
}

using test::LinkBuilder;
using test::kName;
using test::kWorkingDir;
using test::kArguments;
using test::kIconLocation;


TEST(LnkReader, ShowCommandHotkeyAndRawTarget) {
    LinkBuilder b;
    b.show = 3;
    b.hotkey = 0x0374;  // Ctrl+Shift+F5
    b.icon_index = -16;
    b.flags |= 1u << 9;  // environment target
    b.env_block(0xA0000001, u"%windir%\\system32\\notepad.exe");
    b.strings[kArguments] = u"\"a b\" c";
    b.strings[kIconLocation] = u"%SystemRoot%\\system32\\shell32.dll";
    auto fields = read_lnk(b.build());
    ASSERT_TRUE(fields) << fields.error();
    const ShortcutInfo info = shortcut_info_from_fields("x.lnk", *fields);
    EXPECT_EQ(info.targetPath, "%windir%\\system32\\notepad.exe");
    EXPECT_EQ(info.hotkey, "884");
    EXPECT_EQ(info.showCommand, "maximized");
    EXPECT_EQ(info.iconIndex, -16);
    EXPECT_EQ(info.arguments, "\"a b\" c");
    EXPECT_EQ(info.iconPath, "%SystemRoot%\\system32\\shell32.dll");
}

TEST(LnkReader, FieldsAreCutAtTheirBufferSizes) {
    LinkBuilder b;
    b.strings[kName] = std::u16string(2000, u'd');
    b.strings[kWorkingDir] = std::u16string(300, u'w');
    b.strings[kArguments] = std::u16string(5000, u'a');
    b.strings[kIconLocation] = u"i\xD800";  // unpaired surrogate
    auto fields = read_lnk(b.build());
    ASSERT_TRUE(fields) << fields.error();
    const ShortcutInfo info = shortcut_info_from_fields("x.lnk", *fields);
    EXPECT_EQ(info.description.size(), 1023u);
    EXPECT_EQ(info.workingDirectory.size(), 259u);
    EXPECT_EQ(info.arguments.size(), 4095u);
    EXPECT_EQ(info.iconPath, "i\xEF\xBF\xBD");
}

std::vector<std::string> fixture_files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_path("lnk")))
        if (entry.path().extension() == ".lnk")
            files.push_back(std::filesystem::relative(entry.path(), data_path("lnk")).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(LnkReader, DamagedCopiesNeverCrashOrOverread) {
    // Every truncation of every fixture, and seeded random bit flips and byte
    // overwrites; the reader must answer fields or a reason each time.
    std::mt19937 random(20261213);
    std::size_t refused = 0, read = 0;
    for (const auto& name : fixture_files()) {
        const auto original = read_bytes(data_path("lnk/" + name));
        for (std::size_t len = 0; len < original.size(); ++len) {
            const std::vector<std::uint8_t> cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(len));
            auto r = read_lnk(cut);
            (r ? read : refused) += 1;
            if (!r) {
                EXPECT_FALSE(r.error().empty());
            }
        }
        for (int round = 0; round < 300; ++round) {
            auto copy = original;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = random() % copy.size();
                if (random() % 2)
                    copy[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                else
                    copy[at] = static_cast<std::uint8_t>(random());
            }
            auto r = read_lnk(copy);
            (r ? read : refused) += 1;
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(read, 0u);
}

// "Key : value" lines of lnkinfo's report.
std::map<std::string, std::string> lnkinfo_fields(const std::string& report) {
    std::map<std::string, std::string> out;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos || line.empty() || line[0] != '\t' || line[1] == '\t') continue;
        std::string key = line.substr(1, colon - 1);
        while (!key.empty() && (key.back() == '\t' || key.back() == ' ')) key.pop_back();
        out.emplace(key, line.substr(colon + 2));
    }
    return out;
}

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(LnkReader, AgreesWithLnkinfo) {
    if (!test::run_tool("lnkinfo", "true")) GTEST_SKIP() << "lnkinfo is not installed";
    for (const auto& name : fixture_files()) {
        SCOPED_TRACE(name);
        const auto report = test::run_tool("lnkinfo", "lnkinfo '" + data_path("lnk/" + name) + "' 2>&1");
        ASSERT_TRUE(report);
        auto ours = read_fixture(name);
        if (report->find("Unable to open") != std::string::npos) {
            EXPECT_FALSE(ours) << "lnkinfo refuses this file";
            continue;
        }
        ASSERT_TRUE(ours) << ours.error();
        auto theirs = lnkinfo_fields(*report);
        auto value = [&theirs](const char* key) { return theirs.count(key) ? theirs[key] : std::string(); };
        EXPECT_EQ(ours->arguments, value("Command line arguments"));
        EXPECT_EQ(ours->workingDirectory, value("Working directory"));
        EXPECT_EQ(ours->description, value("Description"));
        EXPECT_EQ(std::to_string(ours->iconIndex), value("Icon index"));
        if (theirs.count("Icon location")) {
            EXPECT_EQ(ours->iconPath, value("Icon location"));
        }
        // The target: the stored environment form when there is one. Else our
        // reader prefers the item list's names, as the link API does, where
        // lnkinfo shows the link info's local path; they agree where that
        // path is plain ASCII (sample6's local path is ANSI text of a Chinese
        // code page, its item list holds the Unicode names).
        if (theirs.count("Environment variables location")) {
            EXPECT_EQ(ours->targetPath, value("Environment variables location"));
        } else if (theirs.count("Local path") && ascii(value("Local path")) && name != "lnkparse3/sample6.lnk") {
            EXPECT_EQ(ours->targetPath, value("Local path"));
        } else if (theirs.count("Network path") && !theirs.count("Local path")) {
            // A mapped drive: the item list names Z:\..., the link info the
            // share \\server\share\...; the rest of the path agrees.
            const std::string unc = value("Network path");
            const std::string& target = ours->targetPath;
            if (target.size() > 2 && target[1] == ':') {
                const std::size_t share_end = unc.find('\\', unc.find('\\', 2) + 1);
                ASSERT_NE(share_end, std::string::npos) << unc;
                EXPECT_EQ(target.substr(2), unc.substr(share_end));
            } else {
                EXPECT_EQ(target, unc);
            }
        }
        // Not compared: lnkinfo 20181227 prints the header's file-size field
        // (bytes 0x34..0x37) as "Show Window value" and its low half as "Hot
        // Key value"; the format puts the show command at 0x3C and the hot key
        // at 0x40 (Microsoft's own example file holds show command 1 there,
        // which lnkinfo reports as 0).
    }
}

}  // namespace
}  // namespace velkaro

namespace velkaro {
namespace {

// An ID list of "This PC" and drive C:. The root item holds its size, type,
// sort index and the 16-byte class id; one that ends early must not borrow
// the next item's bytes to complete the class id. Here the next item's size
// field equals the class id's last two bytes, so the borrowed bytes would
// match.
TEST(LnkReader, ARootItemTooShortForItsClassIdNamesNoPath) {
    const std::uint8_t this_pc[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                      0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
    auto link_with_root = [&](std::size_t root_size) {
        std::vector<std::uint8_t> root = {static_cast<std::uint8_t>(root_size), 0, 0x1F, 0x50};
        root.insert(root.end(), this_pc, this_pc + root_size - 4);
        const std::size_t volume_size = 0x9D30;
        std::vector<std::uint8_t> volume(volume_size, 0);
        volume[0] = 0x30;
        volume[1] = 0x9D;
        volume[2] = 0x2F;
        volume[3] = 'C';
        volume[4] = ':';
        volume[5] = '\\';
        std::vector<std::uint8_t> list = root;
        list.insert(list.end(), volume.begin(), volume.end());
        list.insert(list.end(), {0, 0});
        test::LinkBuilder builder;
        builder.flags |= 0x01;  // has an ID list
        auto d = builder.build();
        std::vector<std::uint8_t> sized = {static_cast<std::uint8_t>(list.size()),
                                           static_cast<std::uint8_t>(list.size() >> 8)};
        sized.insert(sized.end(), list.begin(), list.end());
        d.insert(d.begin() + 0x4C, sized.begin(), sized.end());
        return d;
    };
    auto whole = read_lnk(link_with_root(20));
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->target_path, u"C:\\");
    auto short_root = read_lnk(link_with_root(18));
    ASSERT_TRUE(short_root) << short_root.error();
    EXPECT_EQ(short_root->target_path, u"");
}

}  // namespace
}  // namespace velkaro
