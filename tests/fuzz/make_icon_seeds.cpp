// Writes PE seeds for the icon reader's fuzz target (folder given): program
// files can't be kept in the repository, so they are made by the tests' own
// builder of small PE files.
#include <fstream>
#include <string>

#include "tests/host/shortcuts/icon_images.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace velkaro::test;
    auto solid = [](int side, std::uint8_t red) {
        return IcoImage{side, side, 32,
                        make_dib(side, side, 32, [red](int, int) { return Bgra{0, 0, red, 255}; },
                                 [](int, int) { return false; })};
    };
    const auto pe = make_pe({{14, u"MAIN", 0, make_group({{solid(16, 200), 1}, {solid(32, 255), 2}})},
                             {14, u"", 5, make_group({{solid(32, 100), 3}})},
                             {3, u"", 1, solid(16, 200).data},
                             {3, u"", 2, solid(32, 255).data},
                             {3, u"", 3, solid(32, 100).data}});
    std::ofstream(std::string(argv[1]) + "/groups.dll", std::ios::binary)
        .write(reinterpret_cast<const char*>(pe.data()), static_cast<std::streamsize>(pe.size()));
    return 0;
}
