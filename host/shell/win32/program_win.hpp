#pragma once
// The program from start to end: single instance, commands, main window,
// page, set-up step, message loop. velkaro.exe runs it with the web view;
// the Wine tests run it without one (Wine has no WebView2).
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velkaro {

struct ProgramOptions {
    // Keys the single-instance guard; the application identifier by default.
    std::wstring instance_key;
    // The UI bundle; no page at all when empty.
    std::span<const unsigned char> page_bundle;
    bool web_view = true;
    std::optional<unsigned> dpi;
    // Tells the user why the program cannot run (a message box by default).
    std::function<void(const std::string& text)> report_failure;
};

// The exit code of the program.
int run_program(ProgramOptions options);

// "failed to run Velkaro: <reason>" in a message box.
void show_failure_box(const std::string& text);

}  // namespace velkaro
