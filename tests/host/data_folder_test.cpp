// Where the program keeps its data: the per-user folder, or a folder beside
// the program when a portable marker lies there.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/system/app_folder.hpp"
#include "host/system/data_folder.hpp"
#include "host/system/files.hpp"
#include "tests/host/test_folder.hpp"

namespace velkaro {
namespace {

struct MarkerCase {
    const char* name;
    std::function<void(const std::string& program)> prepare;
    bool portable;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class PortableMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(PortableMarkerTest, OnlyAFileNamedAsTheMarkerMakesTheCopyPortable) {
    testing::TestFolder program;
    GetParam().prepare(program.path());

    Result<std::optional<std::string>> folder = portable_data_folder(program.path());

    ASSERT_TRUE(folder) << folder.error();
    if (GetParam().portable) {
        EXPECT_EQ(*folder, join_path(program.path(), "velkaro-data"));
    } else {
        EXPECT_FALSE(*folder);
    }
}

#ifdef _WIN32
constexpr bool kNamesIgnoreCase = true;
#else
constexpr bool kNamesIgnoreCase = false;
#endif

INSTANTIATE_TEST_SUITE_P(
    Markers, PortableMarkerTest,
    ::testing::Values(
        MarkerCase{"no_marker", [](const std::string&) {}, false},
        MarkerCase{"empty_marker_file", [](const std::string& p) { testing::write_text(p + "/velkaro.portable", ""); },
                   true},
        MarkerCase{"marker_with_text", [](const std::string& p) { testing::write_text(p + "/velkaro.portable", "x"); },
                   true},
        MarkerCase{"folder_of_that_name",
                   [](const std::string& p) { std::filesystem::create_directory(p + "/velkaro.portable"); }, false},
        // Names compare the file system's way.
        MarkerCase{"other_case_of_the_name",
                   [](const std::string& p) { testing::write_text(p + "/Velkaro.Portable", ""); },
                   kNamesIgnoreCase},
        MarkerCase{"data_folder_alone", [](const std::string& p) { std::filesystem::create_directory(p + "/velkaro-data"); },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortableMarker, AMarkerThatCannotBeExaminedIsAnError) {
#ifdef _WIN32
    GTEST_SKIP() << "a link that points at itself needs POSIX links";
#endif
    // A link that points at itself cannot be followed to anything.
    testing::TestFolder program;
    std::filesystem::create_symlink("velkaro.portable", program.file("velkaro.portable"));
    Result<std::optional<std::string>> folder = portable_data_folder(program.path());
    ASSERT_FALSE(folder);
    EXPECT_FALSE(folder.error().empty());
}

TEST(ProgramFolder, IsTheFolderTheRunningProgramLiesIn) {
    Result<std::string> folder = program_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(std::filesystem::canonical(*folder), std::filesystem::canonical(VELKARO_TEST_PROGRAM_FOLDER));
}

TEST(DataFolder, WithoutAMarkerIsThePerUserFolder) {
    // The test programs' folder holds no marker.
    Result<std::string> folder = data_folder("com.example.test");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, *app_data_folder("com.example.test"));
}

// A valid D-Bus name (GApplication's id) and Windows object name: dotted
// elements of letters, digits and '_', none starting with a digit.
bool is_bus_name(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    bool element_start = true;
    for (char c : name) {
        if (c == '.') {
            if (element_start) return false;
            element_start = true;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (!(digit || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        if (element_start && digit) return false;
        element_start = false;
    }
    return !element_start;
}

TEST(InstanceIdentifier, OneInstancePerLibrary) {
    // The per-user library keeps the identifier the installer looks for.
    EXPECT_EQ(instance_identifier("com.velkaro.app", std::nullopt), "com.velkaro.app");
    // A portable copy is a program of its own, and so is each other copy.
    const std::string first = instance_identifier("com.velkaro.app", std::string("/media/stick/velkaro/velkaro-data"));
    const std::string second = instance_identifier("com.velkaro.app", std::string("/opt/velkaro/velkaro-data"));
    for (const std::string& name : {first, second}) {
        EXPECT_EQ(name.rfind("com.velkaro.app.portable_", 0), 0u) << name;
        EXPECT_TRUE(is_bus_name(name)) << name;
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(instance_identifier("com.velkaro.app", std::string("/opt/velkaro/velkaro-data")), second);
    // Two spellings of one folder are one library where names ignore case.
    EXPECT_EQ(instance_identifier("com.velkaro.app", std::string("E:\\Tools\\velkaro-data")) ==
                  instance_identifier("com.velkaro.app", std::string("e:/tools/VELKARO-DATA")),
              kNamesIgnoreCase);
}

}  // namespace
}  // namespace velkaro
