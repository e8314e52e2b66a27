// Message catalogue files (english.msg, german.msg) from any bytes, read as the program reads
// them, under any read fault (read_faults.h).
//
// The parser on the content: it accepts exactly the files whose header is whole, whose count is
// at least 104 and whose text block lies inside the file and holds that many 0-ended texts; the
// entries it keeps are those texts in order, and catalogueText gives them, the built-in texts
// of the later entries a catalogue lacks, and "" for every other entry. A file it refuses gets a
// reason and leaves the catalogue as it was.
//
// readCatalogueFile on the content written to a file: a failed read before the end of the file
// gives ReadFailed naming the file, a FIFO or a folder NotRegular naming it; both leave the
// catalogue as it was. Otherwise (no fault, an interrupted or short read, a file that grows
// while it is read) the outcome is parseCatalogue's for the bytes the file held when opened (or
// when cut short while read): the same texts, or Damaged naming the file with the parser's
// fault and reason, and the catalogue as it was.
#include "read_faults.h"

#include "formats/catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace rovan::fuzz;

constexpr size_t HEADER_BYTES = 4;
// The file layer reads no more than a header and the largest text block.
constexpr size_t LARGEST_FILE_BYTES = HEADER_BYTES + 0xFFFF;

// The bytes of a catalogue file holding `texts`.
std::vector<uint8_t> catalogueBytes(const std::vector<std::string>& texts) {
    std::string block;
    for (const std::string& text : texts) {
        block += text;
        block += '\0';
    }
    std::vector<uint8_t> bytes(HEADER_BYTES + block.size());
    bytes[0] = static_cast<uint8_t>(texts.size() & 0xFF);
    bytes[1] = static_cast<uint8_t>(texts.size() >> 8);
    bytes[2] = static_cast<uint8_t>(block.size() & 0xFF);
    bytes[3] = static_cast<uint8_t>(block.size() >> 8);
    std::memcpy(bytes.data() + HEADER_BYTES, block.data(), block.size());
    return bytes;
}

// The texts a file's bytes hold, read without the parser: none when the file is no catalogue.
bool textsInFile(const std::vector<uint8_t>& content, std::vector<std::string>& texts) {
    texts.clear();
    if (content.size() < HEADER_BYTES) {
        return false;
    }
    const auto count = static_cast<size_t>(content[0] | (content[1] << 8));
    const auto blockSize = static_cast<size_t>(content[2] | (content[3] << 8));
    if (count < static_cast<size_t>(rovan::CATALOGUE_MIN_ENTRIES) ||
        content.size() - HEADER_BYTES < blockSize) {
        return false;
    }
    const auto block = content.begin() + HEADER_BYTES;
    std::string text;
    for (auto at = block;
         at != block + static_cast<std::ptrdiff_t>(blockSize) && texts.size() < count; ++at) {
        if (*at == 0) {
            texts.push_back(text);
            text.clear();
        } else {
            text.push_back(static_cast<char>(*at));
        }
    }
    return texts.size() == count;
}

std::vector<std::string> textsOf(const rovan::MessageCatalogue& catalogue) {
    return {catalogue.entries.begin(), catalogue.entries.end()};
}

