// Message catalogue files (english.msg, german.msg) from any bytes, loaded as the program loads
// them, under any read fault (read_faults.h).
//
// The parser on the content: it refuses every damaged file without reading outside it, and
// every text it accepts formats safely.
//
// loadCatalogue on the content written to a file: a failed read before the end of the file
// gives 0, the "could not be read" line naming the file, and no key read; a FIFO or a folder
// gives 0, the "could not open" line and one key read. Both leave the catalogue as it was.
// Otherwise (no fault, an interrupted or short read, a file that grows while it is read) the
// outcome is parseCatalogue's for the bytes the file held when opened (or when cut short while
// read): the same texts and 1 without a line, or 0, the "is damaged" line with the parser's
// reason, and the catalogue as it was.
#include "read_faults.h"

#include "formats/catalogue.h"
#include "ui/message_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace rovan::fuzz;

// The file layer reads no more than a header and the largest text block.
constexpr size_t LARGEST_FILE_BYTES = 4 + 0xFFFF;

void checkParser(const std::vector<uint8_t>& content) {
    rovan::MessageCatalogue catalogue;
    const char* why = nullptr;
    if (rovan::parseCatalogue(content.data(), content.size(), catalogue, &why) == 0) {
        return;
    }
    char buffer[rovan::MESSAGE_BUFFER_SIZE];
    const int count = static_cast<int>(catalogue.entries.size());
    for (int entry = -1; entry <= count; ++entry) {
        const char* text = rovan::catalogueText(catalogue, entry);
        rovan::formatMessage(buffer, sizeof buffer, text, text);
    }
}

std::vector<std::string> textsOf(const rovan::MessageCatalogue& catalogue) {
    return {catalogue.entries.begin(), catalogue.entries.end()};
}

// A catalogue that a load which fails must leave as it is.
void fillEarlier(rovan::MessageCatalogue& catalogue) {
    std::vector<std::string> texts;
    for (int i = 0; i < rovan::CATALOGUE_MIN_ENTRIES; ++i) {
        texts.push_back("earlier " + std::to_string(i));
    }
    const std::vector<uint8_t> bytes = catalogueBytes(texts);
    require(rovan::parseCatalogue(bytes.data(), bytes.size(), catalogue, nullptr) == 1,
            "the earlier catalogue was refused");
}

// What a load did: its result, the lines it wrote and how many keys it read.
struct Load {
    int result = 0;
    std::string lines;
    long keysRead = 0;
};

template <typename Call> Load watchLoad(Call&& call) {
    char* lines = nullptr;
    size_t linesSize = 0;
    FILE* err = open_memstream(&lines, &linesSize);
    char keys[] = "kk";
    FILE* in = fmemopen(keys, 2, "r");
    require(err != nullptr && in != nullptr, "no streams for the load");
    Load load;
    load.result = call(err, in);
    load.keysRead = std::ftell(in);
    std::fclose(in);
    std::fclose(err);
    load.lines.assign(lines, linesSize);
    std::free(lines);
    return load;
}

void checkLoad(const FuzzInput& input) {
    const std::string path = workFolder() + "/english.msg";
    const std::vector<uint8_t>& content = input.content;
    rovan::MessageCatalogue catalogue;
    fillEarlier(catalogue);
    const std::vector<std::string> earlier = textsOf(catalogue);

    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(path, input.position);
        const Load load = watchLoad([&](FILE* err, FILE* in) {
            return rovan::loadCatalogue(catalogue, path.c_str(), rovan::LANGUAGE_ENGLISH, err, in);
        });
        require(load.result == 0 && load.keysRead == 1 &&
                    load.lines == "ERROR: Could not open message-file \"" + path + "\".\n",
                "a message file that is no file was not refused with its line and a key");
        require(textsOf(catalogue) == earlier, "a refused message file changed the catalogue");
        return;
    }

    writeFile(path, content);
    const size_t window = std::min(content.size(), LARGEST_FILE_BYTES);
    size_t position = 0;
    bool struck = false;
    const Load load = watchLoad([&](FILE* err, FILE* in) {
        ArmedReads reads(input, path, window, content.size());
        position = reads.position();
        const int result =
            rovan::loadCatalogue(catalogue, path.c_str(), rovan::LANGUAGE_ENGLISH, err, in);
        struck = reads.struck();
        return result;
    });

    require(!strikes(input.mode) || position == window || struck,
            "the message file was read past the file layer's reads");
    require(load.keysRead == 0, "a key was read for a message file that could be opened");
    if (input.mode == ReadMode::Failing && struck) {
        require(load.result == 0 &&
                    load.lines == "ERROR: Message-file \"" + path + "\" could not be read.\n",
                "a failed read of the message file was not reported");
        require(textsOf(catalogue) == earlier, "a failed read changed the catalogue");
        return;
    }
    rovan::MessageCatalogue expected;
    const char* why = nullptr;
    const int parsed = rovan::parseCatalogue(
        content.data(), keptBytes(input, content.size(), position), expected, &why);
    if (parsed == 0) {
        require(load.result == 0 &&
                    load.lines == "ERROR: Message-file \"" + path + "\" is damaged: " + why + ".\n",
                "a damaged message file was not reported as damaged");
        require(textsOf(catalogue) == earlier, "a damaged message file changed the catalogue");
        return;
    }
    require(load.result == 1 && load.lines.empty(), "a good message file was refused");
    require(textsOf(catalogue) == textsOf(expected), "loadCatalogue and parseCatalogue disagree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    checkParser(input.content);
    checkLoad(input);
    return 0;
}
