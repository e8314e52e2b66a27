/*
 * Runs the program on its arguments, with errors going to stderr and answers read from stdin.
 */
#include "app/program.h"

#include <cstdio>

int main(int argc, char** argv) {
    return rovan::runProgram(argc, argv, stderr, stdin);
}
