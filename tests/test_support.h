// Small fixtures shared by the tests: a temporary working folder and the program's own files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rovan::test {

// A fresh folder under /tmp that becomes the current folder; the previous current folder comes
// back and the folder is removed when the object goes.
struct ScopedWorkFolder {
    ScopedWorkFolder();
    ~ScopedWorkFolder();
    ScopedWorkFolder(const ScopedWorkFolder&) = delete;
    ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

    std::string path;
    std::string previous;
};

// The bytes of a catalogue file: count, size, then the texts each ended by a 0 byte.
std::vector<uint8_t> catalogueBytes(const std::vector<std::string>& texts);

// 104 texts "E0" to "E103", with `entry103` as entry 103.
std::vector<std::string> sampleTexts(const std::string& entry103 = "E103");

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);

} // namespace rovan::test
