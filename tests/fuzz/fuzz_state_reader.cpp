// The state file reader and both writers: any text is read or refused with
// a reason; what is read writes back as valid UTF-8 that reads back to the
// same state, in the file's layout and the compact one of answers, whole or
// handed out in pieces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/state/state_json.hpp"
#include "host/state/state_writer.hpp"

namespace {

// The streamed text of a layout: the pieces joined, each one non-empty.
std::string streamed(const velkaro::AppStateData& state, velkaro::JsonLayout layout,
                     const std::vector<std::string_view>& icon_texts = {}) {
    std::string joined;
    const velkaro::ByteSink sink = [&](std::string_view piece) -> velkaro::Status {
        if (piece.empty()) std::abort();
        joined.append(piece);
        return {};
    };
    if (!velkaro::write_state_json(state, icon_texts, layout, sink)) std::abort();
    return joined;
}

void reads_back(const std::string& text, const velkaro::AppStateData& state) {
    if (!velkaro::validate_utf8(text)) std::abort();
    auto again = velkaro::parse_state_document(text);
    if (!again || !(*again == state)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto state = velkaro::parse_state_document(text);
    if (!state) {
        if (state.error().empty()) std::abort();
        return 0;
    }
    for (velkaro::JsonLayout layout : {velkaro::JsonLayout::Indented, velkaro::JsonLayout::Compact}) {
        const std::string whole = velkaro::write_state_json(*state, layout);
        if (streamed(*state, layout) != whole) std::abort();
        reads_back(whole, *state);
    }
    if (velkaro::write_state_document(*state) != velkaro::write_state_json(*state, velkaro::JsonLayout::Indented))
        std::abort();

    // An icon text kept where it stood in a request, as a save writes it:
    // the same bytes as the icon in its record. Only a text needing no
    // escape stands so.
    std::vector<std::string_view> icon_texts;
    velkaro::AppStateData without_icons = *state;
    for (std::size_t i = 0; i < state->shortcuts.size(); ++i) {
        const std::string& icon = state->shortcuts[i].iconDataUrl;
        bool plain = true;
        for (unsigned char c : icon) plain = plain && c >= 0x20 && c != '"' && c != '\\';
        icon_texts.push_back(plain ? std::string_view(icon) : std::string_view());
        if (plain) without_icons.shortcuts[i].iconDataUrl.clear();
    }
    if (streamed(without_icons, velkaro::JsonLayout::Indented, icon_texts) !=
        velkaro::write_state_json(*state, velkaro::JsonLayout::Indented))
        std::abort();

    // The entries again and again, until the text is handed out in more
    // than one piece: the pieces still join to the whole text.
    if (!state->shortcuts.empty()) {
        velkaro::AppStateData big = *state;
        const std::size_t one = velkaro::write_state_json(*state, velkaro::JsonLayout::Compact).size();
        for (std::size_t copies = 1; copies * one < (600u << 10); ++copies)
            big.shortcuts.insert(big.shortcuts.end(), state->shortcuts.begin(), state->shortcuts.end());
        if (streamed(big, velkaro::JsonLayout::Compact) != velkaro::write_state_json(big, velkaro::JsonLayout::Compact))
            std::abort();
    }
    return 0;
}
