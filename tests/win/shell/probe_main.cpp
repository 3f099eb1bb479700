// The Windows program without its page (Wine has no WebView2): the same
// start-up, window, tray and hand-over. The tests give each run its own
// instance key so that runs never meet each other.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/shell/win32/program_win.hpp"

int wmain() {
    velkaro::ProgramOptions options;
    options.web_view = false;
    wchar_t key[256] = {};
    if (::GetEnvironmentVariableW(L"VELKARO_PROBE_KEY", key, 256) > 0) options.instance_key = key;
    options.report_failure = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    return velkaro::run_program(std::move(options));
}
