/*
 * Writes the state as JSON text directly, member by member, into one string that TextWriter
 * builds: either returned whole, reserved to an estimate of its size, or handed to a ByteSink in
 * pieces of about kPieceBytes. The template write fixes the order of members and serves both
 * AppStateData and StateView. TextWriter tracks the nesting depth and whether the next item is the
 * first at its level, and these two decide every comma, line break and indentation. Texts are
 * escaped by copying the runs that need no escape and escaping the single bytes between them; a
 * text marked as already in its JSON form is copied untouched.
 */
#include "host/state/state_writer.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velkaro {
namespace {

// A piece this size stays in the processor's cache between being made and
// being written, and keeps the number of writes small.
constexpr std::size_t kPieceBytes = 256u << 10;

// The escape letter of each byte, 0 for a byte written as it is.
constexpr auto kEscape = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// How many bytes from the start need no escape: sixteen at a time where
// the processor can compare them at once.
std::size_t plain_run(const char* s, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    // The test for a byte below 0x20 has no unsigned compare, so it uses max(v, 0x1F) == 0x1F,
    // which holds exactly for bytes 0x00 to 0x1F.
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), last_control = _mm_set1_epi8(0x1F);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_cmpeq_epi8(_mm_max_epu8(v, last_control), last_control));
        // The mask has one bit per byte that needs an escape, so its lowest set bit is the first
        // of them. For example, in 16 bytes whose third is a quote, the mask is 0b100 and the run
        // ends at i + 2.
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    // Finishes the fewer than 16 bytes left after the wide loop, or the whole text when SSE2 is
    // not there, with the same rule taken from kEscape.
    for (; i < n; ++i)
        if (kEscape[static_cast<unsigned char>(s[i])] != 0) return i;
    return n;
}

// About the size of the text, so that the whole text is allocated once.
std::size_t estimated_size(const AppStateData& state) {
    // The fixed amounts allow for the member names, punctuation and indentation of each record.
    // Escapes can make the text longer than the estimate, and then the string simply grows.
    std::size_t size = 1024;
    for (const ShortcutRecord& r : state.shortcuts) {
        size += 640 + r.id.size() + r.name.size() + r.originalShortcutPath.size() + r.targetPath.size() +
                r.arguments.size() + r.workingDirectory.size() + r.iconPath.size() + r.iconDataUrl.size() +
                r.groupId.size() + r.remark.size() + r.description.size() + r.hotkey.size() + r.showCommand.size() +
                r.createdAt.size() + r.updatedAt.size();
    }
    for (const GroupRecord& g : state.groups) size += 160 + g.id.size() + g.name.size() + g.createdAt.size() + g.updatedAt.size();
    for (const std::string& scheme : state.settings.allowedSchemes) size += 8 + scheme.size();
    return size + state.settings.dockPosition.size() + state.settings.language.size() +
           state.settings.globalHotKey.size() + state.settings.theme.size();
}

class TextWriter {
public:
    TextWriter(JsonLayout layout, const ByteSink* sink) : indented_(layout == JsonLayout::Indented), sink_(sink) {}

    std::string& text() { return out_; }
    const Status& status() const { return status_; }

    // Hands what is written so far to the sink once it is a piece's worth.
    bool hand_on(bool all = false) {
        // With no sink, nothing written yet, or less than a piece when all is false, nothing is
        // handed on, and the answer is only whether an earlier hand-on failed.
        if (sink_ == nullptr || out_.empty() || (!all && out_.size() < kPieceBytes)) return status_.has_value();
        status_ = (*sink_)(out_);
        out_.clear();
        return status_.has_value();
    }

    // Opening a bracket marks the next item as the first at the new depth, so it gets no comma.
    void open(char bracket) {
        out_.push_back(bracket);
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        // Breaks the line only when something was written inside, so an empty list stays "[]" in
        // the indented layout as well.
        if (!first_ && indented_) new_line();
        out_.push_back(bracket);
        // The closed value counts as an item of the enclosing level, so the next sibling is
        // preceded by a comma.
        first_ = false;
    }
    void element() { separate(); }
    // What comes before a member's value, in one piece: the separator, the
    // line break and indentation, the name; and the value's opening quote.
    void name(std::string_view key, bool quote = false) {
        // Names and depths come only from write below: at most three levels, that is six spaces,
        // plus the longest name of 25 bytes and at most seven other bytes.
        char head[96];  // the names are ours and short, the levels few
        std::size_t n = 0;
        if (!first_) head[n++] = ',';
        first_ = false;
        if (indented_) {
            head[n++] = '\n';
            std::memset(head + n, ' ', static_cast<std::size_t>(depth_) * 2);
            n += static_cast<std::size_t>(depth_) * 2;
        }
        head[n++] = '"';
        std::memcpy(head + n, key.data(), key.size());
        n += key.size();
        head[n++] = '"';
        head[n++] = ':';
        if (indented_) head[n++] = ' ';
        if (quote) head[n++] = '"';
        out_.append(head, n);
    }

