#include "host/bridge/bridge.hpp"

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

std::string dispatch(const std::string& request, const std::vector<Route>& routes);

}  // namespace

// A leading {"id":<integer> (white space allowed), or "null".
std::string leading_id(std::string_view text) {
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
    if (i >= text.size() || (text[i] != ',' && text[i] != '}')) return "null";
    return id;
}

std::string Bridge::too_large_answer(std::string_view head) {
    return "{\"id\":" + leading_id(head) + ",\"ok\":false,\"error\":" +
           json_string("invalid request: larger than " + std::to_string(kMaxRequestBytes >> 20) + " MiB") + "}";
}

std::string Bridge::handle(const std::string& request) const {
    if (request.size() > kMaxRequestBytes) return too_large_answer(std::string_view(request).substr(0, 256));
    return answer_text(dispatch(request, routes_));
}

namespace {

std::string dispatch(const std::string& request, const std::vector<Route>& routes) {
    ParsedRequest parsed = read_request(request, routes);
    std::string answer = "{\"id\":" + parsed.id_json;
    if (!parsed.refusal.empty() || !parsed.command || !parsed.args) {
        const std::string& why = parsed.refusal.empty() ? std::string("invalid request") : parsed.refusal;
        return answer + ",\"ok\":false,\"error\":" + json_string(why) + "}";
    }
    Result<std::string> result = parsed.command->run(*parsed.args);
    if (!result) return answer + ",\"ok\":false,\"error\":" + json_string(result.error()) + "}";
    answer.reserve(answer.size() + result->size() + 32);
    answer += ",\"ok\":true,\"value\":";
    answer += *result;
    answer += '}';
    return answer;
}

}  // namespace
}  // namespace velkaro
