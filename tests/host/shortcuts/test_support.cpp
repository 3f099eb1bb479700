/*
 * Helpers for the host shortcut tests: scratch folders, byte and text files, environment
 * overrides, optional external tools, and a builder that lays out a minimal link file in memory. A
 * test sets LinkBuilder's fields and blocks, then build() lays out the header, the strings in
 * ascending flag-bit order, the extra blocks and a closing four zero bytes. ScopedEnv reads the
 * old value before changing it and puts it back in its destructor, so overrides of one name unwind
 * correctly when scopes nest.
 */
#include "test_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velkaro::test {

// Errors end the walk quietly; this body runs before the base class's destructor, which removes
// the folder.
TempDir::~TempDir() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
}

// Joins relative onto the folder given at build time by VELKARO_TEST_DATA.
std::string data_path(const std::string& relative) { return std::string(VELKARO_TEST_DATA) + "/" + relative; }

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    // A missing file yields an empty vector, since the failed stream gives no characters.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status counts a dangling link as present; an error gives false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::optional<std::string> run_tool(const std::string& program, const std::string& command_line) {
    // The program name goes into the shell line unquoted; the command's own exit status is
    // ignored.
    const std::string probe = "command -v " + program + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return std::nullopt;
    std::FILE* pipe = ::popen(command_line.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

namespace {
void put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
    // Little-endian: 0x314 at offset 0 becomes 14 03 00 00.
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

void LinkBuilder::env_block(std::uint32_t signature, const std::u16string& text) {
    const std::size_t at = extra.size();
    // Zero fill ends both copies of the text; the block holds it twice, low bytes only at offset 8
    // and UTF-16LE at 0x10C, so u"C:" gives 43 3A and 43 00 3A 00.
    extra.resize(at + 0x314, 0);
    put32(extra, at, 0x314);
    put32(extra, at + 4, signature);
    for (std::size_t i = 0; i < text.size(); ++i) {
        extra[at + 8 + i] = static_cast<std::uint8_t>(text[i]);
        extra[at + 0x10C + 2 * i] = static_cast<std::uint8_t>(text[i]);
        extra[at + 0x10C + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

void LinkBuilder::raw_target(const std::u16string& text) {
    flags |= 1u << 9;
    env_block(0xA0000001, text);
}

std::vector<std::uint8_t> LinkBuilder::build() const {
    std::vector<std::uint8_t> d(0x4C, 0);
    const std::uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    put32(d, 0, 0x4C);
    std::copy(clsid, clsid + 16, d.begin() + 4);
    std::uint32_t f = flags;
    // Each string sets its flag bit: kArguments, bit 5, adds 0x20.
    for (const auto& [bit, text] : strings) f |= 1u << bit;
    put32(d, 0x14, f);
    put32(d, 0x38, static_cast<std::uint32_t>(icon_index));
    put32(d, 0x3C, show);
    d[0x40] = static_cast<std::uint8_t>(hotkey);
    d[0x41] = static_cast<std::uint8_t>(hotkey >> 8);
    for (const auto& [bit, text] : strings) {
        // Each string is a 16-bit little-endian count of UTF-16 units, then the units.
        d.push_back(static_cast<std::uint8_t>(text.size()));
        d.push_back(static_cast<std::uint8_t>(text.size() >> 8));
        for (char16_t c : text) {
            d.push_back(static_cast<std::uint8_t>(c));
            d.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }
    d.insert(d.end(), extra.begin(), extra.end());
    d.insert(d.end(), {0, 0, 0, 0});
    return d;
}

}  // namespace velkaro::test
