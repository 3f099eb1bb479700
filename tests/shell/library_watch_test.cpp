// The GTK shell's watch over the library's folder: a version renamed into
// place by another program is reported once, after the quiet time; other
// files of the folder are not.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "host/shell/gtk/library_watch_gtk.hpp"
#include "tests/host/test_folder.hpp"

namespace velkaro {
namespace {

// Runs the main loop until pred holds or the time is up.
template <class Pred>
bool run_until(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(5000);
    return pred();
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(LibraryWatchGtk, AVersionRenamedIntoPlaceIsReportedOnceAfterTheQuietTime) {
    testing::TestFolder folder;
    write(folder.file("velkaro.json"), "{}");
    LibraryWatchGtk watch;
    int reports = 0;
    ASSERT_TRUE(watch.start(folder.path(), "velkaro.json", [&] { ++reports; }));

    // Another file of the folder is none of the library's business.
    write(folder.file("velkaro (conflicted copy).json"), "{}");
    EXPECT_FALSE(run_until([&] { return reports > 0; }, std::chrono::milliseconds(1200)));

    // A sync client writes in steps: a temporary, then a rename over the file.
    const auto started = std::chrono::steady_clock::now();
    write(folder.file(".sync-tmp"), "{\"a\":1}");
    std::filesystem::rename(folder.file(".sync-tmp"), folder.file("velkaro.json"));
    ASSERT_TRUE(run_until([&] { return reports > 0; }, std::chrono::milliseconds(5000)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(LibraryWatchGtk::kQuietMs));
    EXPECT_FALSE(run_until([&] { return reports > 1; }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace velkaro
