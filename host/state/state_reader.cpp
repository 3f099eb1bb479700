/*
 * Reads the state document as a stream of rapidjson events into AppStateData, or into StateView,
 * whose texts may keep the request's own spelling. It checks each member's type, presence and
 * uniqueness as it goes. A stack of frames mirrors the open containers: a frame's kind picks its
 * member table, pending holds the number of the member whose value comes next (-1 none, -2 an
 * ignored unknown one), seen is a bitmask of members already taken, and index is the position of
 * the list element being read. Values are written by member number into the last record appended,
 * so the tables and the setters' field arrays must keep the same order. A refusal stores its
 * message and returns false, which stops the parse, and paths for messages are built only then;
 * StateArgument at the end turns a view back into whole records.
 */
#include "host/state/state_reader.hpp"

#include <array>
#include <charconv>
#include <span>
#include <type_traits>

#include <rapidjson/reader.h>

#include "host/state/allowed_schemes.hpp"
#include "host/system/utf.hpp"

namespace velkaro {
namespace {

// The reader converts between T and ValueType by number, so both must keep this order: text,
// boolean, 32-bit integer, list, object.
enum class T { Text, Boolean, Int32, List, Object };

// A member not marked optional must appear, as check_complete enforces; an optional one may be
// absent, but when present it must still have its type, and null is refused for it.
struct MemberDef {
    std::string_view name;
    T type;
    bool optional = false;
};

// Numbers 0 and 1 are what open_container tests to open the shortcut list and the group list;
// anything else under the root opens settings.
constexpr std::array<MemberDef, 3> kRootMembers{{
    {"shortcuts", T::List}, {"groups", T::List}, {"settings", T::Object}}};

// A member's position in this table is its number: the bit in a frame's seen mask and in a view
// record's written mask, the slot in set_text's field array, and the m that the setters and
// decoded test. For example, iconIndex is 7 and sortOrder is 11.
constexpr std::array<MemberDef, 18> kShortcutMembers{{
    {"id", T::Text}, {"name", T::Text}, {"originalShortcutPath", T::Text}, {"targetPath", T::Text},
    {"arguments", T::Text}, {"workingDirectory", T::Text}, {"iconPath", T::Text}, {"iconIndex", T::Int32},
    {"iconDataUrl", T::Text, true}, {"groupId", T::Text}, {"isFavorite", T::Boolean}, {"sortOrder", T::Int32},
    {"remark", T::Text}, {"description", T::Text}, {"hotkey", T::Text}, {"showCommand", T::Text},
    {"createdAt", T::Text}, {"updatedAt", T::Text}}};

// sortOrder (2) is a group's only integer, so set_int needs no number test for groups.
constexpr std::array<MemberDef, 5> kGroupMembers{{
    {"id", T::Text}, {"name", T::Text}, {"sortOrder", T::Int32}, {"createdAt", T::Text}, {"updatedAt", T::Text}}};

// dockPosition 6, windowWidth 8, windowHeight 9, language 10, globalHotKey 11 and theme 12 are the
// numbers set_text and set_int test. allowedSchemes is the only list, so open_container takes any
// list opened under settings as the scheme list.
constexpr std::array<MemberDef, 14> kSettingsMembers{{
    {"autoDeleteDesktopShortcut", T::Boolean}, {"autoHideWhenDocked", T::Boolean}, {"alwaysOnTop", T::Boolean},
    {"launchAtStartup", T::Boolean}, {"hideAfterLaunch", T::Boolean}, {"showGroupBar", T::Boolean},
    {"dockPosition", T::Text}, {"isPinned", T::Boolean}, {"windowWidth", T::Int32}, {"windowHeight", T::Int32},
    {"language", T::Text, true}, {"globalHotKey", T::Text, true}, {"theme", T::Text, true},
    {"allowedSchemes", T::List, true}}};

// The number of iconDataUrl in kShortcutMembers, which String tests to take an icon text by its
// request spelling.
constexpr int kIconDataUrl = 8;

// Answers the number of the member called name, or -1 when the table has none.
template <std::size_t N>
int find_member(const std::array<MemberDef, N>& members, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (members[i].name == name) return static_cast<int>(i);
    return -1;
}

// These are the words for the wanted half of a type-mismatch message.
std::string_view type_phrase(T type) {
    switch (type) {
        case T::Text: return "text";
        case T::Boolean: return "a boolean";
        case T::Int32: return "a 32-bit integer";
        case T::List: return "a list";
        case T::Object: return "an object";
    }
    return "";
}

// An integer literal as JSON writes it: optional minus, digits, nothing else.
bool is_integer_literal(std::string_view s) {
    // The digits start after a leading minus; "-" alone and the empty text then fail the next
    // test. "-12" passes, while "1.5" and "1e3" are refused.
    std::size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Picks the table by the frame kind's number: 0 for the root, 3 for a shortcut, 4 for a group, and
// any other number for settings. Kind's enumerators must keep these values.
std::span<const MemberDef> members_of(int kind_code) {
    switch (kind_code) {
        case 0: return kRootMembers;
        case 3: return kShortcutMembers;
        case 4: return kGroupMembers;
        default: return kSettingsMembers;
    }
}

}  // namespace

// Returning false makes rapidjson stop with a termination error; the caller then reports this
// message instead of the parser's own.
template <class State>
bool BasicStateReader<State>::refuse(std::string message) {
    error_ = std::move(message);
    return false;
}

// With numbers read as literals, every number should reach RawNumber; any other number event is
// refused.
template <class State>
bool BasicStateReader<State>::unexpected_number() { return refuse("numbers must be read as literals"); }

// Walks frames 1 to depth, skipping the root. A list frame starts the path afresh, settings names
// itself, and the scheme list appends its name. A shortcut or group appends its parent list's
// index, which is still that element's position because the list's index moves on only at the
// element's end. A stack of Root, GroupList (index 2) and Group gives "groups[2]" for depth 2;
// depth 0 gives the empty text.
template <class State>
std::string BasicStateReader<State>::path_of(std::size_t depth) const {
    // Path of the container at stack_[depth], e.g. "shortcuts[3]" or "settings".
    std::string path;
    for (std::size_t i = 1; i <= depth && i < stack_.size(); ++i) {
        const Frame& f = stack_[i];
        switch (f.kind) {
            case Kind::ShortcutList: path = "shortcuts"; break;
            case Kind::GroupList: path = "groups"; break;
            case Kind::Settings: path = "settings"; break;
            case Kind::SchemeList: path += ".allowedSchemes"; break;
            case Kind::Shortcut:
            case Kind::Group: path += "[" + std::to_string(stack_[i - 1].index) + "]"; break;
            default: break;
        }
    }
    return path;
}

template <class State>
std::string BasicStateReader<State>::member_path(const Frame& f, int member) const {
    // The depth is f's position within stack_, so f must refer to a frame inside the stack, not a
    // copy of one.
    std::size_t depth = static_cast<std::size_t>(&f - stack_.data());
    std::string base = path_of(depth);
    std::string name(members_of(static_cast<int>(f.kind))[static_cast<std::size_t>(member)].name);
    return base.empty() ? name : base + "." + name;
}

template <class State>
typename BasicStateReader<State>::ValueType BasicStateReader<State>::expected_type(const Frame& f, int member) const {
    // member must be the number of a key just read (0 or more); callers deal with -1 and -2 before
    // asking.
    switch (members_of(static_cast<int>(f.kind))[static_cast<std::size_t>(member)].type) {
        case T::Text: return ValueType::Text;
        case T::Boolean: return ValueType::Boolean;
        case T::Int32: return ValueType::Int32;
        case T::List: return ValueType::List;
        case T::Object: return ValueType::Object;
    }
    return ValueType::Text;
}

template <class State>
bool BasicStateReader<State>::value_event(ValueType found, std::string_view literal, std::string_view text, bool flag) {
    // An empty stack means the value stands at the top level, where only an object is taken.
    if (stack_.empty()) {
        if (found == ValueType::Object) return true;  // handled by StartObject
        return refuse("the document must be an object");
    }
    Frame& f = stack_.back();
    // Inside a skipped value only the nesting is counted: each opened container adds one to
    // skip_depth, and EndObject and EndArray take one off until the skip frame pops.
    if (f.kind == Kind::Skip) {
        if (found == ValueType::Object || found == ValueType::List) ++f.skip_depth;
        return true;
    }

    // The path is spelled out only for an error: building it for every value
    // would cost more than the reading itself.
    const bool in_list = is_list(f.kind);
    auto where = [&] {
        return in_list ? path_of(stack_.size() - 1) + "[" + std::to_string(f.index) + "]" : member_path(f, f.pending);
    };
    ValueType wanted;
    // Lists hold only objects, except the scheme list, which holds texts.
    if (in_list) {
        wanted = f.kind == Kind::SchemeList ? ValueType::Text : ValueType::Object;
    } else {
        if (f.pending == -2) {  // an ignored member: its value, whatever it is, is dropped
            f.pending = -1;
            // A skipped container pushes a single skip frame at depth 1 rather than one frame per
            // level; deeper containers are counted in that frame.
            if (found == ValueType::Object || found == ValueType::List) stack_.push_back(Frame{Kind::Skip, 0, -1, 0, {}, 1});
            return true;
        }
        wanted = expected_type(f, f.pending);
    }

    // kFound is indexed by ValueType's number and says "a number" for the Int32 event. A text
    // given for iconIndex gives "shortcuts[0].iconIndex: expected a 32-bit integer, found text".
    if (found != wanted) {
        static constexpr std::string_view kFound[] = {"text", "a boolean", "a number", "a list", "an object"};
        std::string_view found_phrase = kFound[static_cast<int>(found)];
        T wanted_t = static_cast<T>(static_cast<int>(wanted));
        return refuse(where() + ": expected " + std::string(type_phrase(wanted_t)) + ", found " + std::string(found_phrase));
    }

    switch (found) {
        case ValueType::Text: return set_text(f, text);
        case ValueType::Boolean: return set_bool(f, flag);
        case ValueType::Int32: {
            // A literal such as "1.5" gives "settings.windowWidth: 1.5 is not an integer".
            // from_chars then reports 2147483648 as out of range instead of wrapping it.
            if (!is_integer_literal(literal)) return refuse(where() + ": " + std::string(literal) + " is not an integer");
            std::int32_t value = 0;
            auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
            if (ec != std::errc() || end != literal.data() + literal.size())
                return refuse(where() + ": " + std::string(literal) + " is outside the 32-bit range");
            return set_int(f, value);
        }
        case ValueType::List:
        // This is reached only after the container's type matched the member, so open_container
        // can derive the child's kind from the parent alone.
        case ValueType::Object: return open_container(f, found == ValueType::Object);
    }
    return true;
}

template <class State>
bool BasicStateReader<State>::Null() {
    // Reported as a type mismatch naming null.
    if (!stack_.empty() && stack_.back().kind == Kind::Skip) return true;
    // A null for an ignored member is dropped like any other value. For every known member,
    // optional ones included, null is refused, e.g. "settings.theme: expected text, found null".
    if (!stack_.empty() && stack_.back().pending == -2) {
        stack_.back().pending = -1;
        return true;
    }
    if (stack_.empty()) return refuse("the document must be an object");
    Frame& f = stack_.back();
    std::string where = is_list(f.kind) ? path_of(stack_.size() - 1) + "[" + std::to_string(f.index) + "]"
                                        : member_path(f, f.pending);
    // This is the same choice of wanted type as value_event makes, repeated here because null has
    // no ValueType of its own.
    ValueType wanted = f.kind == Kind::SchemeList ? ValueType::Text
                       : is_list(f.kind)          ? ValueType::Object
                                                  : expected_type(f, f.pending);
    return refuse(where + ": expected " + std::string(type_phrase(static_cast<T>(static_cast<int>(wanted)))) +
                  ", found null");
}

template <class State>
bool BasicStateReader<State>::Bool(bool value) { return value_event(ValueType::Boolean, {}, {}, value); }

template <class State>
bool BasicStateReader<State>::RawNumber(const char* text, unsigned length, bool) {
    return value_event(ValueType::Int32, std::string_view(text, length));
}

template <class State>
bool BasicStateReader<State>::String(const char* text, unsigned length, bool, std::string_view as_in_request) {
    const std::string_view value(text, length);
    // When icon_texts_ is set, an icon's request text is stored by the shortcut's position, and
    // the record's iconDataUrl is left as it was. The vector grows to index + 1, leaving empty
    // texts for the shortcuts before it that had none stored.
    if (icon_texts_ != nullptr && !as_in_request.empty() && !stack_.empty() &&
        stack_.back().kind == Kind::Shortcut && stack_.back().pending == kIconDataUrl) {
        // Valid UTF-8 without escapes: no surrogate can hide in it.
        Frame& f = stack_.back();
        f.seen |= 1u << kIconDataUrl;
        f.pending = -1;
        // The icon belongs to the last shortcut appended, the one whose object is open.
        const std::size_t index = out_.shortcuts.size() - 1;
        if (icon_texts_->size() <= index) icon_texts_->resize(index + 1);
        (*icon_texts_)[index] = as_in_request;
        return true;
    }
    // A text as it stands in the request held no escape, so no surrogate.
    if (const char16_t unit = as_in_request.empty() ? utf::find_decoded_surrogate(value) : 0; unit != 0) {
        // Such a text could not be written back as UTF-8, and the library
        // would fail to load after the next save: refused wherever it stands.
        std::string where;
        // In a list this is the element's path, and for a known member its member path. For an
        // ignored member or a skipped value it is the path of the enclosing container, and at the
        // top level it is the document itself.
        if (!stack_.empty()) {
            const Frame& f = stack_.back();
            const bool in_list = is_list(f.kind);
            where = in_list ? path_of(stack_.size() - 1) + "[" + std::to_string(f.index) + "]"
                    : f.pending >= 0 && f.kind != Kind::Skip ? member_path(f, f.pending)
                                                             : path_of(stack_.size() - 1);
        }
        return refuse((where.empty() ? std::string("the document") : where) + ": " +
                      utf::unpaired_surrogate_phrase(unit));
    }
    // as_written_ is set only for the length of this one value, so that set_text can keep the
    // request's spelling; clearing it at once keeps it from reaching any later value.
    as_written_ = as_in_request;
    const bool taken = value_event(ValueType::Text, {}, value);
    as_written_ = {};
    return taken;
}

template <class State>
bool BasicStateReader<State>::StartObject() {
    if (stack_.empty()) {
        // A root object opened after the first has closed is refused; the first one pushes the
        // root frame directly.
        if (done_) return refuse("text after the document");
        stack_.push_back(Frame{Kind::Root});
        return true;
    }
    return value_event(ValueType::Object);
}

template <class State>
bool BasicStateReader<State>::StartArray() {
    // An array at the top level is refused.
    if (stack_.empty()) return refuse("the document must be an object");
    return value_event(ValueType::List);
}

template <class State>
bool BasicStateReader<State>::open_container(Frame& f, bool) {
    // The child's kind follows from the parent and, under the root, from the member number.
    Kind next;
    if (f.kind == Kind::ShortcutList) next = Kind::Shortcut;
    else if (f.kind == Kind::GroupList) next = Kind::Group;
    else if (f.kind == Kind::Root && f.pending == 0) next = Kind::ShortcutList;
    else if (f.kind == Kind::Root && f.pending == 1) next = Kind::GroupList;
    else if (f.kind == Kind::Root) next = Kind::Settings;
    else next = Kind::SchemeList;  // the settings' only list
    // A list element's record is appended before its members are read, so the setters can fill
    // out_.shortcuts.back() or out_.groups.back().
    if (f.kind == Kind::ShortcutList) out_.shortcuts.emplace_back();
    if (f.kind == Kind::GroupList) out_.groups.emplace_back();
    // A container member counts as seen when it opens, so a repeated key for it is refused in Key
    // even while it is open.
    if ((f.kind == Kind::Root || f.kind == Kind::Settings) && f.pending >= 0) {
        f.seen |= 1u << f.pending;
        f.pending = -1;
    }
    // The push may move the frames in stack_, so f is not used after it.
    stack_.push_back(Frame{next});
    return true;
}

template <class State>
bool BasicStateReader<State>::Key(const char* text, unsigned length, bool, bool no_surrogate) {
    Frame& f = stack_.back();
    if (f.kind == Kind::Skip) return true;
    std::string_view name(text, length);
    // Names are checked for unpaired surrogates unless the parser reports none can be in them.
    // error_at_key_ makes parse_state_document report the position of the name's opening quote,
    // not the point where the parser stopped.
    if (const char16_t unit = no_surrogate ? 0 : utf::find_decoded_surrogate(name); unit != 0) {
        error_at_key_ = true;
        return refuse(utf::unpaired_surrogate_phrase(unit) + " in a member name");
    }
    auto members = members_of(static_cast<int>(f.kind));
    // Members usually come in the order they are written in: the one after
    // the last is looked at first.
    int index = -1;
    // When members come in table order, each lookup matches next on the first compare; only an
    // out-of-order or unknown name scans the whole table.
    if (static_cast<std::size_t>(f.next) < members.size() && members[static_cast<std::size_t>(f.next)].name == name) {
        index = f.next;
    } else {
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].name == name) index = static_cast<int>(i);
    }
    if (index >= 0) {
        // A known member is a duplicate once its value has been taken, so a second "name" in a
        // group is refused at its key.
        if (f.seen & (1u << index)) {
            error_at_key_ = true;
            return refuse("duplicate member \"" + std::string(name) + "\"");
        }
        f.pending = index;
        f.next = index + 1;
        return true;
    }
    // Unknown names are remembered per object, so repeating one is refused too, even though its
    // values are dropped.
    if (!f.unknown.emplace(name).second) {
        error_at_key_ = true;
        return refuse("duplicate member \"" + std::string(name) + "\"");
    }
    f.pending = -2;
    return true;
}

