#include "host/bridge/bridge.hpp"

#include "host/bridge/json_out.hpp"

namespace velkaro {

std::string Bridge::handle(const std::string& request) const {
    ParsedRequest parsed = read_request(request, routes_);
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

}  // namespace velkaro
