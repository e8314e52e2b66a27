// Reading a source file whole, for the tools that compile the program's data.
#pragma once

#include <cstdio>
#include <string>

namespace tools {

enum class WholeFile { Read, NotOpened, ReadFailed };

// Appends the bytes of the file at `path` to `out`. When the file cannot be opened, errno still
// tells why.
inline WholeFile readWholeFile(const char* path, std::string& out) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return WholeFile::NotOpened;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? WholeFile::ReadFailed : WholeFile::Read;
}

} // namespace tools
