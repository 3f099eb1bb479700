// Writes its working folder and each argument, one per line, to the file
// named by VELKARO_RECORD_FILE (written under a temporary name, then renamed,
// so a reader never sees half a record).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* target = std::getenv("VELKARO_RECORD_FILE");
    if (target == nullptr) return 2;
    const std::string temp = std::string(target) + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (f == nullptr) return 3;
    char cwd[4096] = {};
    std::fprintf(f, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "");
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::rename(temp.c_str(), target) == 0 ? 0 : 4;
}
