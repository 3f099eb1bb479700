/*
 * Turns a request's JSON text into its answer's JSON text. read_request finds the command and
 * converts its arguments; dispatch then refuses the request, runs a command that answers at once
 * and wraps its result, or hands a command that answers later a reply that wraps and delivers its
 * result itself. Every answer from dispatch passes through answer_text before it leaves. A request
 * above kMaxRequestBytes is never read: its refusal takes the id from the first 256 bytes.
 */
#include "host/bridge/bridge.hpp"

#include <optional>

#include "host/bridge/json_out.hpp"
#include "host/state/state_json.hpp"
#include "host/system/utf.hpp"

namespace velkaro {
namespace {

std::string answer_text(std::string answer) {
    // An error text may carry an OS message or a name from outside; a page
    // that receives no valid UTF-8 would wait for its answer for good.
    if (!validate_utf8(answer)) return utf::repair_utf8(answer);
    return answer;
}

// id_json goes in as it stands: it is "null" or the id text the reader took. The reason goes
// through json_string, so quotes and control characters in an OS message are escaped.
std::string failure(const std::string& id_json, const std::string& why) {
    return "{\"id\":" + id_json + ",\"ok\":false,\"error\":" + json_string(why) + "}";
}

// The result text is spliced in raw as the value, so it must already be JSON. The 32 spare bytes
// cover the 19 bytes of ,"ok":true,"value": and the closing brace.
std::string answer_of(const std::string& id_json, const Result<std::string>& result) {
    if (!result) return failure(id_json, result.error());
    std::string answer = "{\"id\":" + id_json;
    answer.reserve(answer.size() + result->size() + 32);
    answer += ",\"ok\":true,\"value\":";
    answer += *result;
    answer += '}';
    return answer;
}

// The answer now, or nothing when the command answers later through answer.
std::optional<std::string> dispatch(const std::string& request, const std::vector<Route>& routes,
                                    const Bridge::Answer* later);

}  // namespace

// A leading {"id":<integer> (white space allowed), or "null".
std::string leading_id(std::string_view text) {
    // Both lambdas move the shared cursor i. For example, { "id" : -42 , gives "-42", while
    // {"id":7.5} and {"id":"a"} give "null".
    std::size_t i = 0;
    auto space = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    };
    auto take = [&](std::string_view word) {
        space();
        if (text.substr(i, word.size()) != word) return false;
        i += word.size();
        return true;
    };
    if (!take("{") || !take("\"id\"") || !take(":")) return "null";
    space();
    const std::size_t start = i;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < text.size() && i - digits < 16 && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits || i - digits >= 16) return "null";
    const std::string id(text.substr(start, i - start));
    space();
    // The number must be followed by a comma or a closing brace, so "7x" is refused rather than
    // cut to "7".
    if (i >= text.size() || (text[i] != ',' && text[i] != '}')) return "null";
    return id;
}

std::string Bridge::too_large_answer(std::string_view head) {
    return "{\"id\":" + leading_id(head) + ",\"ok\":false,\"error\":" +
           json_string("invalid request: larger than " + std::to_string(kMaxRequestBytes >> 20) + " MiB") + "}";
}

std::string Bridge::handle(const std::string& request) const {
    if (request.size() > kMaxRequestBytes) return too_large_answer(std::string_view(request).substr(0, 256));
    // With no later, dispatch returns an answer on every path, so the empty fallback is never
    // used.
    return answer_text(dispatch(request, routes_, nullptr).value_or(std::string()));
}

void Bridge::handle(const std::string& request, Answer answer) const {
    if (request.size() > kMaxRequestBytes) return answer(too_large_answer(std::string_view(request).substr(0, 256)));
    // When dispatch returns nothing, the command's reply holds its own copy of answer and calls it
    // once.
    if (std::optional<std::string> now = dispatch(request, routes_, &answer)) answer(answer_text(std::move(*now)));
}

namespace {

std::optional<std::string> dispatch(const std::string& request, const std::vector<Route>& routes,
                                    const Bridge::Answer* later) {
    ParsedRequest parsed = read_request(request, routes);
    // A refusal from the reader takes precedence. An unknown name or unconverted arguments get the
    // generic wording.
    if (!parsed.refusal.empty() || !parsed.command || !parsed.args) {
        return failure(parsed.id_json, parsed.refusal.empty() ? std::string("invalid request") : parsed.refusal);
    }
    if (parsed.command->run) return answer_of(parsed.id_json, parsed.command->run(*parsed.args));
    // The synchronous handle passes no later, so a command that answers later is refused there,
    // naming the command.
    if (!later || !parsed.command->run_later) return failure(parsed.id_json, "invalid request: " + parsed.cmd);
    // The reply copies answer and id_json by value, because parsed and the caller's answer may be
    // gone by the time the reply is called.
    parsed.command->run_later(*parsed.args, [answer = *later, id_json = parsed.id_json](Result<std::string> result) {
        answer(answer_text(answer_of(id_json, result)));
    });
    return std::nullopt;
}

}  // namespace
}  // namespace velkaro