template <class State>
bool BasicStateReader<State>::set_text(Frame& f, std::string_view text) {
    using Text = decltype(out_.settings.theme);
    // A text in the scheme list is an element, not a member, and has no pending number.
    if (f.kind == Kind::SchemeList) return add_scheme(f, text);
    Text value(text);
    const int m = f.pending;
    f.seen |= 1u << m;
    f.pending = -1;
    // This applies to a view only. When the request's own spelling is at hand, it replaces the
    // decoded text, and the member's bit in written tells decoded to unescape it later.
    if constexpr (std::is_same_v<State, StateView>) {
        if (!as_written_.empty()) {
            value = as_written_;
            const std::uint32_t bit = 1u << m;
            if (f.kind == Kind::Shortcut) out_.shortcuts.back().written |= bit;
            else if (f.kind == Kind::Group) out_.groups.back().written |= bit;
            else out_.settings.written |= bit;
        }
    }
    if (f.kind == Kind::Shortcut) {
        auto& r = out_.shortcuts.back();
        // The array is indexed by member number. The null slots stand for iconIndex, isFavorite
        // and sortOrder, which the type check keeps from reaching here.
        Text* fields[] = {&r.id, &r.name, &r.originalShortcutPath, &r.targetPath, &r.arguments,
                                 &r.workingDirectory, &r.iconPath, nullptr, &r.iconDataUrl, &r.groupId,
                                 nullptr, nullptr, &r.remark, &r.description, &r.hotkey, &r.showCommand,
                                 &r.createdAt, &r.updatedAt};
        *fields[m] = std::move(value);
    } else if (f.kind == Kind::Group) {
        auto& g = out_.groups.back();
        Text* fields[] = {&g.id, &g.name, nullptr, &g.createdAt, &g.updatedAt};
        *fields[m] = std::move(value);
    } else if (m == 11) {
        // Kept as it stands even when this build can't parse it (a key a
        // later version offers): the combination is then not in force, and
        // the rest of the library still loads.
        out_.settings.globalHotKey = std::move(value);
    } else if (m == 12) {
        out_.settings.theme = std::move(value);
    } else {
        (m == 6 ? out_.settings.dockPosition : out_.settings.language) = std::move(value);
    }
    return true;
}

