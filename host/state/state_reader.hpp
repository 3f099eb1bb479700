#pragma once
// A streaming reader that turns JSON events into one state by the state
// file's reading rules: members in any order, every member required
// (but iconDataUrl, language, globalHotKey, theme and allowedSchemes), unknown members ignored, duplicates, wrong
// types, null, fractions, values outside the 32-bit range and allowed
// schemes that break their rule (allowed_schemes.hpp) refused. It is
// fed by a parser (the state file) or by the bridge (the save argument), and
// never builds a document tree, so a large state is read in one pass.
// State: AppStateData, or StateView when every text it is handed stays where
// it is for as long as the state is used (the quick reading of a request).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/state/records.hpp"

namespace velkaro {

template <class State>
class BasicStateReader {
public:
    // icon_texts: where a reader fed from a request keeps the icon texts it
    // does not copy (see StateArgument); none when null.
    explicit BasicStateReader(State& out, std::vector<std::string_view>* icon_texts = nullptr)
        : out_(out), icon_texts_(icon_texts) {}

    // The event interface of rapidjson's SAX reader, with numbers delivered
    // as their literal text (RawNumber).
    bool Null();
    bool Bool(bool value);
    bool RawNumber(const char* text, unsigned length, bool copy);
    // as_in_request: the text as it stands between its quotes in the
    // request, when the file writes it the same way: by the general parser
    // only a text without escapes, by the quick reader also one whose
    // escapes are those the file's writer makes. Such a text is kept there
    // rather than copied: an icon text of an AppStateData, every text of a
    // StateView. It holds no surrogate, which is not looked for then.
    bool String(const char* text, unsigned length, bool copy, std::string_view as_in_request = {});
    bool StartObject();
    // no_surrogate: the caller made sure the name holds none.
    bool Key(const char* text, unsigned length, bool copy, bool no_surrogate = false);
    bool EndObject(unsigned member_count);
    bool StartArray();
    bool EndArray(unsigned element_count);
    // Numbers parsed to binary are never produced with RawNumber parsing; they
    // exist to satisfy the handler concept.
    bool Int(int) { return unexpected_number(); }
    bool Uint(unsigned) { return unexpected_number(); }
    bool Int64(std::int64_t) { return unexpected_number(); }
    bool Uint64(std::uint64_t) { return unexpected_number(); }
    bool Double(double) { return unexpected_number(); }

    bool done() const { return done_; }
    // Set when an event was refused: what is wrong, naming the member path.
    const std::string& error() const { return error_; }
    // A duplicate member is reported by position; the driver appends it.
    bool error_at_key() const { return error_at_key_; }

private:
    enum class Kind { Root, ShortcutList, GroupList, Shortcut, Group, Settings, Skip, SchemeList };
    static bool is_list(Kind kind) {
        return kind == Kind::ShortcutList || kind == Kind::GroupList || kind == Kind::SchemeList;
    }
    struct Frame {
        Kind kind;
        std::size_t index = 0;      // element index in a list
        int pending = -1;           // member awaiting its value (-2: ignored member)
        std::uint32_t seen = 0;     // bit per known member
        // Unknown member names seen, for duplicates: ordered, so that a crafted
        // document with many of them costs n log n, never n squared.
        std::set<std::string, std::less<>> unknown;
        std::size_t skip_depth = 0;
        int next = 0;               // the member expected next when they come in order
    };

    enum class ValueType { Text, Boolean, Int32, List, Object };
    bool value_event(ValueType found, std::string_view literal = {}, std::string_view text = {}, bool flag = false);
    bool set_text(Frame& f, std::string_view text);
    bool add_scheme(Frame& f, std::string_view scheme);
    bool set_bool(Frame& f, bool value);
    bool set_int(Frame& f, std::int32_t value);
    bool open_container(Frame& f, bool is_object);
    bool check_complete(const Frame& f);
    bool unexpected_number();
    bool refuse(std::string message);
    std::string path_of(std::size_t depth) const;
    std::string member_path(const Frame& f, int member) const;
    ValueType expected_type(const Frame& f, int member) const;

    State& out_;
    std::vector<std::string_view>* icon_texts_;
    std::vector<Frame> stack_;
    bool done_ = false;
    std::string error_;
    bool error_at_key_ = false;
    std::string_view as_written_;  // of the text being set, see String

};

using StateReader = BasicStateReader<AppStateData>;
using StateViewReader = BasicStateReader<StateView>;

}  // namespace velkaro
