#include "host/bridge/args_reader.hpp"

#include <charconv>
#include <memory>
#include <set>
#include <type_traits>

#include <rapidjson/error/en.h>
#include <rapidjson/stream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host/bridge/json_out.hpp"
#include "host/bridge/quick_json.hpp"
#include "host/state/state_json.hpp"
#include "host/state/state_reader.hpp"
#include "host/system/utf.hpp"

namespace velkaro {
namespace {

// UTF-8 is checked once for the whole request by validate_utf8. The parser
// reads NUL-terminated texts through StringStream, whose string scanning has
// a vectorised path; a NUL inside the text ends the parse early and is then
// reported as text after the request.
using JsonStream = rapidjson::StringStream;
constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

// The request text is valid UTF-8 (checked beforehand), so a decoded text
// that is not can only hold an escaped surrogate without its pair.
std::optional<std::string> surrogate_in(std::string_view decoded) {
    if (const char16_t unit = utf::find_decoded_surrogate(decoded); unit != 0)
        return utf::unpaired_surrogate_phrase(unit);
    return std::nullopt;
}

using NameSet = std::set<std::string, std::less<>>;

// Where the reader stands while a handler takes an event: the general
// parser's stream, or the quick reader's position.
struct Cursor {
    const JsonStream* stream = nullptr;
    const std::size_t* position = nullptr;
    std::size_t at() const { return stream != nullptr ? stream->Tell() : *position; }
};

// The state argument's form by the reader that reads it: AppStateData by the
// general parser, whose texts live only while their event is handled;
// StateView by the quick reader, whose texts stay.
template <class State>
constexpr bool kQuick = std::is_same_v<State, StateView>;

const Command* route(const std::vector<Route>& routes, std::string_view name) {
    for (const Route& r : routes) {
        if (name.substr(0, r.prefix.size()) != r.prefix) continue;
        return r.table->find(name);
    }
    return nullptr;
}

std::string_view type_phrase(ArgType type) {
    switch (type) {
        case ArgType::Text: return "text";
        case ArgType::Boolean: return "a boolean";
        case ArgType::Int32: return "a 32-bit integer";
        case ArgType::AppState: return "an object";
        case ArgType::Json: return "JSON";
    }
    return "";
}

// Converts the members of one argument object. Fed with the parser's events
// from the object's start to its end.
template <class State>
class ArgsHandler {
public:
    // text_lasts: the text outlives the arguments, so they may point into it.
    ArgsHandler(const Command& command, Cursor stream, std::string_view text, bool text_lasts)
        : command_(command),
          stream_(stream),
          text_(text),
          text_lasts_(text_lasts),
          values_(command.args.size()),
          seen_(command.args.size()) {}

