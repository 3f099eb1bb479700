#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/test_folder.hpp"

namespace velkaro::test {

// The host tests' scratch folder; on the way out it first gives the owner
// back every permission, so that folders a test made read-only go too.
class TempDir : public testing::TestFolder {
public:
    TempDir() = default;
    ~TempDir();
};

std::string data_path(const std::string& relative);
std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
using testing::write_text;
bool exists(const std::string& path);

// Output of a shell command line when the named program is on the PATH.
std::optional<std::string> run_tool(const std::string& program, const std::string& command_line);

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Builds a minimal link: header, Unicode strings, optional extra blocks.
class LinkBuilder {
public:
    std::uint32_t flags = 0x80;  // unicode
    std::uint32_t show = 1;
    std::uint16_t hotkey = 0;
    std::int32_t icon_index = 0;
    std::map<int, std::u16string> strings;  // bit of the link flag -> text
    std::vector<std::uint8_t> extra;

    // An environment block (0xA0000001 target, 0xA0000007 icon) with text.
    void env_block(std::uint32_t signature, const std::u16string& text);
    // The raw target through the environment block, as for %windir% links.
    void raw_target(const std::u16string& text);
    std::vector<std::uint8_t> build() const;
};
inline constexpr int kName = 2, kWorkingDir = 4, kArguments = 5, kIconLocation = 6;

}  // namespace velkaro::test
