#pragma once
// Our own reader of the shell link (.lnk) binary format. It answers the
// fields the link API gives with the raw-path flag: the target as stored
// (environment references unexpanded), arguments, working folder, icon
// location and index, comment, show command and hot key.
//
// The reader of the Linux host, and a second opinion for the Windows one.
// Any byte sequence is safe input: damaged files give a reason naming what is
// wrong, never a crash or a read outside the data.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "host/shortcuts/link_fields.hpp"

namespace velkaro {

// The error is an English technical detail (offset and what is wrong).
std::expected<LinkFields, std::string> read_lnk(std::span<const std::uint8_t> data);

// ANSI strings in links carry no code page; they are read as Windows-1252,
// the code page of most western systems.
std::u16string decode_windows_1252(std::span<const std::uint8_t> bytes);

}  // namespace velkaro
