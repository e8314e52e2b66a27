// rovan_demo_gen: writes the demo game directory.
//   rovan_demo_gen FOLDER
#include "demo/demo_game.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "rovan_demo_gen");
        return 2;
    }
    std::string error;
    // makeDemoGame returns 0 on failure and leaves the reason in error; the exit status is then 1,
    // against 2 for a wrong argument count.
    if (rovan::makeDemoGame(argv[1], error) == 0) {
        std::fprintf(stderr, "rovan_demo_gen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