template <class State>
bool BasicStateReader<State>::add_scheme(Frame& f, std::string_view scheme) {
    // The text as it stands or decoded: a scheme holds no character an
    // escape stands for, so a text with one is refused either way, in the
    // same words.
    auto& schemes = out_.settings.allowedSchemes;
    const std::string where = path_of(stack_.size() - 1) + "[" + std::to_string(f.index) + "]";
    // The count is checked before the entry itself: with kMaxAllowedSchemes entries already kept,
    // one more is refused at the list's path, whatever it holds.
    if (schemes.size() >= kMaxAllowedSchemes)
        return refuse(path_of(stack_.size() - 1) + ": more than " + std::to_string(kMaxAllowedSchemes) + " schemes");
    if (!is_stored_scheme(scheme))
        return refuse(where + ": not a URL scheme in lower case (a letter, then letters, digits, '+', '-' or '.', " +
                      "at most " + std::to_string(kMaxSchemeLength) + " characters)");
    // Duplicates are found by a linear scan, bounded by kMaxAllowedSchemes.
    for (const auto& kept : schemes)
        if (kept == scheme) return refuse(where + ": \"" + std::string(scheme) + "\" is listed twice");
    schemes.emplace_back(scheme);
    // The scheme list's index moves on with each accepted text, so errors name the entry being
    // read; object lists move theirs on in EndObject.
    ++f.index;
    return true;
}

