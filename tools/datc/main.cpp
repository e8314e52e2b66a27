// rovan_datc: compiles the program's art sources into rovan.dat.
//   rovan_datc OUTPUT FONT BUTTON_ICONS VALUE_ICONS FLAG_ICONS TITLE_PNG
#include "datc/data_compiler.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // Exactly six arguments must follow the program name: the output path and then the five
    // sources. A usage error exits with 2 and a compile failure exits with 1.
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s OUTPUT FONT BUTTON_ICONS VALUE_ICONS FLAG_ICONS "
                     "TITLE_PNG\n",
                     argc > 0 ? argv[0] : "rovan_datc");
        return 2;
    }
    // The sources follow the same order as the fields of DataSourcePaths.
    rovan::DataSourcePaths paths;
    paths.textFont = argv[2];
    paths.buttonIcons = argv[3];
    paths.valueIcons = argv[4];
    paths.flagIcons = argv[5];
    paths.titlePicture = argv[6];
    std::string error;
    if (rovan::compileDataFile(paths, argv[1], error) == 0) {
        std::fprintf(stderr, "rovan_datc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
