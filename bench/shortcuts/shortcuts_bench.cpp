// parse_shortcut per file on the fixture corpus: in process, and as a whole
// process per file for our reader (velkaro-lnkdump) and liblnk's lnkinfo in
// the same run. One iteration is one file, taken in turn from the corpus.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/shortcuts/shortcut_service.hpp"

extern char** environ;

namespace {

// The links lnkinfo can read (it refuses these two, as our reader does).
std::vector<std::string> corpus() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(VELKARO_LNK_DATA)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".lnk" && name != "extra_data.lnk" && name != "padded_cli_arguments.lnk")
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

const std::vector<std::string>& files() {
    static const std::vector<std::string> list = corpus();
    return list;
}

// Links whose icon location names a real .ico, so that every call also
// reads the icon, draws it at 32 x 32, encodes the PNG and the data URL.
// A scratch folder removed when the program ends.
struct ScratchDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velkaro-bench-" + std::to_string(::getpid()));
    ScratchDir() { std::filesystem::create_directories(path); }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::vector<std::string>& icon_links() {
    static const ScratchDir scratch;
    static const std::vector<std::string> list = [] {
        const auto& dir = scratch.path;
        std::vector<std::string> out;
        for (const char* ico : {"ship.ico", "litexl.ico", "wiki.ico"}) {
            const auto icon = dir / ico;
            std::filesystem::copy_file(std::filesystem::path(VELKARO_LNK_DATA) / ".." / "icons" / ico, icon,
                                       std::filesystem::copy_options::overwrite_existing);
            // Microsoft's example link with an icon location string appended.
            std::ifstream in(std::filesystem::path(VELKARO_LNK_DATA) / "lnkparse3" / "microsoft_example.lnk",
                             std::ios::binary);
            std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const std::string icon_path = icon.string();
            bytes[0x14] |= 0x40;  // has icon location
            // The icon location is the last string; the example ends with a
            // 0x60-byte tracker block and the 4-byte terminal block.
            const std::size_t extra = bytes.size() - 4 - 0x60;
            std::vector<char> text;
            text.push_back(static_cast<char>(icon_path.size()));
            text.push_back(static_cast<char>(icon_path.size() >> 8));
            for (char c : icon_path) {
                text.push_back(c);
                text.push_back(0);
            }
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(extra), text.begin(), text.end());
            const auto link = dir / (std::string(ico) + ".lnk");
            std::ofstream(link, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.push_back(link.string());
        }
        return out;
    }();
    return list;
}

void BM_ParseShortcut_InProcess(benchmark::State& state) {
    std::size_t i = 0, failed = 0;
    for (auto _ : state) {
        auto info = velkaro::parse_shortcut(files()[i++ % files().size()]);
        failed += info ? 0 : 1;
        benchmark::DoNotOptimize(info);
    }
    state.counters["failed"] = static_cast<double>(failed);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseShortcut_InProcess)->Unit(benchmark::kMicrosecond);

void BM_ParseShortcut_WithIcon_InProcess(benchmark::State& state) {
    std::size_t i = 0, without_icon = 0;
    for (auto _ : state) {
        auto info = velkaro::parse_shortcut(icon_links()[i++ % icon_links().size()]);
        without_icon += info && !info->iconDataUrl.empty() ? 0 : 1;
        benchmark::DoNotOptimize(info);
    }
    state.counters["without_icon"] = static_cast<double>(without_icon);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseShortcut_WithIcon_InProcess)->Unit(benchmark::kMicrosecond);

// Runs program file > /dev/null and answers its exit status.
int run_quiet(const char* program, const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void process_per_file(benchmark::State& state, const char* program) {
    if (run_quiet(program, files()[0]) < 0) {
        state.SkipWithError("program not available");
        return;
    }
    std::size_t i = 0, failed = 0;
    for (auto _ : state) failed += run_quiet(program, files()[i++ % files().size()]) == 0 ? 0 : 1;
    state.counters["failed"] = static_cast<double>(failed);
    state.SetItemsProcessed(state.iterations());
}

void BM_Process_VelkaroLnkdump(benchmark::State& state) { process_per_file(state, VELKARO_LNKDUMP_PATH); }
BENCHMARK(BM_Process_VelkaroLnkdump)->Unit(benchmark::kMicrosecond);

void BM_Process_Lnkinfo(benchmark::State& state) { process_per_file(state, "lnkinfo"); }
BENCHMARK(BM_Process_Lnkinfo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
