// A stream for code that writes to a FILE*: text() returns everything written so far.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.h"

namespace rovan::test {

#ifdef _WIN32

// Windows has no stream in memory: the text is kept in a temporary file.
struct CapturedStream {
    FILE* file = temporaryStream();

    CapturedStream() = default;
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    ~CapturedStream() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    std::string text() {
        std::string written;
        if (file == nullptr || std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
            return written;
        }
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            written.append(buffer, n);
        }
        std::fseek(file, 0, SEEK_END);
        return written;
    }
};

#else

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

#endif

} // namespace rovan::test
