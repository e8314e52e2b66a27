#include "base/system.h"
#include "tool/tool.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The arguments as UTF-8, whatever the system's code page.
    const std::vector<std::string> arguments = rovan::sys::programArguments(argc, argv);
    const std::vector<const char*> pointers = rovan::sys::argumentPointers(arguments);
    return rovan::runTool(static_cast<int>(arguments.size()), pointers.data(), stdout, stderr);
}