template <class State>
bool BasicStateReader<State>::set_bool(Frame& f, bool value) {
    int m = f.pending;
    f.seen |= 1u << m;
    f.pending = -1;
    // isFavorite is a shortcut's only boolean and groups have none, so any other frame is
    // settings, whose array is indexed by member number up to isPinned at 7.
    if (f.kind == Kind::Shortcut) {
        out_.shortcuts.back().isFavorite = value;
    } else {
        auto& s = out_.settings;
        bool* fields[] = {&s.autoDeleteDesktopShortcut, &s.autoHideWhenDocked, &s.alwaysOnTop, &s.launchAtStartup,
                          &s.hideAfterLaunch, &s.showGroupBar, nullptr, &s.isPinned};
        *fields[m] = value;
    }
    return true;
}

template <class State>
bool BasicStateReader<State>::set_int(Frame& f, std::int32_t value) {
    int m = f.pending;
    f.seen |= 1u << m;
    f.pending = -1;
    // A shortcut's integers are iconIndex (7) and sortOrder (11); the settings' integers are
    // windowWidth (8) and windowHeight (9).
    if (f.kind == Kind::Shortcut) {
        (m == 7 ? out_.shortcuts.back().iconIndex : out_.shortcuts.back().sortOrder) = value;
    } else if (f.kind == Kind::Group) {
        out_.groups.back().sortOrder = value;
    } else {
        (m == 8 ? out_.settings.windowWidth : out_.settings.windowHeight) = value;
    }
    return true;
}

