/*
 * Drives a child program over a loopback TCP line and reads its messages as newline-ended JSON
 * lines. The constructor listens on a free port of 127.0.0.1. start passes that port to the child
 * in VELKARO_WV2_STANDIN and, unless told not to, accepts the child's connection. next cuts the
 * received bytes into lines, records each in seen_ and parses it; wait_for, wait_for_type and
 * request build on it to filter by a predicate or match a reply id. The destructor ends a child
 * still running and closes both sockets, so calls run in the order construct, start, then send and
 * read.
 */
#include "relay_harness.hpp"

#include <ws2tcpip.h>

#include "host/system/utf16_win.hpp"

namespace velkaro::test {
namespace {

// Gives null both for a document that is no object (a failed parse included) and for a missing
// member, so the accessors below need one check only.
const rapidjson::Value* member_of(const rapidjson::Document& doc, const char* name) {
    if (!doc.IsObject()) return nullptr;
    auto it = doc.FindMember(name);
    return it == doc.MemberEnd() ? nullptr : &it->value;
}

// The environment block of this process with some variables replaced.
std::wstring environment_block(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
    std::vector<std::wstring> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    // The block is a run of NUL-ended strings closed by an empty one; the loop stops at that empty
    // string.
    for (const wchar_t* p = block; p && *p; p += wcslen(p) + 1) {
        const std::wstring entry(p);
        bool replaced = false;
        for (const auto& change : changes) {
            // The prefix includes "=", so a change of PATH does not drop PATHEXT.
            const std::wstring prefix = change.first + L"=";
            // Names are compared without regard to case, because Windows treats environment names
            // that way; a matching entry is dropped and the changes are appended below.
            if (_wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0) replaced = true;
        }
        if (!replaced) entries.push_back(entry);
    }
    if (block) ::FreeEnvironmentStringsW(block);
    // A later change of the same name wins.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        bool overridden = false;
        for (std::size_t j = i + 1; j < changes.size(); ++j) {
            overridden = overridden || _wcsicmp(changes[i].first.c_str(), changes[j].first.c_str()) == 0;
        }
        if (!overridden) entries.push_back(changes[i].first + L"=" + changes[i].second);
    }
    std::wstring out;
    for (const std::wstring& e : entries) {
        out += e;
        out.push_back(L'\0');
    }
    // The extra NUL closes the block, which CreateProcessW requires.
    out.push_back(L'\0');
    return out;
}

}  // namespace

Message parse_message(std::string line) {
    // The document sits behind a shared_ptr, so copies of a Message share one parsed tree instead
    // of copying it.
    Message m{std::move(line), std::make_shared<rapidjson::Document>()};
    // Parse errors stay in the document; callers check HasParseError, and the accessors then
    // return their defaults.
    m.doc->Parse(m.line.c_str(), m.line.size());
    return m;
}

std::string Message::text(const char* name) const {
    const rapidjson::Value* v = member_of(*doc, name);
    // Uses the stored length, so a string with an embedded NUL is returned whole; a missing or
    // non-string member gives "".
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}
bool Message::flag(const char* name) const {
    const rapidjson::Value* v = member_of(*doc, name);
    return v && v->IsBool() && v->GetBool();
}
std::int64_t Message::number(const char* name) const {
    const rapidjson::Value* v = member_of(*doc, name);
    // -1 stands for a missing member or one that is no 64-bit integer, so ids compared against it
    // must be non-negative.
    return v && v->IsInt64() ? v->GetInt64() : -1;
}
bool Message::has(const char* name) const { return member_of(*doc, name) != nullptr; }

std::wstring stage_folder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring folder(path, length);
    // The first cut drops the executable's name, the second its folder, so
    // ...\tests\win\webview2_standin\x.exe gives ...\tests\win\e2e-stage.
    folder = folder.substr(0, folder.find_last_of(L"\\/"));  // .../tests/win/webview2_standin
    folder = folder.substr(0, folder.find_last_of(L"\\/"));  // .../tests/win
    return folder + L"\\e2e-stage";
}

RelayHarness::RelayHarness() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a free port; start reads it back with getsockname.
    address.sin_port = 0;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
}

// A child still running is killed with exit code 99, and the harness waits up to 10 s for it to
// end before the sockets close.
RelayHarness::~RelayHarness() {
    // A program the test left running ends with the test.
    if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.get(), 99);
        ::WaitForSingleObject(process_.get(), 10000);
    }
    if (peer_ != INVALID_SOCKET) ::closesocket(peer_);
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    ::WSACleanup();
}

