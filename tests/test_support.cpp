#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace rovan::test {

ScopedWorkFolder::ScopedWorkFolder() {
    char name[] = "/tmp/rovan-test-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
        return;
    }
    path = name;
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

ScopedWorkFolder::~ScopedWorkFolder() {
    if (path.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::current_path(previous, error);
    std::filesystem::remove_all(path, error);
}

std::vector<uint8_t> catalogueBytes(const std::vector<std::string>& texts) {
    std::string block;
    for (const std::string& text : texts) {
        block += text;
        block += '\0';
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(4 + block.size());
    bytes.push_back(static_cast<uint8_t>(texts.size() & 0xFF));
    bytes.push_back(static_cast<uint8_t>(texts.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(block.size() & 0xFF));
    bytes.push_back(static_cast<uint8_t>(block.size() >> 8));
    for (char c : block) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
}

std::vector<std::string> sampleTexts(const std::string& entry103) {
    std::vector<std::string> texts;
    for (int i = 0; i < 103; ++i) {
        texts.push_back("E" + std::to_string(i));
    }
    texts.push_back(entry103);
    return texts;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

} // namespace rovan::test
