#include "tool/tool.h"

#include <cstdio>

int main(int argc, char** argv) {
    return rovan::runTool(argc, argv, stdout, stderr);
}
