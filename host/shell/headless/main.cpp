// velkaro-headless: the real host core behind a simulated shell, speaking the
// bridge protocol over standard input and output, one JSON text per line. It
// drives the host from tests and from the UI's end-to-end runs.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "host/bridge/bridge.hpp"
#include "host/app/commands.hpp"
#include "host/app/host_context.hpp"
#include "host/app/language.hpp"
#include "host/shell/headless/sim_controls.hpp"
#include "host/app/shell_facilities.hpp"
#include "host/shell/headless/simulated_shell.hpp"
#include "host/app/startup.hpp"

namespace {

int run(const std::string& data_folder);

// One line of input into line, at most limit bytes of it: the rest of a
// longer line is read and dropped, never held, and too_long says so (line
// then keeps its first bytes). False at the end of the input.
bool read_line(std::istream& in, std::string& line, std::size_t limit, bool& too_long) {
    line.clear();
    too_long = false;
    char chunk[65536];
    for (;;) {
        in.getline(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        const bool partial = in.fail() && !in.eof() && got == sizeof chunk - 1;  // no line end yet
        if (got == 0 && in.fail()) return !line.empty() || too_long;
        const std::size_t text = partial || in.eof() ? got : got - 1;
        if (!too_long && line.size() + text <= limit) {
            line.append(chunk, text);
        } else if (!too_long) {
            too_long = true;
            line.resize(std::min<std::size_t>(line.size(), 256));
        }
        if (!partial) return true;
        in.clear();
    }
}

}  // namespace

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "host/system/utf16_win.hpp"

// Wide arguments, so that a data folder outside the ANSI code page arrives
// intact; binary streams, so that every answer ends with a bare line feed.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkaro-headless DATA_FOLDER\n");
        return 2;
    }
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    return run(velkaro::wide_to_utf8(argv[1]));
}
#else
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkaro-headless DATA_FOLDER\n");
        return 2;
    }
    return run(argv[1]);
}
#endif

namespace {

int run(const std::string& data_folder) {
    std::ios::sync_with_stdio(false);

    velkaro::SimulatedShell shell(data_folder);
    velkaro::StateStore store = velkaro::make_state_store(shell);
    velkaro::SimulatedHotKeys hot_keys(shell);
    velkaro::HostContext context{shell, store, &hot_keys};

    velkaro::CommandTable commands;
    velkaro::register_host_commands(commands, context);

    velkaro::CommandTable facilities;
    velkaro::register_shell_facilities(facilities, shell);
    velkaro::CommandTable controls;
    velkaro::register_sim_controls(
        controls, shell, [&context] { velkaro::on_second_start(context); },
        [&context] { velkaro::on_library_folder_changed(context); });
    velkaro::register_sim_hot_key_controls(controls, hot_keys);

    velkaro::Bridge bridge(commands);
    bridge.add_route("shell.", facilities);
    bridge.add_route("sim.", controls);

    auto flush_events = [&shell] {
        for (const std::string& event : shell.page_events) std::cout << event << '\n';
        shell.page_events.clear();
    };
    auto emit_exit = [](int code) {
        std::cout << "{\"event\":\"exit\",\"code\":" << code << "}\n";
        std::cout.flush();
    };
    shell.on_exit_now = emit_exit;

    if (velkaro::Status ready = velkaro::run_setup_step(context); !ready) {
        std::fprintf(stderr, "failed to run Velkaro: %s\n", ready.error().c_str());
        return 1;
    }

    std::string line;
    bool too_long = false;
    while (read_line(std::cin, line, velkaro::kMaxRequestBytes, too_long)) {
        if (line.empty() && !too_long) continue;
        std::string answer = too_long ? velkaro::Bridge::too_large_answer(line) : bridge.handle(line);
        std::cout << answer << '\n';
        flush_events();
        if (shell.exit_code) {
            emit_exit(*shell.exit_code);
            return *shell.exit_code;
        }
        std::cout.flush();
    }
    return 0;
}

}  // namespace