    bool Null() {
        if (state_) return state_->Null() || state_failed();
        return scalar("null", "null");
    }
    bool Bool(bool b) {
        if (state_) return state_->Bool(b) || state_failed();
        if (passing()) return true;
        if (declared() && declared_arg().type == ArgType::Boolean) return store(b);
        return scalar("a boolean", b ? "true" : "false");
    }
    bool RawNumber(const char* s, unsigned n, bool copy) {
        if (state_) return state_->RawNumber(s, n, copy) || state_failed();
        if (passing()) return true;
        std::string_view literal(s, n);
        if (declared() && declared_arg().type == ArgType::Int32) {
            bool integer = !literal.empty() && literal != "-";
            for (std::size_t i = literal[0] == '-' ? 1 : 0; i < literal.size(); ++i)
                if (literal[i] < '0' || literal[i] > '9') integer = false;
            if (!integer) return refuse(arg_name() + std::string(literal) + " is not an integer");
            std::int32_t v = 0;
            auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v);
            if (ec != std::errc() || end != literal.data() + literal.size())
                return refuse(arg_name() + std::string(literal) + " is outside the 32-bit range");
            return store(v);
        }
        return scalar("a number", std::string(literal));
    }
    // written: see quick_json::read.
    bool String(const char* s, unsigned n, bool copy, std::string_view written = {}) {
        if (state_) {
            if constexpr (kQuick<State>) return state_->String(s, n, copy, written) || state_failed();
            else return state_->String(s, n, copy, as_in_request(n)) || state_failed();
        }
        if (auto why = surrogate_in(std::string_view(s, n))) return refuse(arg_here() + *why);
        if (passing()) return true;
        if (declared() && declared_arg().type == ArgType::Text) return store(std::string(s, n));
        return scalar("text", declared() && declared_arg().type == ArgType::Json ? json_string(std::string_view(s, n)) : "");
    }
    bool Key(const char* s, unsigned n, bool copy, bool no_surrogate = false) {
        if (state_) return state_->Key(s, n, copy, no_surrogate) || state_failed();
        std::string_view name(s, n);
        if (auto why = surrogate_in(name)) return refuse(*why + " in a member name");
        if (passing()) return true;
        if (!names_.emplace(name).second) return refuse("duplicate argument \"" + std::string(name) + "\"");
        pending_ = -1;
        for (std::size_t i = 0; i < command_.args.size(); ++i) {
            if (command_.args[i].name != name) continue;
            if (seen_[i]) return refuse("duplicate argument \"" + std::string(name) + "\"");
            pending_ = static_cast<int>(i);
        }
        return true;
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(unsigned count) {
        if (state_) {
            if (!state_->EndObject(count)) return state_failed();
            if (state_->done()) {
                state_.reset();
                return store(std::move(*state_value_));
            }
            return true;
        }
        return close();
    }
    bool EndArray(unsigned count) {
        if (state_) return state_->EndArray(count) || state_failed();
        return close();
    }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }

    bool finished() const { return finished_; }
    const std::string& error() const { return error_; }
    // Within a state of views, a text that stands as the file writes it is
    // kept that way and never looked at decoded.
    bool takes_written_alone() const { return kQuick<State> && state_ != nullptr; }

    // After the object closed: every declared argument must be there.
    std::optional<Args> take() {
        for (std::size_t i = 0; i < command_.args.size(); ++i) {
            if (seen_[i]) continue;
            if (command_.args[i].type == ArgType::Json || command_.args[i].optional) {
                values_[i] = std::string();
                continue;
            }
            error_ = "missing argument \"" + command_.args[i].name + "\"";
            return std::nullopt;
        }
        return Args(std::move(values_));
    }

private:
    // A long text just read where it stands in the request, when it holds no
    // escape (and so is the very text read); empty otherwise. The parser
    // reports a text while its stream still stands on the opening quote.
    std::string_view as_in_request(unsigned n) const {
        if (!text_lasts_ || n < 256) return {};  // short texts cost little to copy
        const std::size_t open = stream_.at();
        if (open + n + 1 >= text_.size() || text_[open] != '"' || text_[open + n + 1] != '"') return {};
        const std::string_view body = text_.substr(open + 1, n);
        if (body.find('\\') != std::string_view::npos) return {};
        return body;
    }

    bool declared() const { return pending_ >= 0; }
    const ArgSpec& declared_arg() const { return command_.args[static_cast<std::size_t>(pending_)]; }
    std::string arg_name() const { return "argument \"" + declared_arg().name + "\": "; }
    std::string arg_here() const { return declared() && !passing() ? arg_name() : std::string(); }
    // Inside a value that is skipped or kept as raw text.
    bool passing() const { return skip_ > 0 || raw_ > 0; }