template <class State>
bool BasicStateReader<State>::check_complete(const Frame& f) {
    // Reports the first missing required member in table order. A shortcut lacking both id and
    // name gives "shortcuts[0] lacks member "id"", and a root without settings gives "the document
    // lacks member "settings"".
    auto members = members_of(static_cast<int>(f.kind));
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (f.seen & (1u << i)) continue;
        // The optional members keep the defaults the records start with (an
        // empty icon, the "system" language, the default hot key).
        if (members[i].optional) continue;
        std::string where = path_of(static_cast<std::size_t>(&f - stack_.data()));
        return refuse((where.empty() ? std::string("the document") : where) + " lacks member \"" +
                      std::string(members[i].name) + "\"");
    }
    return true;
}

template <class State>
bool BasicStateReader<State>::EndObject(unsigned) {
    Frame& f = stack_.back();
    if (f.kind == Kind::Skip) {
        if (--f.skip_depth == 0) stack_.pop_back();
        return true;
    }
    // Completeness is checked only when the object closes, so a member may appear anywhere within
    // it.
    if (!check_complete(f)) return false;
    stack_.pop_back();
    if (stack_.empty()) {
        // Closing the root sets done_, which parse_state_document requires before it takes the
        // result.
        done_ = true;
        return true;
    }
    // When a shortcut or group ends, its list's index moves on to the next element's position,
    // which path_of uses for that element.
    if (stack_.back().kind == Kind::ShortcutList || stack_.back().kind == Kind::GroupList) ++stack_.back().index;
    return true;
}

