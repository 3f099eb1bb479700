// The Windows shell's watch over the library's folder (Wine): a version that
// another program renames into place is reported once, on the window's
// thread, after the quiet time; other files of the folder are not.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include "host/shell/win32/library_watch_win.hpp"
#include "host/system/files.hpp"
#include "host/system/utf16_win.hpp"
#include "tests/win/win_test_folder.hpp"

namespace velkaro {
namespace {

// Pumps this thread's messages until pred holds or the time is up.
template <class Pred>
bool pump_until(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    }
    return pred();
}

TEST(LibraryWatchWin, AVersionRenamedIntoPlaceIsReportedOnceAfterTheQuietTime) {
    testing::WinTestFolder root;
    const std::string library = join_path(root.path(), "velkaro.json");
    ASSERT_TRUE(replace_file_atomically(library, "{}"));
    LibraryWatchWin watch;
    int reports = 0;
    const DWORD thread = ::GetCurrentThreadId();
    DWORD reported_on = 0;
    ASSERT_TRUE(watch.start(root.path(), "velkaro.json", [&] {
        ++reports;
        reported_on = ::GetCurrentThreadId();
    }));

    ASSERT_TRUE(replace_file_atomically(join_path(root.path(), "velkaro (conflicted copy).json"), "{}"));
    EXPECT_FALSE(pump_until([&] { return reports > 0; }, std::chrono::milliseconds(1200)));

    // A sync client's steps: a temporary, then a rename over the library.
    const std::string incoming = join_path(root.path(), ".sync-tmp");
    ASSERT_TRUE(replace_file_atomically(incoming, "{\"a\":1}"));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(::MoveFileExW(utf8_to_wide(incoming)->c_str(), utf8_to_wide(library)->c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(pump_until([&] { return reports > 0; }, std::chrono::milliseconds(5000)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(LibraryWatchWin::kQuietMs - 50));
    EXPECT_EQ(reported_on, thread);
    EXPECT_FALSE(pump_until([&] { return reports > 1; }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace velkaro
