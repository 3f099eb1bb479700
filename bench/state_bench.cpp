// The two state commands against their floors: loading against a plain DOM
// parse of the same file, saving against the bare write + flush + rename of
// the same bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include <rapidjson/document.h>

#include "host/bridge/bridge.hpp"
#include "host/bridge/json_out.hpp"
#include "host/commands.hpp"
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
    std::mt19937 rng(42);
    AppStateData state;
    state.groups.push_back(GroupRecord{"group-common", "Favorites", 10, "2024-05-01T08:30:00.123456700+00:00",
                                       "2024-05-01T08:30:00.123456700+00:00"});
    state.groups.push_back(GroupRecord{"group-ungrouped", "Ungrouped", 20, "2024-05-01T08:30:00.123456700+00:00",
                                       "2024-05-01T08:30:00.123456700+00:00"});
    for (int i = 0; i < entries; ++i) {
        ShortcutRecord r;
        r.id = "0f8c2b8e-6c1a-4b7e-9d2a-" + std::to_string(100000000000 + i);
        r.name = "Application " + std::to_string(i);
        r.originalShortcutPath = "C:\\Users\\someone\\Desktop\\Application " + std::to_string(i) + ".lnk";
        r.targetPath = "C:\\Program Files\\Vendor\\Application " + std::to_string(i) + "\\app.exe";
        r.arguments = "--profile default";
        r.workingDirectory = "C:\\Program Files\\Vendor\\Application " + std::to_string(i);
        r.iconPath = r.targetPath;
        r.iconDataUrl = icon_data_url(rng);
        r.groupId = "group-ungrouped";
        r.sortOrder = 10 * (i + 1);
        r.showCommand = "normal";
        r.createdAt = r.updatedAt = "2024-05-01T08:30:00.123Z";
        state.shortcuts.push_back(std::move(r));
    }
    return state;
}

struct Fixture {
    explicit Fixture(int entries) {
        folder = (std::filesystem::temp_directory_path() / ("velkaro-bench-" + std::to_string(entries))).string();
        std::filesystem::create_directories(folder);
        state = make_state(entries);
        document = write_state_document(state);
        save_request = R"({"id":1,"cmd":"save_app_state","args":{"state":)" + to_json(state) + "}}";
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
    for (auto _ : s) benchmark::DoNotOptimize(f.bridge.handle(R"({"id":1,"cmd":"get_app_state"})"));
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * f.document.size()));
}

void BM_LoadState(benchmark::State& s) {
    Fixture f(static_cast<int>(s.range(0)));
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

void BM_SaveAppState(benchmark::State& s) {
    Fixture f(static_cast<int>(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(f.bridge.handle(f.save_request));
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * f.document.size()));
}

// Floor (b): the bare write + flush + rename of the same bytes.
void BM_BareWriteFlushRename(benchmark::State& s) {
    Fixture f(static_cast<int>(s.range(0)));
    const std::string path = f.folder + "/velkaro.json";
    for (auto _ : s) benchmark::DoNotOptimize(replace_file_atomically(path, f.document));
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * f.document.size()));
}

#define VELKARO_SIZES ->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_GetAppState) VELKARO_SIZES;
BENCHMARK(BM_LoadState) VELKARO_SIZES;
BENCHMARK(BM_ReadAndDomParse) VELKARO_SIZES;
BENCHMARK(BM_SaveAppState) VELKARO_SIZES;
BENCHMARK(BM_BareWriteFlushRename) VELKARO_SIZES;

}  // namespace
}  // namespace velkaro

BENCHMARK_MAIN();