template <class State>
bool BasicStateReader<State>::EndArray(unsigned) {
    // Lists need no completeness check. Closing one just pops it, since its member was marked seen
    // when it opened.
    Frame& f = stack_.back();
    if (f.kind == Kind::Skip) {
        if (--f.skip_depth == 0) stack_.pop_back();
        return true;
    }
    stack_.pop_back();
    return true;
}

// Both forms are built here: AppStateData holds decoded records, and StateView holds the view
// whose texts may keep the request's spelling.
template class BasicStateReader<AppStateData>;
template class BasicStateReader<StateView>;

namespace {

// Takes the one text event of a JSON text.
struct TextTaker : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TextTaker> {
    std::string* out;
    // decoded feeds the parser exactly one quoted text, so a String event is the only one that
    // carries a value.
    bool String(const char* s, rapidjson::SizeType n, bool) {
        out->assign(s, n);
        return true;
    }
};

// The text of member m of a view's record, decoded where it stands as the
// file writes it.
std::string decoded(std::string_view text, std::uint32_t written, int m) {
    std::string out(text);
    // A text without its written bit is already decoded. A written text without a backslash reads
    // the same once decoded. Both come back unchanged.
    if ((written & (1u << m)) == 0 || text.find('\\') == std::string_view::npos) return out;
    // Wrapped in quotes, the written text is a JSON string again, and rapidjson undoes its
    // escapes; a written \n, for example, becomes a line break.
    const std::string quoted = "\"" + out + "\"";
    TextTaker taker;
    taker.out = &out;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(quoted.c_str());
    reader.Parse(stream, taker);  // escapes the quick reader took, so valid
    return out;
}

}  // namespace

