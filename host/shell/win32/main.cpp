// velkaro.exe: the Windows program. It reads no options; a second start
// hands over to the running instance and ends with code 0.
#include <windows.h>

#include <span>

#include "host/shell/win32/program_win.hpp"

namespace velkaro::embedded {
extern const std::span<const unsigned char> ui_index_html;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    velkaro::ProgramOptions options;
    options.page_bundle = velkaro::embedded::ui_index_html;
    options.web_view = true;
    return velkaro::run_program(std::move(options));
}
