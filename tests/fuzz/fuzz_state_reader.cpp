// The state file reader: any text is read or refused with a reason; what is
// read writes back as valid UTF-8 that reads back to the same state.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/state/state_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto state = velkaro::parse_state_document(text);
    if (!state) {
        if (state.error().empty()) std::abort();
        return 0;
    }
    const std::string written = velkaro::write_state_document(*state);
    if (!velkaro::validate_utf8(written)) std::abort();
    auto again = velkaro::parse_state_document(written);
    if (!again || !(*again == *state)) std::abort();
    return 0;
}
