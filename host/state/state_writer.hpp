#pragma once
// The state's JSON text, members in declaration order, in either of its two
// layouts: the state file's indented one or the compact one of answers. The
// shape is fixed, so it is written straight out; icons, most of the text,
// are copied in runs and only the rare byte that needs it is escaped.
#include <span>
#include <string>
#include <string_view>

#include "host/core/result.hpp"
#include "host/state/records.hpp"
#include "host/system/files.hpp"

namespace velkaro {

// Indented: two spaces a level, ": " after a name, [] for an empty list, no
// final line break. Compact: no white space at all. Strings escape '"', '\'
// and the control characters (\b \t \n \f \r, else \u00XX); all other bytes,
// non-ASCII included, are written as they are.
enum class JsonLayout { Compact, Indented };

std::string write_state_json(const AppStateData& state, JsonLayout layout);
// The same text handed to sink in pieces of some hundred kilobytes as it is
// made, so that a large library needs no whole copy in memory. Stops at and
// answers the sink's first failure.
// icon_texts: see StateArgument; such a text is written as it stands, as
// it holds no escape it needs none.
Status write_state_json(const AppStateData& state, std::span<const std::string_view> icon_texts, JsonLayout layout,
                        const ByteSink& sink);
// A state read from a request, in whichever form it was read.
Status write_state_json(const StateArgument& state, JsonLayout layout, const ByteSink& sink);

}  // namespace velkaro
