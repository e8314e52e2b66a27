// A stream in memory for code that writes to a FILE*: text() returns everything written so far.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rovan::test {

struct CapturedStream {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);

    CapturedStream() = default;
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    ~CapturedStream() {
        std::fclose(file);
        std::free(data);
    }
    std::string text() {
        std::fflush(file);
        return std::string(data, size);
    }
};

} // namespace rovan::test
