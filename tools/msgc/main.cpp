// rovan_msgc SOURCE OUTPUT: compiles a message catalogue source into the catalogue file that
// the program loads. Exit status 0 when the file was written, 1 when it was not.
#include "msgc/message_compiler.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rovan_msgc SOURCE.txt OUTPUT.msg\n");
        return 1;
    }
    return rovan::compileCatalogue(argv[1], argv[2], stderr);
}
