#pragma once
// The mark a browser leaves on a file it downloaded, read so that a
// shortcut from the Internet is imported only after the user has been asked,
// as the system's own file manager asks before opening one. On Windows the
// mark is the Zone.Identifier stream beside the file; on Linux the origin
// attribute browsers set (user.xdg.origin.url).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velkaro {

// The mark is a few lines; only this much of it is read. Room for the long
// signed addresses of download servers, and below what ext4 keeps of one
// attribute, so that a longer one can be tested.
inline constexpr std::size_t kMaxDownloadMarkBytes = 3072;

// The address a download came from, as far as it can be shown: valid UTF-8
// without control characters or NUL and without outer white space; anything
// else gives the empty text (marked, origin unknown).
std::string origin_address_text(std::string_view bytes);

// What a Zone.Identifier stream says: nothing when the file does not come
// from the Internet (ZoneId 0 to 2, no ZoneId, no [ZoneTransfer] section, a
// value that is no number), else the address it came from (HostUrl, else
// ReferrerUrl, by origin_address_text; empty when neither says). The text is
// UTF-8 (a byte order mark is skipped) or UTF-16 with its byte order mark;
// lines end in LF or CR LF; section and key names match without regard to
// ASCII case, and the first of repeated keys counts. Any byte sequence is
// safe input.
std::optional<std::string> zone_identifier_origin(std::string_view text);

// Where the file at path was downloaded from: nothing when it carries no
// mark, the empty text when it is marked without a readable address. Never
// waits: only a regular file's mark is read, at most kMaxDownloadMarkBytes.
// A mark that is there but cannot be read counts as a mark.
std::optional<std::string> download_origin(const std::string& path);

}  // namespace velkaro