bool RelayHarness::start(const Launch& launch, std::string& error, bool wait_for_connection) {
    sockaddr_in bound{};
    int size = sizeof bound;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        error = "no listening socket";
        return false;
    }
    std::vector<std::pair<std::wstring, std::wstring>> changes = {
        {L"VELKARO_WV2_STANDIN", L"127.0.0.1:" + std::to_wstring(ntohs(bound.sin_port))}};
    changes.insert(changes.end(), launch.environment.begin(), launch.environment.end());
    std::wstring environment = environment_block(changes);
    // The path is quoted so that one with spaces stays a single argument; command must be writable
    // because CreateProcessW may change its buffer.
    std::wstring command = L"\"" + launch.program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CREATE_UNICODE_ENVIRONMENT is needed because the block is made of wide characters.
    if (!::CreateProcessW(launch.program.c_str(), command.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info)) {
        error = "cannot start " + wide_to_utf8(launch.program);
        return false;
    }
    // The thread handle is wrapped only to be closed at scope end; the process handle is kept for
    // wait_exit and the destructor.
    win::Handle thread(info.hThread);
    *process_.put() = info.hProcess;
    pid_ = info.dwProcessId;
    if (!wait_for_connection) return true;

    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    timeval wait{30, 0};
    // A listening socket turns readable when a connection is pending; anything but 1 means that 30
    // s passed or select failed.
    if (::select(0, &readable, nullptr, nullptr, &wait) != 1) {
        error = "the program's runtime never connected";
        return false;
    }
    peer_ = ::accept(listener_, nullptr, nullptr);
    if (peer_ == INVALID_SOCKET) {
        error = "accept failed";
        return false;
    }
    return true;
}

std::optional<Message> RelayHarness::next(DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        // Lines already buffered are served before reading again, so one recv that holds several
        // messages yields them over several calls.
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            Message m = parse_message(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            seen_.push_back(m.line);
            // Lines that are malformed or not objects are still recorded in seen_ but never
            // returned.
            if (m.doc->HasParseError() || !m.doc->IsObject()) continue;
            return m;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return std::nullopt;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(peer_, &readable);
        // A runtime loaded anew (another copy, after an update) opens a line
        // of its own, which replaces the old one.
        FD_SET(listener_, &readable);
        const ULONGLONG left = deadline - now;
        // Splits the remaining milliseconds for select: 2500 left gives 2 s and 500000 µs.
        timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        if (::select(0, &readable, nullptr, nullptr, &wait) < 1) return std::nullopt;
        // A new connection replaces the peer only when the old line has nothing to read, so data
        // already waiting on the old line is read first.
        if (!FD_ISSET(peer_, &readable) && FD_ISSET(listener_, &readable)) {
            SOCKET replacement = ::accept(listener_, nullptr, nullptr);
            if (replacement != INVALID_SOCKET) {
                ::closesocket(peer_);
                peer_ = replacement;
            }
            continue;
        }
        char buffer[65536];
        const int got = ::recv(peer_, buffer, sizeof buffer, 0);
        // A closed or failed line ends the wait; bytes of an unfinished line stay in pending_.
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<Message> RelayHarness::wait_for(const std::function<bool(const Message&)>& pred, DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return std::nullopt;
        // Each call to next gets only the time left, so all the waiting together stays within
        // timeout_ms.
        std::optional<Message> m = next(static_cast<DWORD>(deadline - now));
        if (!m) return std::nullopt;
        if (pred(*m)) return m;
    }
}

void RelayHarness::send(const std::string& json) {
    const std::string line = json + "\n";
    ::send(peer_, line.data(), static_cast<int>(line.size()), 0);
}

std::optional<Message> RelayHarness::request(const std::string& json_without_id_close, DWORD timeout_ms) {
    // next_id_ starts at 1000, so the first request carries id 1001.
    const std::int64_t id = ++next_id_;
    // The caller leaves the object open: {"t":"x" goes out as {"t":"x","id":1001} followed by a
    // newline.
    send(json_without_id_close + ",\"id\":" + std::to_string(id) + "}");
    return wait_for([id](const Message& m) { return m.is("reply") && m.number("id") == id; }, timeout_ms);
}

std::optional<DWORD> RelayHarness::wait_exit(DWORD timeout_ms) {
    // Gives nothing when no process was started or it has not ended within the time.
    if (!process_ || ::WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
}

std::string RelayHarness::seen_text() const {
    std::string out;
    for (const std::string& line : seen_) out += line + "\n";
    return out;
}

}  // namespace velkaro::test