    bool refuse(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    template <class T>
    bool store(T value) {
        values_[static_cast<std::size_t>(pending_)] = std::move(value);
        seen_[static_cast<std::size_t>(pending_)] = true;
        pending_ = -1;
        return true;
    }

    // A scalar at argument level that is not of the declared type: ignored
    // when undeclared, kept as its JSON text for raw JSON, refused otherwise.
    bool scalar(std::string_view found, std::string json) {
        if (passing()) return true;
        if (!declared()) return true;
        if (declared_arg().type == ArgType::Json) return store(std::move(json));
        return refuse(arg_name() + "expected " + std::string(type_phrase(declared_arg().type)) + ", found " +
                      std::string(found));
    }

    bool open(bool object) {
        if (state_) return (object ? state_->StartObject() : state_->StartArray()) || state_failed();
        if (skip_ > 0) return ++skip_, true;
        if (raw_ > 0) return ++raw_, true;
        if (!opened_) {
            if (!object) return refuse("the arguments must be an object");
            opened_ = true;
            return true;
        }
        if (!declared()) return skip_ = 1, true;
        if (declared_arg().type == ArgType::AppState && object) {
            state_value_ = std::make_unique<StateArgument>();
            if constexpr (kQuick<State>) {
                state_ = std::make_unique<StateViewReader>(state_value_->view.emplace());
            } else {
                state_ = std::make_unique<StateReader>(state_value_->state, &state_value_->iconTexts);
            }
            return state_->StartObject() || state_failed();
        }
        if (declared_arg().type == ArgType::Json) {
            // The iterative parser reports a container's start and end while
            // its stream stands on the bracket itself.
            raw_begin_ = stream_.at();
            raw_ = 1;
            return true;
        }
        return refuse(arg_name() + "expected " + std::string(type_phrase(declared_arg().type)) + ", found " +
                      (object ? "an object" : "a list"));
    }

    bool close() {
        if (skip_ > 0) return --skip_, true;
        if (raw_ > 0) {
            if (--raw_ == 0) {
                std::size_t end = stream_.at() + 1;
                return store(std::string(text_.substr(raw_begin_, end - raw_begin_)));
            }
            return true;
        }
        finished_ = true;
        return true;
    }

    bool state_failed() {
        std::string message = state_->error();
        if (message.empty()) return false;
        if (state_->error_at_key())
            message += " at " + text_position(text_, key_start_before(text_, stream_.at()));
        return refuse(arg_name() + message);
    }

    const Command& command_;
    Cursor stream_;
    std::string_view text_;
    bool text_lasts_;
    std::vector<Args::Value> values_;
    std::vector<bool> seen_;
    NameSet names_;  // every member of the argument object, declared or not
    int pending_ = -1;
    bool opened_ = false;
    std::size_t skip_ = 0;
    std::size_t raw_ = 0;
    std::size_t raw_begin_ = 0;
    std::unique_ptr<StateArgument> state_value_;
    std::unique_ptr<BasicStateReader<State>> state_;
    bool finished_ = false;
    std::string error_;
};

// The request object: {"id": ..., "cmd": "...", "args": {...}} in any order.
// When "cmd" comes before "args" the arguments are converted as they are read;
// otherwise their text is kept and converted afterwards.
template <class State>
class RequestHandler {
public:
    RequestHandler(const std::vector<Route>& routes, Cursor stream, std::string_view text, ParsedRequest& out)
        : routes_(routes), stream_(stream), text_(text), out_(out) {}

