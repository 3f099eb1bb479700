// The icon readers: .ico, PNG and PE icon groups from any bytes, whole and
// as the headers plus resource section the Linux host reads of a program.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "host/shortcuts/icon_files.hpp"
#include "host/shortcuts/icon_pipeline.hpp"

namespace {

void check(const std::expected<velkaro::BgraImage, std::string>& image) {
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Index 0, and one more that the input's length picks: a group count or,
    // negative, a group id. No byte is taken for it, so seeds stay files.
    const std::int32_t index = static_cast<std::int32_t>(size % 7) - 3;
    check(velkaro::load_icon_from_bytes(bytes, 0, velkaro::kIconRenderSize));
    check(velkaro::load_icon_from_bytes(bytes, index, velkaro::kIconRenderSize));
    if (auto range = velkaro::pe_resource_range(bytes); range && range->offset <= bytes.size()) {
        const auto section = bytes.subspan(static_cast<std::size_t>(range->offset));
        check(velkaro::load_pe_icon_from_parts(bytes.first(bytes.size() < 65536 ? bytes.size() : 65536),
                                               section.first(section.size() < range->size ? section.size()
                                                                                          : static_cast<std::size_t>(range->size)),
                                               range->offset, index, velkaro::kIconRenderSize));
    }
    return 0;
}
