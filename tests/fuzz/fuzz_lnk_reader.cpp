// The .lnk reader: any bytes give fields or a reason, never a read outside
// the data.
#include <cstdint>
#include <span>

#include "host/shortcuts/link_fields.hpp"
#include "host/shortcuts/lnk_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto fields = velkaro::read_lnk(std::span(data, size));
    if (fields) (void)velkaro::shortcut_info_from_fields("C:\\fuzz\\x.lnk", *fields);
    return 0;
}
