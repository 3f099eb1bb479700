#pragma once
// A scratch folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#ifdef _WIN32
#include <process.h>
#endif

namespace velkaro::testing {

class TestFolder {
public:
    TestFolder() {
#ifdef _WIN32
        // No mkdtemp: a name of our own, made with create_directory, which
        // fails rather than reuse a folder that is already there.
        static unsigned counter = 0;
        const auto base = std::filesystem::temp_directory_path();
        std::error_code ec;
        do {
            path_ = (base / ("velkaro-test-" + std::to_string(::_getpid()) + "-" + std::to_string(counter++))).string();
        } while (!std::filesystem::create_directory(path_, ec) && counter < 1000);
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
#endif
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace velkaro::testing