    // as_written: s stands as JSON writes it already (see StateView).
    void text(std::string_view key, std::string_view s, bool as_written = false) {
        // The text is already in its JSON form, so it goes out without being scanned.
        if (as_written) return unescaped_text(key, s);
        name(key, true);
        escaped(s);
    }
    // A text that is an element of a list.
    void element_text(std::string_view s) {
        element();
        out_.push_back('"');
        escaped(s);
    }
    // s and its closing quote.
    void escaped(std::string_view s) {
        const char* p = s.data();
        std::size_t left = s.size();
        while (left > 0) {
            const std::size_t run = plain_run(p, left);
            out_.append(p, run);
            p += run;
            left -= run;
            if (left == 0) break;
            const unsigned char c = static_cast<unsigned char>(*p++);
            --left;
            const char letter = kEscape[c];
            out_.push_back('\\');
            out_.push_back(letter);
            if (letter == 'u') {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const char digits[4] = {'0', '0', kHex[c >> 4], kHex[c & 15]};
                out_.append(digits, 4);
            }
        }
        out_.push_back('"');
    }
    void unescaped_text(std::string_view key, std::string_view s) {
        name(key, true);
        out_.append(s);
        out_.push_back('"');
    }
    void number(std::string_view key, std::int32_t value) {
        name(key);
        char digits[12];
        // Twelve bytes hold the longest value, "-2147483648", which is eleven. to_chars writes no
        // terminator, so the end pointer gives the length.
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, static_cast<std::size_t>(end - digits));
    }
    void boolean(std::string_view key, bool value) {
        name(key);
        out_.append(value ? "true" : "false");
    }

private:
    void separate() {
        if (!first_) out_.push_back(',');
        first_ = false;
        if (indented_) new_line();
    }
    void new_line() {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }

    const bool indented_;
    const ByteSink* sink_;
    std::string out_;
    int depth_ = 0;
    bool first_ = true;
    Status status_;
};

// Whether the text of member m of a record stands as the file writes it.
template <class Record>
bool as_written(const Record& r, int m) {
    // Only a record that has a written bitmask, which StateView's records do, can mark a text. Bit
    // m stands for the member's position in the record, so iconDataUrl is bit 8 and the number
    // iconIndex leaves bit 7 unused.
    if constexpr (requires { r.written; }) return ((r.written >> m) & 1u) != 0;
    else return false;
}

