// rovan_iconc: writes the desktop icon from its text grid as an indexed PNG.
//   rovan_iconc SOURCE SCALE OUTPUT
#include "datc/icon_compiler.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    int scale = 0;
    const char* scaleText = argc == 4 ? argv[2] : "";
    const auto parsed = std::from_chars(scaleText, scaleText + std::strlen(scaleText), scale);
    if (argc != 4 || parsed.ec != std::errc{} || *parsed.ptr != '\0') {
        std::fprintf(stderr, "usage: %s SOURCE SCALE OUTPUT\n", argc > 0 ? argv[0] : "rovan_iconc");
        return 2;
    }
    std::string error;
    if (rovan::compileIconFile(argv[1], scale, argv[3], error) == 0) {
        std::fprintf(stderr, "rovan_iconc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
