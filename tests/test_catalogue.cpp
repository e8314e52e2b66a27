/*
 * Tests the message catalogue. The file format is a 2-byte little-endian count and a 2-byte block
 * size, then the 0-terminated texts. The tests parse that format, refuse damaged files without
 * touching the texts already held, format catalogue texts, and load a file chosen by language,
 * writing error lines to a captured stream. The helpers build file bytes from a count, a size and
 * a text block, so every field can be set wrongly on its own. CatalogueFolder gives the tests that
 * touch the disk a fresh current folder, because the files are opened by bare name.
 */
#include "app/messages.h"
#include "formats/catalogue.h"
#include "formats/program_state.h"
#include "ui/message_format.h"

#include "captured_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace rovan {
namespace {

using test::CapturedStream;
using test::writeFile;

// The bytes of a catalogue file: count and size as given, then the block.
std::vector<uint8_t> catalogueFile(uint16_t count, uint16_t size, const std::string& block) {
    // The 4 header bytes come first and the block follows unchanged, so a block may be longer or
    // shorter than the size field claims.
    std::vector<uint8_t> bytes(4 + block.size());
    // Little-endian: a count of 300 becomes the bytes 0x2C and 0x01, and a count of 104 becomes
    // 104 and 0.
    bytes[0] = static_cast<uint8_t>(count & 0xFF);
    bytes[1] = static_cast<uint8_t>(count >> 8);
    bytes[2] = static_cast<uint8_t>(size & 0xFF);
    bytes[3] = static_cast<uint8_t>(size >> 8);
    std::copy(block.begin(), block.end(), bytes.begin() + 4);
    return bytes;
}

// `count` texts "<prefix> 0", "<prefix> 1", ... each with its 0 byte.
std::string textBlock(int count, const std::string& prefix) {
    // For example, textBlock(2, "en") gives "en 0\0en 1\0", which is 10 bytes.
    std::string block;
    for (int i = 0; i < count; ++i) {
        block += prefix + " " + std::to_string(i);
        block.push_back('\0');
    }
    return block;
}

// The default count is the smallest the parser accepts, so validFile("old") parses to entries "old
// 0" and up, with no warning case.
std::vector<uint8_t> validFile(const std::string& prefix, int count = CATALOGUE_MIN_ENTRIES) {
    const std::string block = textBlock(count, prefix);
    return catalogueFile(static_cast<uint16_t>(count), static_cast<uint16_t>(block.size()), block);
}

// The catalogue files are opened by bare name, so each test runs in a fresh current folder.
class CatalogueFolder : public ::testing::Test {
  protected:
    test::ScopedWorkFolder folder_;
};

TEST(Catalogue, ParsesEveryEntryOfAValidFile) {
    // One empty text among them: a lone 0 byte is an entry of its own.
    std::string block = textBlock(50, "en");
    block.push_back('\0');
    block += textBlock(53, "more");
    const auto bytes =
        catalogueFile(104, static_cast<uint16_t>(block.size()), block + "trailing bytes");

    MessageCatalogue catalogue;
    const FileResult parsed = parseCatalogue(bytes.data(), bytes.size(), catalogue);
    ASSERT_TRUE(parsed.ok());
    // A successful parse leaves the reason empty.
    EXPECT_EQ(parsed.why, "");
    EXPECT_EQ(catalogueFaultOf(parsed), CatalogueFault::None);
    ASSERT_EQ(catalogue.entries.size(), 104u);
    EXPECT_STREQ(catalogueText(catalogue, 0), "en 0");
    EXPECT_STREQ(catalogueText(catalogue, 49), "en 49");
    EXPECT_STREQ(catalogueText(catalogue, 50), "");
    EXPECT_STREQ(catalogueText(catalogue, 51), "more 0");
    EXPECT_STREQ(catalogueText(catalogue, 103), "more 52");
    // Outside the catalogue there is no text, and nothing is read. (Entries 104 and 105 have
    // built-in texts.)
    EXPECT_STREQ(catalogueText(catalogue, CATALOGUE_ENTRIES), "");
    // Negative and very large indexes fall outside the catalogue and give "", not a read past the
    // vector.
    EXPECT_STREQ(catalogueText(catalogue, -1), "");
    EXPECT_STREQ(catalogueText(catalogue, 1 << 30), "");
    // An empty catalogue gives "" even for entry 0.
    EXPECT_STREQ(catalogueText(MessageCatalogue{}, 0), "");
}

TEST(Catalogue, RefusesDamagedFilesAndKeepsPreviousTexts) {
    const std::string full = textBlock(104, "t");
    const auto fullSize = static_cast<uint16_t>(full.size());
    // The last text without its 0 byte.
    const std::string unterminated = full.substr(0, full.size() - 1);
    // This is 103 terminated texts followed by "xx", which has no 0 byte.
    const std::string shortBlock = textBlock(103, "t") + "xx";
    const auto shortSize = static_cast<uint16_t>(shortBlock.size());
    struct DamagedCase {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // Each case pairs its bytes with the exact English reason the parser must return.
    const DamagedCase cases[] = {
        {"empty", {}, "shorter than its 4-byte header"},
        {"three bytes", {104, 0, 10}, "shorter than its 4-byte header"},
        {"count 103", validFile("t", 103), "fewer than 104 texts"},
        {"count 0", catalogueFile(0, 0, ""), "fewer than 104 texts"},
        {"count 65535, tiny block", catalogueFile(65535, 4, std::string("ab\0c", 4)),
         "fewer texts than its count"},
        {"count 65535, no block", catalogueFile(65535, 0, ""), "fewer texts than its count"},
        {"size beyond the file", catalogueFile(104, static_cast<uint16_t>(fullSize + 1), full),
         "shorter than its text block"},
        {"size 65535, short file", catalogueFile(104, 65535, full), "shorter than its text block"},
        {"last text unterminated",
         catalogueFile(104, static_cast<uint16_t>(unterminated.size()),
                       unterminated + std::string("\0\0", 2)),
         "fewer texts than its count"},
        {"103 texts, count 104", catalogueFile(104, shortSize, shortBlock),
         "fewer texts than its count"},
        // The size field decides where the block ends, not the file.
        {"size cuts the last text", catalogueFile(104, static_cast<uint16_t>(fullSize - 2), full),
         "fewer texts than its count"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCatalogue catalogue;
        // A valid catalogue is loaded first, so the checks after the refusal can show that its
        // texts stay in place.
        const auto good = validFile("old");
        ASSERT_TRUE(parseCatalogue(good.data(), good.size(), catalogue).ok());

        const FileResult refused = parseCatalogue(c.bytes.data(), c.bytes.size(), catalogue);
        EXPECT_EQ(refused.fault, FileFault::Damaged);
        EXPECT_EQ(refused.why, c.why);
        // The fault the screens name in their own language is the one the reason names.
        EXPECT_STREQ(catalogueFaultText(catalogueFaultOf(refused), LANGUAGE_ENGLISH), c.why);
        // The refusal left the 104 "old" texts whole.
        ASSERT_EQ(catalogue.entries.size(), 104u);
        EXPECT_STREQ(catalogueText(catalogue, 103), "old 103");
    }
}

TEST(Catalogue, HostileTextsAreFormattedAsPlainText) {
    // Texts with printf conversions in them, as a damaged or hostile file might hold.
    std::string block = "%n%n%s%x";
    block.push_back('\0');
    block += "%s%s%s%s%s%s%s%s%s%s";
    block.push_back('\0');
    block += "100%% %";
    block.push_back('\0');
    block += textBlock(101, "x");
    const auto bytes = catalogueFile(104, static_cast<uint16_t>(block.size()), block);
    MessageCatalogue catalogue;
    ASSERT_TRUE(parseCatalogue(bytes.data(), bytes.size(), catalogue).ok());

    char buffer[MESSAGE_BUFFER_SIZE];
    formatMessage(buffer, sizeof buffer, catalogueText(catalogue, 0), "A");
    // Only the first %s takes the argument; %n and %x are copied as they stand.
    EXPECT_STREQ(buffer, "%n%nA%x");
    formatMessage(buffer, sizeof buffer, catalogueText(catalogue, 1), "path");
    // Ten %s give the path once, followed by the other nine %s as literal text.
    EXPECT_STREQ(buffer, "path%s%s%s%s%s%s%s%s%s");
    formatMessage(buffer, sizeof buffer, catalogueText(catalogue, 2), nullptr);
    // With a null argument, %% becomes % and a lone trailing % stays as it is.
    EXPECT_STREQ(buffer, "100% %");
}

TEST_F(CatalogueFolder, LanguageChoosesTheFile) {
    writeFile("english.msg", validFile("English"));
    writeFile("german.msg", validFile("Deutsch"));
    CapturedStream err;
    MessageCatalogue catalogue;

    // A successful reload returns 1 and switches to german.msg.
    ASSERT_EQ(reloadCatalogue(catalogue, LANGUAGE_GERMAN, err.file, stdin), 1);
    EXPECT_STREQ(catalogueText(catalogue, 7), "Deutsch 7");
    ASSERT_EQ(reloadCatalogue(catalogue, LANGUAGE_ENGLISH, err.file, stdin), 1);
    EXPECT_STREQ(catalogueText(catalogue, 103), "English 103");
    // Only 1 means German.
    ASSERT_EQ(reloadCatalogue(catalogue, 2, err.file, stdin), 1);
    EXPECT_STREQ(catalogueText(catalogue, 0), "English 0");
    // Successful loads write nothing to the error stream.
    EXPECT_EQ(err.text(), "");
}

TEST_F(CatalogueFolder, MissingFileReportsAndConsumesOneCharacter) {
    struct MissingCase {
        uint8_t language;
        const char* expected;
    };
    const MissingCase cases[] = {
        {LANGUAGE_ENGLISH, "ERROR: Could not open message-file \"english.msg\".\n"},
        // "nichtöffnen" has no space; the ö reaches the terminal as UTF-8.
        {LANGUAGE_GERMAN, "FEHLER: Konnte Meldungen-Datei \"german.msg\" nicht\xC3\xB6"
                          "ffnen.\n"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        CapturedStream err;
        // Input comes from a temporary stream holding "xy", so the one character read can be seen
        // afterwards.
        FILE* in = test::temporaryStream();
        ASSERT_NE(in, nullptr);
        std::fputs("xy", in);
        std::rewind(in);

        MessageCatalogue catalogue;
        EXPECT_EQ(reloadCatalogue(catalogue, c.language, err.file, in), 0);
        EXPECT_EQ(err.text(), c.expected);
        // Exactly one character was taken: 'x' is gone and 'y' comes next.
        EXPECT_EQ(std::fgetc(in), 'y');
        // A failed first load leaves the catalogue empty.
        EXPECT_TRUE(catalogue.entries.empty());
        std::fclose(in);
    }
}

TEST_F(CatalogueFolder, DamagedFileIsNamedAndReadsNoCharacter) {
    const std::string block = textBlock(103, "t");
    // The count claims 104, but the block holds only 103 texts, so both files are refused as
    // "fewer texts than its count".
    const auto damaged = catalogueFile(104, static_cast<uint16_t>(block.size()), block);
    writeFile("english.msg", damaged);
    writeFile("german.msg", damaged);
    struct DamagedCase {
        const char* fileName;
        uint8_t language;
        const char* expected;
    };
    const DamagedCase cases[] = {
        {"english.msg", LANGUAGE_ENGLISH,
         "ERROR: Message-file \"english.msg\" is damaged: fewer texts than its count.\n"},
        {"german.msg", LANGUAGE_GERMAN,
         "FEHLER: Meldungen-Datei \"german.msg\" ist besch\xC3\xA4"
         "digt: weniger Texte als angegeben.\n"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        CapturedStream err;
        FILE* in = test::temporaryStream();
        ASSERT_NE(in, nullptr);
        std::fputs("k", in);
        std::rewind(in);

        MessageCatalogue catalogue;
        // loadCatalogue takes the file name directly, and the error line names that file and the
        // reason in the given language.
        EXPECT_EQ(loadCatalogue(catalogue, c.fileName, c.language, err.file, in), 0);
        EXPECT_EQ(err.text(), c.expected);
        // Unlike a missing file, a damaged one reads no character: 'k' is still next.
        EXPECT_EQ(std::fgetc(in), 'k');
        EXPECT_TRUE(catalogue.entries.empty());
        std::fclose(in);
    }
}

TEST_F(CatalogueFolder, FailedReloadKeepsThePreviousLanguage) {
    writeFile("english.msg", validFile("English"));
    CapturedStream err;
    MessageCatalogue catalogue;
    ASSERT_EQ(reloadCatalogue(catalogue, LANGUAGE_ENGLISH, err.file, stdin), 1);

    // german.msg is damaged: the English texts stay in use.
    writeFile("german.msg", catalogueFile(104, 3, "ab"));
    EXPECT_EQ(reloadCatalogue(catalogue, LANGUAGE_GERMAN, err.file, stdin), 0);
    EXPECT_STREQ(catalogueText(catalogue, 5), "English 5");
    EXPECT_STREQ(catalogueText(catalogue, 103), "English 103");

    // german.msg is missing: again the English texts stay.
    std::filesystem::remove("german.msg");
    // The missing-file path reads one character, so an empty temporary stream is used in place of
    // stdin.
    FILE* in = test::temporaryStream();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(reloadCatalogue(catalogue, LANGUAGE_GERMAN, err.file, in), 0);
    std::fclose(in);
    EXPECT_STREQ(catalogueText(catalogue, 5), "English 5");
    // The error stream holds the lines from both failures, and the missing file's line names
    // german.msg.
    EXPECT_NE(err.text().find("\"german.msg\""), std::string::npos);
}

// A catalogue whose read fails gets the read error line, never a catalogue of what was read; a
// FIFO (on Windows a folder) in its place gets the open error line at once, without waiting for a
// writer.
TEST_F(CatalogueFolder, AFileThatCannotBeReadIsNeverTaken) {
    writeFile("english.msg", validFile("English"));
    {
        // While `fault` is in scope, the read of english.msg fails, and the load must report that
        // instead of parsing what it got.
        test::ScopedReadFault fault(100);
        CapturedStream err;
        MessageCatalogue catalogue;
        EXPECT_EQ(loadCatalogue(catalogue, "english.msg", LANGUAGE_ENGLISH, err.file, nullptr), 0);
        EXPECT_EQ(err.text(), "ERROR: Message-file \"english.msg\" could not be read.\n");
        EXPECT_TRUE(catalogue.entries.empty());
    }
    // A non-regular file stands in place of german.msg, and opening it must fail at once with the
    // German open error.
    ASSERT_TRUE(test::makeNonRegularFile("german.msg"));
    CapturedStream err;
    MessageCatalogue catalogue;
    EXPECT_EQ(loadCatalogue(catalogue, "german.msg", LANGUAGE_GERMAN, err.file, nullptr), 0);
    // The fragment holds the ö as UTF-8 and matches the German open-error line.
    EXPECT_NE(err.text().find("nicht\xC3\xB6"
                              "ffnen"),
              std::string::npos)
        << err.text();
}

} // namespace
} // namespace rovan