// State: AppStateData or StateView, whose members have the same names.
template <class State>
void write(TextWriter& w, const State& state, std::span<const std::string_view> icon_texts = {}) {
    w.open('{');
    w.name("shortcuts");
    w.open('[');
    // The loop goes by index because icon_texts is matched to the shortcuts by position.
    for (std::size_t i = 0; i < state.shortcuts.size(); ++i) {
        // The only check between records: once the text reaches a piece, it is handed on, and a
        // sink failure ends the writing here.
        if (!w.hand_on()) return;
        const auto& r = state.shortcuts[i];
        w.element();
        w.open('{');
        w.text("id", r.id, as_written(r, 0));
        w.text("name", r.name, as_written(r, 1));
        w.text("originalShortcutPath", r.originalShortcutPath, as_written(r, 2));
        w.text("targetPath", r.targetPath, as_written(r, 3));
        w.text("arguments", r.arguments, as_written(r, 4));
        w.text("workingDirectory", r.workingDirectory, as_written(r, 5));
        w.text("iconPath", r.iconPath, as_written(r, 6));
        w.number("iconIndex", r.iconIndex);
        // A non-empty icon text taken from the request replaces the record's own text and is
        // written without escaping.
        if (i < icon_texts.size() && !icon_texts[i].empty())
            w.unescaped_text("iconDataUrl", icon_texts[i]);
        else
            w.text("iconDataUrl", r.iconDataUrl, as_written(r, 8));
        w.text("groupId", r.groupId, as_written(r, 9));
        w.boolean("isFavorite", r.isFavorite);
        w.number("sortOrder", r.sortOrder);
        w.text("remark", r.remark, as_written(r, 12));
        w.text("description", r.description, as_written(r, 13));
        w.text("hotkey", r.hotkey, as_written(r, 14));
        w.text("showCommand", r.showCommand, as_written(r, 15));
        w.text("createdAt", r.createdAt, as_written(r, 16));
        w.text("updatedAt", r.updatedAt, as_written(r, 17));
        w.close('}');
    }
    w.close(']');
    w.name("groups");
    w.open('[');
    for (const auto& g : state.groups) {
        w.element();
        w.open('{');
        w.text("id", g.id, as_written(g, 0));
        w.text("name", g.name, as_written(g, 1));
        w.number("sortOrder", g.sortOrder);
        w.text("createdAt", g.createdAt, as_written(g, 3));
        w.text("updatedAt", g.updatedAt, as_written(g, 4));
        w.close('}');
    }
    w.close(']');
    const auto& s = state.settings;
    w.name("settings");
    w.open('{');
    w.boolean("autoDeleteDesktopShortcut", s.autoDeleteDesktopShortcut);
    w.boolean("autoHideWhenDocked", s.autoHideWhenDocked);
    w.boolean("alwaysOnTop", s.alwaysOnTop);
    w.boolean("launchAtStartup", s.launchAtStartup);
    w.boolean("hideAfterLaunch", s.hideAfterLaunch);
    w.boolean("showGroupBar", s.showGroupBar);
    w.text("dockPosition", s.dockPosition, as_written(s, 6));
    w.boolean("isPinned", s.isPinned);
    w.number("windowWidth", s.windowWidth);
    w.number("windowHeight", s.windowHeight);
    w.text("language", s.language, as_written(s, 10));
    // Left out when it equals its default, and likewise the theme below and an empty list of
    // schemes. The reader accepts all of these when they are absent.
    if (s.globalHotKey != kDefaultGlobalHotKey) w.text("globalHotKey", s.globalHotKey, as_written(s, 11));
    if (s.theme != kDefaultTheme) w.text("theme", s.theme, as_written(s, 12));
    if (!s.allowedSchemes.empty()) {
        w.name("allowedSchemes");
        w.open('[');
        // The elements of the scheme list carry no written marks, so they are always escaped.
        for (const auto& scheme : s.allowedSchemes) w.element_text(scheme);
        w.close(']');
    }
    w.close('}');
    w.close('}');
}

}  // namespace

std::string write_state_json(const AppStateData& state, JsonLayout layout) {
    TextWriter w(layout, nullptr);
    // Without a sink, hand_on never hands anything on, so the whole text stays in this one
    // reserved string.
    w.text().reserve(estimated_size(state));
    write(w, state);
    return std::move(w.text());
}

namespace {

template <class State>
Status write_in_pieces(const State& state, std::span<const std::string_view> icon_texts, JsonLayout layout,
                       const ByteSink& sink) {
    TextWriter w(layout, &sink);
    // The size check runs only before each shortcut, so a piece can pass kPieceBytes by up to one
    // record; the extra 64 KiB leaves room for that.
    w.text().reserve(kPieceBytes + (64u << 10));
    write(w, state, icon_texts);
    // A sink that failed during write is answered as it is, without a final call.
    if (!w.status()) return w.status();
    // Hands on the rest, however small it is. When nothing is left, the sink is not called.
    w.hand_on(true);
    return w.status();
}

}  // namespace

Status write_state_json(const AppStateData& state, std::span<const std::string_view> icon_texts, JsonLayout layout,
                        const ByteSink& sink) {
    return write_in_pieces(state, icon_texts, layout, sink);
}

Status write_state_json(const StateArgument& state, JsonLayout layout, const ByteSink& sink) {
    // A StateView marks its own texts as already written, so no icon texts go with it.
    if (state.view) return write_in_pieces(*state.view, {}, layout, sink);
    return write_in_pieces(state.state, state.iconTexts, layout, sink);
}

}  // namespace velkaro
