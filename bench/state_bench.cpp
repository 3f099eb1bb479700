// The two state commands against their floors: loading against a plain DOM
// parse of the same file, saving against the bare write + flush + rename of
// the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>

#include <rapidjson/document.h>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/app/commands.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "host/state/state_json.hpp"
#include "host/system/files.hpp"

namespace velkaro {
namespace {

// About what a 32 x 32 RGBA icon compresses to: 2.4 KB of PNG, 3.2 KB of Base64.
std::string icon_data_url(std::mt19937& rng) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:image/png;base64,iVBORw0KGgo";
    for (int i = 0; i < 3200; ++i) url.push_back(alphabet[rng() % 64]);
    return url;
}

AppStateData make_state(int entries) {
    // A fixed seed makes each entry count produce the same icons, and so the same document bytes,
    // on every run.
    std::mt19937 rng(42);
    AppStateData state;
    state.groups.push_back(GroupRecord{"group-common", "Favorites", 10, "2024-05-01T08:30:00.123456700+00:00",
                                       "2024-05-01T08:30:00.123456700+00:00"});
    state.groups.push_back(GroupRecord{"group-ungrouped", "Ungrouped", 20, "2024-05-01T08:30:00.123456700+00:00",
                                       "2024-05-01T08:30:00.123456700+00:00"});
    for (int i = 0; i < entries; ++i) {
        ShortcutRecord r;
        // Adding 100000000000 gives every id the same 12-digit suffix, distinct for each i.
        r.id = "0f8c2b8e-6c1a-4b7e-9d2a-" + std::to_string(100000000000 + i);
        r.name = "Application " + std::to_string(i);
        r.originalShortcutPath = "C:\\Users\\someone\\Desktop\\Application " + std::to_string(i) + ".lnk";
        r.targetPath = "C:\\Program Files\\Vendor\\Application " + std::to_string(i) + "\\app.exe";
        r.arguments = "--profile default";
        r.workingDirectory = "C:\\Program Files\\Vendor\\Application " + std::to_string(i);
        r.iconPath = r.targetPath;
        r.iconDataUrl = icon_data_url(rng);
        r.groupId = "group-ungrouped";
        // Sort orders 10, 20, 30, and so on.
        r.sortOrder = 10 * (i + 1);
        r.showCommand = "normal";
        r.createdAt = r.updatedAt = "2024-05-01T08:30:00.123Z";
        state.shortcuts.push_back(std::move(r));
    }
    return state;
}

// Members are initialized in declaration order: shell, store, context (which holds both), table,
// then bridge. folder is assigned later, in the constructor body, which works because the store's
// lambda reads folder only when it is called.
struct Fixture {
    explicit Fixture(int entries) {
        folder = (std::filesystem::temp_directory_path() / ("velkaro-bench-" + std::to_string(entries))).string();
        std::filesystem::create_directories(folder);
        state = make_state(entries);
        document = write_state_document(state);
        save_request = R"({"id":1,"cmd":"save_app_state","args":{"state":)" + to_json(state) + "}}";
        // The state file exists before any timing, so loading and the DOM floor read a real file
        // of this size.
        store.save_state(state);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    std::string folder;
    SimulatedShell shell{""};
    StateStore store{[this]() -> Result<std::string> { return folder; }};
    HostContext context{shell, store};
    CommandTable table = [this] {
        CommandTable t;
        register_host_commands(t, context);
        return t;
    }();
    Bridge bridge{table};
    AppStateData state;
    std::string document;
    std::string save_request;
};

void BM_GetAppState(benchmark::State& s) {
    Fixture f(static_cast<int>(s.range(0)));
    // Goes through the bridge, so the time covers loading the file and writing the reply JSON.
    // Bytes count the file's size, not the reply's.
    for (auto _ : s) benchmark::DoNotOptimize(f.bridge.handle(R"({"id":1,"cmd":"get_app_state"})"));
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * f.document.size()));
}

void BM_LoadState(benchmark::State& s) {
    Fixture f(static_cast<int>(s.range(0)));
    // The store alone, with no bridge and no reply JSON.
    for (auto _ : s) benchmark::DoNotOptimize(f.store.load_state());
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * f.document.size()));
}

// Floor (a): read the same file and parse it into a general-purpose DOM.
void BM_ReadAndDomParse(benchmark::State& s) {
    Fixture f(static_cast<int>(s.range(0)));
    const std::string path = f.folder + "/velkaro.json";
    for (auto _ : s) {
        auto text = read_whole_file(path);
        rapidjson::Document doc;
        doc.Parse(text->data(), text->size());
        benchmark::DoNotOptimize(doc.IsObject());
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * f.document.size()));
}

// std::clock counts CPU time for the whole process, in CLOCKS_PER_SEC ticks, here turned into
// milliseconds.
double process_cpu_ms() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// save_app_state against its floor, the bare write + flush + rename of the
// same bytes, timed in turns within each iteration: a shared machine's load
// then weighs on both sides alike. Prints both times and their ratio.
void BM_SaveAgainstFloor(benchmark::State& s) {
    using Clock = std::chrono::steady_clock;
    Fixture f(static_cast<int>(s.range(0)));
    const std::string path = f.folder + "/velkaro.json";
    Clock::duration save{}, floor{};
    double save_cpu = 0, floor_cpu = 0;
    bool save_first = true;
    for (auto _ : s) {
        // Adds the CPU milliseconds to the given total and answers the elapsed wall time.
        auto timed = [](auto&& fn, double& cpu) {
            const auto start = Clock::now();
            const double cpu_start = process_cpu_ms();
            fn();
            cpu += process_cpu_ms() - cpu_start;
            return Clock::now() - start;
        };
        auto run_save = [&] {
            save += timed([&] { benchmark::DoNotOptimize(f.bridge.handle(f.save_request)); }, save_cpu);
        };
        auto run_floor = [&] {
            floor += timed([&] { benchmark::DoNotOptimize(replace_file_atomically(path, f.document)); }, floor_cpu);
        };
        // The order alternates each iteration, so neither side always runs second.
        if (save_first) run_save(), run_floor();
        else run_floor(), run_save();
        save_first = !save_first;
    }
    const double n = static_cast<double>(s.iterations());
    // Each counter is a per-iteration average. The ratio is total save time over total floor time,
    // so 12 ms against 4 ms reads 3.
    s.counters["save_ms"] = std::chrono::duration<double, std::milli>(save).count() / n;
    s.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor).count() / n;
    s.counters["save_cpu_ms"] = save_cpu / n;
    s.counters["floor_cpu_ms"] = floor_cpu / n;
    s.counters["ratio"] = std::chrono::duration<double>(save) / std::chrono::duration<double>(floor);
}

// Each benchmark runs at 100, 1000 and 5000 entries. At about 3.2 KB of icon per entry, the
// largest file holds some 16 MB of icons.
#define VELKARO_SIZES ->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_GetAppState) VELKARO_SIZES;
BENCHMARK(BM_LoadState) VELKARO_SIZES;
BENCHMARK(BM_ReadAndDomParse) VELKARO_SIZES;
BENCHMARK(BM_SaveAgainstFloor) VELKARO_SIZES;

}  // namespace
}  // namespace velkaro

BENCHMARK_MAIN();
