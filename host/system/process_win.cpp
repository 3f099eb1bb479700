#include "host/system/process.hpp"

#include <windows.h>

#include "host/system/command_line.hpp"
#include "host/system/utf16_win.hpp"
#include "host/system/win_handles.hpp"

namespace velkaro {
namespace {

struct Started {
    win::Handle process;
    win::Handle thread;
};

// The children are tools without windows of their own (explorer.exe opens
// its window itself): no console flashes up for them.
std::expected<Started, int> start(const ChildSpec& child) {
    if (child.program.empty()) return std::unexpected(ERROR_FILE_NOT_FOUND);
    auto command_line = utf8_to_wide(build_windows_command_line(child.program, child.args));
    auto program = utf8_to_wide(child.program);
    auto folder = utf8_to_wide(child.working_directory);
    if (!command_line || !program || !folder) return std::unexpected(ERROR_NO_UNICODE_TRANSLATION);
    // A bare name is looked up by the system's search; a path is taken as is.
    const bool bare = child.program.find_first_of("\\/") == std::string::npos;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(bare ? nullptr : program->c_str(), command_line->data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                          folder->empty() ? nullptr : folder->c_str(), &startup, &info))
        return std::unexpected(static_cast<int>(::GetLastError()));
    return Started{win::Handle(info.hProcess), win::Handle(info.hThread)};
}

}  // namespace

std::expected<void, int> start_detached(const ChildSpec& child) {
    auto started = start(child);
    if (!started) return std::unexpected(started.error());
    return {};  // the handles close here; the child runs on
}

std::expected<int, int> run_and_wait(const ChildSpec& child, std::chrono::milliseconds limit) {
    auto started = start(child);
    if (!started) return std::unexpected(started.error());
    const auto ms = limit.count() < 0 ? 0 : limit.count();
    const DWORD wait = ::WaitForSingleObject(started->process.get(),
                                             ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms));
    if (wait == WAIT_TIMEOUT) {
        ::TerminateProcess(started->process.get(), 1);
        ::WaitForSingleObject(started->process.get(), INFINITE);
        return -1;
    }
    if (wait != WAIT_OBJECT_0) return std::unexpected(static_cast<int>(::GetLastError()));
    DWORD code = 0;
    if (!::GetExitCodeProcess(started->process.get(), &code)) return std::unexpected(static_cast<int>(::GetLastError()));
    return static_cast<int>(code);
}

}  // namespace velkaro