    bool Null() {
        if (args_) return args_->Null() || args_failed();
        return value("null", {});
    }
    bool Bool(bool b) {
        if (args_) return args_->Bool(b) || args_failed();
        return value(b ? "true" : "false", {});
    }
    bool RawNumber(const char* s, unsigned n, bool) {
        if (args_) return args_->RawNumber(s, n, false) || args_failed();
        return value(std::string(s, n), {});
    }
    bool String(const char* s, unsigned n, bool copy, std::string_view written = {}) {
        if (args_) return args_->String(s, n, copy, written) || args_failed();
        if (auto why = surrogate_in(std::string_view(s, n))) return refuse("invalid request: " + *why);
        return value({}, std::string_view(s, n), true);
    }
    bool StartObject() {
        if (args_) return args_->StartObject() || args_failed();
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        return open(true);
    }
    bool StartArray() {
        if (args_) return args_->StartArray() || args_failed();
        if (depth_ == 0) return refuse("a request must be an object");
        return open(false);
    }
    bool Key(const char* s, unsigned n, bool copy, bool no_surrogate = false) {
        if (args_) return args_->Key(s, n, copy, no_surrogate) || args_failed();
        if (auto why = surrogate_in(std::string_view(s, n))) return refuse("invalid request: " + *why + " in a member name");
        if (depth_ == 1) {
            member_ = std::string(s, n);
            // A request naming its command twice must not run the first one.
            if (!names_.emplace(member_).second) return refuse("invalid request: duplicate member \"" + member_ + "\"");
        }
        return true;
    }
    bool EndObject(unsigned count) {
        if (args_) {
            if (!args_->EndObject(count)) return args_failed();
            if (args_->finished()) finish_args();
            return true;
        }
        return close();
    }
    bool EndArray(unsigned count) {
        if (args_) return args_->EndArray(count) || args_failed();
        return close();
    }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }

    const std::string& error() const { return error_; }
    bool takes_written_alone() const { return args_ != nullptr && args_->takes_written_alone(); }
    bool saw_args() const { return saw_args_; }
    bool args_converted() const { return args_done_; }
    std::string_view deferred_args() const { return deferred_; }

private:
    bool refuse(std::string m) {
        if (error_.empty()) error_ = std::move(m);
        return false;
    }
    bool args_failed() {
        args_error_ = args_->error();
        return refuse(out_.cmd + ": " + args_->error());
    }

    bool value(std::string literal, std::string_view text, bool is_string = false) {
        if (depth_ > 1) return true;
        if (member_ == "id") {
            if (is_string) {
                rapidjson::StringBuffer b;
                rapidjson::Writer<rapidjson::StringBuffer> w(b);
                w.String(text.data(), static_cast<unsigned>(text.size()));
                out_.id_json.assign(b.GetString(), b.GetSize());
            } else {
                out_.id_json = literal;
            }
        } else if (member_ == "cmd") {
            if (!is_string) return refuse("the command name must be text");
            out_.cmd.assign(text);
            saw_cmd_ = true;
        } else if (member_ == "args") {
            return refuse("the arguments must be an object");
        }
        return true;
    }

