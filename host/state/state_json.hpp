#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "host/core/result.hpp"
#include "host/state/records.hpp"

namespace velkaro {

// One AppStateData from a whole JSON text by the reading rules. The error is
// a description naming the member path or the line and column.
Result<AppStateData> parse_state_document(const std::string& text);

// The document text in the state file's layout: members in declaration order,
// two-space indentation, ": ", [] for an empty list, no final line break.
std::string write_state_document(const AppStateData& state);

// "line L, column C" (1-based; columns count characters) of a byte offset.
std::string text_position(std::string_view text, std::size_t offset);

// Offset of the opening quote of the member name that ends just before offset.
std::size_t key_start_before(std::string_view text, std::size_t offset);

// The first invalid UTF-8 sequence, described, or nothing when text is valid.
Status validate_utf8(std::string_view text);

}  // namespace velkaro
