// velkaro-lnkdump: prints what parse_shortcut answers for each .lnk file
// named on the command line, one JSON object per line (or the error text).
// Exit code 1 when any file failed.
#include <cstdio>
#include <string>

#include "host/bridge/json_out.hpp"
#include "host/shortcuts/shortcut_service.hpp"

int main(int argc, char** argv) {
    int rc = 0;
    for (int i = 1; i < argc; ++i) {
        auto info = velkaro::parse_shortcut(argv[i]);
        if (info) {
            std::printf("%s\n", velkaro::to_json(*info).c_str());
        } else {
            std::printf("%s: %s\n", argv[i], info.error().c_str());
            rc = 1;
        }
    }
    return rc;
}