void checkParser(const std::vector<uint8_t>& content) {
    std::vector<std::string> expected;
    const bool whole = textsInFile(content, expected);

    rovan::MessageCatalogue catalogue;
    const rovan::FileResult parsed =
        rovan::parseCatalogue(content.data(), content.size(), catalogue, rovan::LANGUAGE_GERMAN);
    if (!whole) {
        require(parsed.fault == rovan::FileFault::Damaged &&
                    rovan::catalogueFaultOf(parsed) != rovan::CatalogueFault::None &&
                    parsed.why == rovan::catalogueFaultText(rovan::catalogueFaultOf(parsed),
                                                            rovan::LANGUAGE_ENGLISH),
                "a file that is no catalogue was accepted, or refused without its fault");
        require(catalogue.entries.empty() && catalogue.block.empty(),
                "a refused file changed the catalogue");
        return;
    }
    require(parsed.ok() && rovan::catalogueFaultOf(parsed) == rovan::CatalogueFault::None,
            "a whole catalogue was refused");
    require(textsOf(catalogue) == expected, "the parser's texts are not the file's");
    require(catalogue.language == rovan::LANGUAGE_GERMAN, "the texts lost their language");

    const int count = static_cast<int>(expected.size());
    const char* const blockStart = catalogue.block.data();
    const char* const blockEnd = blockStart + catalogue.block.size();
    for (int entry = -1; entry <= std::max(count, rovan::CATALOGUE_ENTRIES); ++entry) {
        const char* text = rovan::catalogueText(catalogue, entry);
        require(text != nullptr, "an entry without a text");
        if (entry >= 0 && entry < count) {
            require(text >= blockStart && text + std::strlen(text) < blockEnd &&
                        text == expected[static_cast<size_t>(entry)],
                    "an entry's text is not its text in the block");
        } else if ((entry >= rovan::CATALOGUE_WRITE_INCOMPLETE &&
                    entry <= rovan::CATALOGUE_BACKUP_FAILED) ||
                   entry == rovan::CATALOGUE_ROW_NOT_INSERTED ||
                   entry == rovan::CATALOGUE_FILE_CHANGED) {
            require(std::strstr(text, "%s") != nullptr,
                    "a later entry the file lacks has no built-in text with its \"%s\"");
        } else if (entry > rovan::CATALOGUE_BACKUP_FAILED && entry < rovan::CATALOGUE_ENTRIES &&
                   entry != rovan::CATALOGUE_ROW_NOT_INSERTED &&
                   entry != rovan::CATALOGUE_FILE_CHANGED) {
            require(text[0] != '\0' && std::strchr(text, '%') == nullptr,
                    "a later entry the file lacks has no built-in text, or one with a format");
        } else {
            require(text[0] == '\0', "an entry no catalogue has gave a text");
        }
    }
}

// A catalogue, in German, that a read which fails must leave as it is.
void fillEarlier(rovan::MessageCatalogue& catalogue) {
    std::vector<std::string> texts;
    for (int i = 0; i < rovan::CATALOGUE_MIN_ENTRIES; ++i) {
        texts.push_back("earlier " + std::to_string(i));
    }
    const std::vector<uint8_t> bytes = catalogueBytes(texts);
    require(
        rovan::parseCatalogue(bytes.data(), bytes.size(), catalogue, rovan::LANGUAGE_GERMAN).ok(),
        "the earlier catalogue was refused");
}

bool unchanged(const rovan::MessageCatalogue& catalogue, const std::vector<std::string>& earlier) {
    return textsOf(catalogue) == earlier && catalogue.language == rovan::LANGUAGE_GERMAN;
}

void checkRead(const FuzzInput& input) {
    const std::string path = workFolder() + "/" + rovan::catalogueFileName(rovan::LANGUAGE_ENGLISH);
    const std::vector<uint8_t>& content = input.content;
    rovan::MessageCatalogue catalogue;
    fillEarlier(catalogue);
    const std::vector<std::string> earlier = textsOf(catalogue);

    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(path, input.position);
        requireFault(rovan::readCatalogueFile(path.c_str(), rovan::LANGUAGE_ENGLISH, catalogue),
                     rovan::FileFault::NotRegular, path,
                     "a message file that is no file was not refused as such");
        require(unchanged(catalogue, earlier), "a refused message file changed the catalogue");
        return;
    }

    writeFile(path, content);
    const size_t window = std::min(content.size(), LARGEST_FILE_BYTES);
    const auto [result, position, struck, grown] =
        callArmed(input, path, window, content.size(), [&] {
            return rovan::readCatalogueFile(path.c_str(), rovan::LANGUAGE_ENGLISH, catalogue);
        });

    require(!strikes(input.mode) || position == window || struck,
            "the message file was read past the file layer's reads");
    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, path, "a failed read of the message file was taken for its end");
        require(unchanged(catalogue, earlier), "a failed read changed the catalogue");
        return;
    }
    rovan::MessageCatalogue expected;
    const rovan::FileResult parsed =
        rovan::parseCatalogue(content.data(), keptBytes(input, content.size(), position), expected);
    if (!parsed.ok()) {
        requireFault(result, rovan::FileFault::Damaged, path,
                     "a damaged message file was not refused as damaged");
        require(rovan::catalogueFaultOf(result) == rovan::catalogueFaultOf(parsed) &&
                    result.why == parsed.why,
                "the damage is not the parser's fault");
        require(unchanged(catalogue, earlier), "a damaged message file changed the catalogue");
        return;
    }
    requireFault(result, rovan::FileFault::None, path, "a good message file was refused");
    require(rovan::catalogueFaultOf(result) == rovan::CatalogueFault::None,
            "a good message file came with a damage");
    require(textsOf(catalogue) == textsOf(expected) &&
                catalogue.language == rovan::LANGUAGE_ENGLISH,
            "readCatalogueFile and parseCatalogue disagree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    checkParser(input.content);
    checkRead(input);
    return 0;
}
