/*
 * Runs the headless host as a child process whose standard input and output are pipes wrapped in
 * stdio streams, with a Windows variant and a POSIX variant of one interface. request writes one
 * line, flushes, and blocks reading one line back, so each request must produce exactly one answer
 * line or the read waits for end of file. finish closes the input, waits for the exit status and
 * clears the process, so the destructor, which otherwise forcibly ends the child, does nothing
 * more. Copying is deleted because each object owns the process and stream handles.
 */
#pragma once
// velkaro-headless as a child process: one request line in, one answer line out.
#include <csignal>
#include <cstdio>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velkaro::testing {

#ifdef _WIN32
class HeadlessProcess {
public:
    explicit HeadlessProcess(const std::string& data_folder) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
        // If a pipe cannot be made, the object stays empty with null streams and no process.
        if (!::CreatePipe(&child_in, &to_child, &inherit, 0)) return;
        if (!::CreatePipe(&from_child, &child_out, &inherit, 0)) {
            ::CloseHandle(child_in);
            ::CloseHandle(to_child);
            return;
        }
        // Only the child's own ends are inherited.
        ::SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        // Standard error is the test's own, so the host's diagnostics show in the test output.
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        // Quoting keeps paths with spaces as single arguments on the command line.
        std::string command = "\"" VELKARO_HEADLESS_PATH "\" \"" + data_folder + "\"";
        PROCESS_INFORMATION info{};
        // Handle inheritance must be on for the child to receive its pipe ends.
        if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            process_ = info.hProcess;
            ::CloseHandle(info.hThread);
        }
        ::CloseHandle(child_in);
        ::CloseHandle(child_out);
        // The parent closed its copies of the child's ends above, so reading sees end of file once
        // the host exits. Each handle becomes a C runtime descriptor and then a stream, and
        // closing the stream closes the handle.
        in_ = ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(to_child), 0), "wb");
        out_ = ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(from_child), _O_RDONLY), "rb");
    }
    ~HeadlessProcess() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (process_) {
            ::TerminateProcess(process_, 1);
            ::WaitForSingleObject(process_, INFINITE);
            ::CloseHandle(process_);
        }
    }
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    void send(const std::string& line) {
        // Appends the line break that the host uses to separate requests.
        std::fputs((line + "\n").c_str(), in_);
        std::fflush(in_);
    }
    // The next line the host wrote, without its line break (a console
    // program's standard output may end lines with CR LF); empty at the end.
    std::string read_line() {
        std::string line;
        int c;
        while ((c = std::fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    std::string request(const std::string& line) {
        send(line);
        return read_line();
    }
    // Closes the input and answers the exit status.
    int finish() {
        std::fclose(in_);
        in_ = nullptr;
        DWORD code = static_cast<DWORD>(-1);
        ::WaitForSingleObject(process_, INFINITE);
        // If the exit code cannot be read, -1 is returned.
        if (!::GetExitCodeProcess(process_, &code)) code = static_cast<DWORD>(-1);
        ::CloseHandle(process_);
        // Cleared so the destructor does not terminate or close the process again.
        process_ = nullptr;
        return static_cast<int>(code);
    }

private:
    HANDLE process_ = nullptr;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};
#else
class HeadlessProcess {
public:
    explicit HeadlessProcess(const std::string& data_folder) {
        int to_child[2], from_child[2];
        // These pipes lack close-on-exec, so the child closes the parent's ends itself before
        // execl. Otherwise the host would hold its own input's write end and never see end of
        // file.
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            ::close(to_child[1]);
            ::close(from_child[0]);
            ::execl(VELKARO_HEADLESS_PATH, VELKARO_HEADLESS_PATH, data_folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        // Streams from fdopen on a pipe are buffered, which is why send flushes after each line.
        in_ = ::fdopen(to_child[1], "w");
        out_ = ::fdopen(from_child[0], "r");
    }
    ~HeadlessProcess() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        // Sends SIGTERM, then calls waitpid so the child is reaped rather than left as a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    void send(const std::string& line) {
        std::fputs((line + "\n").c_str(), in_);
        std::fflush(in_);
    }
    // The next line the host wrote, without its line break; empty at the end.
    std::string read_line() {
        std::string line;
        int c;
        while ((c = std::fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        return line;
    }
    std::string request(const std::string& line) {
        send(line);
        return read_line();
    }
    // Closes the input and answers the exit status.
    int finish() {
        std::fclose(in_);
        in_ = nullptr;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Cleared so the destructor sends no signal to a finished process.
        pid_ = -1;
        // -1 means the host ended by a signal rather than exiting.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

#endif

}  // namespace velkaro::testing