// Answers the ids in shortcut order. From a view, each id (member 0) is decoded without building
// whole records.
std::vector<std::string> StateArgument::shortcut_ids() const {
    std::vector<std::string> ids;
    if (view) {
        ids.reserve(view->shortcuts.size());
        for (const ShortcutView& v : view->shortcuts) ids.push_back(decoded(v.id, v.written, 0));
    } else {
        ids.reserve(state.shortcuts.size());
        for (const ShortcutRecord& r : state.shortcuts) ids.push_back(r.id);
    }
    return ids;
}

AppStateData& StateArgument::whole() {
    if (view) {
        // A view is turned into full records once: each text is decoded by its member number in
        // the tables above. The view is then reset, so later calls return state as it stands.
        state = AppStateData{};
        state.shortcuts.reserve(view->shortcuts.size());
        for (const ShortcutView& v : view->shortcuts) {
            auto text = [&](std::string_view s, int m) { return decoded(s, v.written, m); };
            state.shortcuts.push_back(ShortcutRecord{
                text(v.id, 0), text(v.name, 1), text(v.originalShortcutPath, 2), text(v.targetPath, 3),
                text(v.arguments, 4), text(v.workingDirectory, 5), text(v.iconPath, 6), v.iconIndex,
                text(v.iconDataUrl, 8), text(v.groupId, 9), v.isFavorite, v.sortOrder, text(v.remark, 12),
                text(v.description, 13), text(v.hotkey, 14), text(v.showCommand, 15), text(v.createdAt, 16),
                text(v.updatedAt, 17)});
        }
        for (const GroupView& g : view->groups) {
            auto text = [&](std::string_view s, int m) { return decoded(s, g.written, m); };
            state.groups.push_back(
                GroupRecord{text(g.id, 0), text(g.name, 1), g.sortOrder, text(g.createdAt, 3), text(g.updatedAt, 4)});
        }
        const SettingsView& s = view->settings;
        auto text = [&](std::string_view t, int m) { return decoded(t, s.written, m); };
        state.settings = Settings{s.autoDeleteDesktopShortcut,
                                  s.autoHideWhenDocked,
                                  s.alwaysOnTop,
                                  s.launchAtStartup,
                                  s.hideAfterLaunch,
                                  s.showGroupBar,
                                  text(s.dockPosition, 6),
                                  s.isPinned,
                                  s.windowWidth,
                                  s.windowHeight,
                                  text(s.language, 10),
                                  text(s.globalHotKey, 11),
                                  text(s.theme, 12),
                                  {s.allowedSchemes.begin(), s.allowedSchemes.end()}};
        view.reset();
    }
    // Icon texts taken from the request go in by shortcut position. An empty entry leaves that
    // shortcut's icon as it was, and entries beyond the shortcut count are ignored.
    for (std::size_t i = 0; i < iconTexts.size() && i < state.shortcuts.size(); ++i)
        if (!iconTexts[i].empty()) state.shortcuts[i].iconDataUrl.assign(iconTexts[i]);
    // The list is cleared so that a later call leaves state as it is.
    iconTexts.clear();
    return state;
}

}  // namespace velkaro