    bool open(bool object) {
        // The id is echoed in the answer: only a scalar can be.
        if (depth_ == 1 && member_ == "id") return refuse("invalid request: the id must be a number or text");
        if (depth_ == 1 && member_ == "args") {
            if (!object) return refuse("the arguments must be an object");
            saw_args_ = true;
            if (saw_cmd_) {
                out_.command = route(routes_, out_.cmd);
                if (!out_.command) return refuse("unknown command \"" + utf::excerpt(out_.cmd) + "\"");
                args_ = std::make_unique<ArgsHandler<State>>(*out_.command, stream_, text_, true);
                return args_->StartObject() || args_failed();
            }
            deferred_begin_ = stream_.at();  // on the opening brace
            deferring_ = true;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (deferring_ && depth_ == 1) {
            deferred_ = text_.substr(deferred_begin_, stream_.at() + 1 - deferred_begin_);
            deferring_ = false;
        }
        return true;
    }

    void finish_args() {
        args_converted_ = args_->take();
        if (!args_converted_) {
            error_ = out_.cmd + ": " + args_->error();
        } else {
            out_.args = std::move(args_converted_);
        }
        args_done_ = true;
        args_.reset();
    }

    const std::vector<Route>& routes_;
    Cursor stream_;
    std::string_view text_;
    ParsedRequest& out_;
    std::size_t depth_ = 0;
    std::string member_;
    NameSet names_;  // the request's own members
    bool saw_cmd_ = false;
    bool saw_args_ = false;
    bool args_done_ = false;
    bool deferring_ = false;
    std::size_t deferred_begin_ = 0;
    std::string_view deferred_;
    std::unique_ptr<ArgsHandler<State>> args_;
    std::optional<Args> args_converted_;
    std::string args_error_;
    std::string error_;
};

std::string syntax_error(std::string_view text, const rapidjson::ParseResult& r) {
    // The same words for a high surrogate without its pair as for a low one.
    std::string phrase = r.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid
                             ? std::string("unpaired surrogate")
                             : std::string(rapidjson::GetParseError_En(r.Code()));
    if (!phrase.empty() && phrase.back() == '.') phrase.pop_back();
    if (!phrase.empty() && phrase[0] >= 'A' && phrase[0] <= 'Z') phrase[0] = static_cast<char>(phrase[0] - 'A' + 'a');
    return phrase + " at " + text_position(text, r.Offset());
}

// Converts a kept argument object once the command is known.
std::optional<Args> convert_args(const Command& command, const std::string& text, std::string& error) {
    JsonStream stream(text.c_str());
    ArgsHandler<AppStateData> handler(command, Cursor{&stream}, text, false);
    rapidjson::Reader reader;
    rapidjson::ParseResult r = reader.Parse<kFlags>(stream, handler);
    if (!r) {
        error = handler.error().empty() ? syntax_error(text, r) : handler.error();
        return std::nullopt;
    }
    std::optional<Args> args = handler.take();
    if (!args) error = handler.error();
    return args;
}

// The usual request, read quickly: a valid one whose name comes before its
// arguments. Nothing when it is anything else; the general reading follows.
std::optional<ParsedRequest> read_quickly(const std::string& text, const std::vector<Route>& routes) {
    ParsedRequest out;
    out.texts = std::make_unique<quick_json::TextArena>();
    std::size_t position = 0;
    RequestHandler<StateView> handler(routes, Cursor{nullptr, &position}, text, out);
    if (!quick_json::read(text, handler, position, *out.texts)) return std::nullopt;
    if (!handler.error().empty() || !handler.args_converted() || out.cmd.empty() || out.command == nullptr ||
        !out.args)
        return std::nullopt;
    return out;
}

}  // namespace

ParsedRequest read_request(const std::string& text, const std::vector<Route>& routes) {
    if (std::optional<ParsedRequest> quick = read_quickly(text, routes)) return std::move(*quick);
    return read_request_generally(text, routes);
}

ParsedRequest read_request_generally(const std::string& text, const std::vector<Route>& routes) {
    ParsedRequest out;
    if (Status utf8 = validate_utf8(text); !utf8) {
        out.refusal = "invalid request: " + utf8.error();
        return out;
    }
    JsonStream stream(text.c_str());
    RequestHandler<AppStateData> handler(routes, Cursor{&stream}, text, out);
    rapidjson::Reader reader;
    rapidjson::ParseResult r = reader.Parse<kFlags>(stream, handler);
    if (!r) {
        out.args.reset();
        out.refusal = handler.error().empty() ? "invalid request: " + syntax_error(text, r) : handler.error();
        return out;
    }
    if (stream.Tell() != text.size()) {
        out.refusal = "invalid request: text after the request at " + text_position(text, stream.Tell());
        return out;
    }
    if (out.cmd.empty()) {
        out.refusal = "invalid request: no command name";
        return out;
    }
    if (!out.command) out.command = route(routes, out.cmd);
    if (!out.command) {
        out.refusal = "unknown command \"" + utf::excerpt(out.cmd) + "\"";
        return out;
    }
    if (handler.args_converted()) {
        if (!handler.error().empty()) out.refusal = handler.error();
        return out;
    }
    std::string error;
    // The kept arguments are a slice of the request: give the parser a text
    // of their own, ended where they end.
    out.args = convert_args(*out.command, handler.saw_args() ? std::string(handler.deferred_args()) : std::string("{}"),
                            error);
    if (!out.args) out.refusal = out.cmd + ": " + error;
    return out;
}

}  // namespace velkaro
