#include "host/state/state_json.hpp"

#include <cstdint>
#include <cstring>

#include <rapidjson/error/en.h>
#include <rapidjson/stream.h>
#include <rapidjson/reader.h>

#include "host/state/state_reader.hpp"
#include "host/system/utf.hpp"
#include "host/state/state_writer.hpp"

namespace velkaro {
namespace {

// UTF-8 is checked beforehand by validate_utf8, which is several times
// faster than the parser's own check on long ASCII texts such as icons.
constexpr unsigned kReadFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

std::string parse_error_phrase(rapidjson::ParseErrorCode code) {
    // The same words for a high surrogate without its pair as for a low one.
    std::string phrase = code == rapidjson::kParseErrorStringUnicodeSurrogateInvalid
                             ? std::string("unpaired surrogate")
                             : std::string(rapidjson::GetParseError_En(code));
    if (!phrase.empty() && phrase.back() == '.') phrase.pop_back();
    if (!phrase.empty() && phrase[0] >= 'A' && phrase[0] <= 'Z') phrase[0] = static_cast<char>(phrase[0] - 'A' + 'a');
    return phrase;
}

}  // namespace

std::string text_position(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::size_t key_start_before(std::string_view text, std::size_t offset) {
    // offset lies just after the closing quote (and any space and colon the
    // parser read); find that quote, then the unescaped opening one.
    if (offset > text.size()) offset = text.size();
    std::size_t i = offset;
    while (i > 0 && text[i - 1] != '"') --i;
    if (i == 0) return 0;
    std::size_t close = i - 1;
    for (std::size_t j = close; j > 0; --j) {
        if (text[j - 1] != '"') continue;
        std::size_t backslashes = 0;
        for (std::size_t k = j - 1; k > 0 && text[k - 1] == '\\'; --k) ++backslashes;
        if (backslashes % 2 == 0) return j - 1;
    }
    return 0;
}

Status validate_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        char32_t cp;
        const std::size_t len = utf::decode_utf8(text, i, cp);
        if (len == 0) return fail("invalid UTF-8 sequence at offset " + std::to_string(i));
        i += len;
    }
    return {};
}

Result<AppStateData> parse_state_document(const std::string& text) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return fail("the document starts with a byte-order mark");

    if (Status utf8 = validate_utf8(text); !utf8) return fail(utf8.error());

    AppStateData state;
    StateReader handler(state);
    // StringStream (NUL-terminated) rather than a sized stream: its string
    // scanning is vectorised. A NUL in the text stops the parse and is
    // reported below as text after the document.
    rapidjson::StringStream stream(text.c_str());
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<kReadFlags>(stream, handler);
    if (!result) {
        if (!handler.error().empty()) {
            if (handler.error_at_key())
                return fail(handler.error() + " at " + text_position(text, key_start_before(text, result.Offset())));
            return fail(handler.error());
        }
        return fail(parse_error_phrase(result.Code()) + " at " + text_position(text, result.Offset()));
    }
    // The parser takes a NUL byte for the end of input; anything after the
    // document, NUL included, makes it invalid.
    if (stream.Tell() != text.size())
        return fail("text after the document at " + text_position(text, stream.Tell()));
    if (!handler.done()) return fail("the document must be an object");
    return state;
}

std::string write_state_document(const AppStateData& state) {
    return write_state_json(state, JsonLayout::Indented);
}

}  // namespace velkaro
