#include "formats/configuration.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace rovan {
namespace {

// rovan.cfg is opened by bare name, so each test runs in a fresh current folder.
class ConfigurationFolder : public ::testing::Test {
  protected:
    test::ScopedWorkFolder folder_;
};

// Values whose two bytes differ and include negative ones, so that a swapped, shifted or
// dropped byte shows.
int16_t sampleValue(int row, int column) {
    return static_cast<int16_t>((row * MODIFICATION_COUNT + column) * 997 - 15000);
}

ProgramState sampleState(const char* directory) {
    ProgramState state;
    state.language = LANGUAGE_GERMAN;
    std::snprintf(state.gameDirectory, sizeof state.gameDirectory, "%s", directory);
    for (int row = 0; row < SECTOR_COUNT; ++row) {
        for (int column = 0; column < MODIFICATION_COUNT; ++column) {
            state.sectorTable.rows[row].values[column] = sampleValue(row, column);
        }
    }
    return state;
}

// The values a configuration file keeps: sectors 1 and 2, the first three of sector 3, and
// sector 3's fourth value as its low byte.
bool isStoredWhole(int row, int column) {
    return row < 2 || (row == 2 && column < 3);
}

TEST_F(ConfigurationFolder, SavedFileIsLittleEndianAndLoadsBack) {
    const std::string longDirectory(255, 'D');
    for (const std::string& directory : {std::string("C:\\GAMES\\XENON2"), longDirectory}) {
        SCOPED_TRACE(directory.size());
        const ProgramState saved = sampleState(directory.c_str());
        ASSERT_TRUE(saveConfiguration(saved, "rovan.cfg").ok());

        const std::vector<uint8_t> bytes = test::readFile("rovan.cfg");
        ASSERT_EQ(bytes.size(), 37 + directory.size());
        EXPECT_EQ(bytes, encodeConfiguration(saved));
        EXPECT_EQ(bytes[0], 1);
        const auto first = static_cast<uint16_t>(sampleValue(0, 0));
        EXPECT_EQ(bytes[1], first & 0xFF);
        EXPECT_EQ(bytes[2], first >> 8);
        const auto sector2Last = static_cast<uint16_t>(sampleValue(1, 6));
        EXPECT_EQ(bytes[27], sector2Last & 0xFF);
        EXPECT_EQ(bytes[28], sector2Last >> 8);
        EXPECT_EQ(bytes[35], static_cast<uint16_t>(sampleValue(2, 3)) & 0xFF);
        EXPECT_EQ(bytes[36], directory.size());
        EXPECT_EQ(std::string(bytes.begin() + 37, bytes.end()), directory);

        ProgramState loaded;
        ASSERT_TRUE(loadConfiguration(loaded, "rovan.cfg").ok());
        EXPECT_EQ(loaded.language, LANGUAGE_GERMAN);
        EXPECT_EQ(std::string(loaded.gameDirectory), directory);
        for (int row = 0; row < SECTOR_COUNT; ++row) {
            for (int column = 0; column < MODIFICATION_COUNT; ++column) {
                SCOPED_TRACE(row * 10 + column);
                int16_t expected = 0;
                if (isStoredWhole(row, column)) {
                    expected = sampleValue(row, column);
                } else if (row == 2 && column == 3) {
                    expected =
                        static_cast<int16_t>(static_cast<uint16_t>(sampleValue(2, 3)) & 0xFF);
                }
                EXPECT_EQ(loaded.sectorTable.rows[row].values[column], expected);
            }
        }
    }
}

TEST_F(ConfigurationFolder, MissingOrUnwritableFile) {
    ProgramState state = sampleState("/kept");
    state.language = LANGUAGE_ENGLISH;
    EXPECT_FALSE(loadConfiguration(state, "rovan.cfg").ok());
    EXPECT_STREQ(state.gameDirectory, "/kept");
    EXPECT_EQ(state.language, LANGUAGE_ENGLISH);
    EXPECT_EQ(state.sectorTable.rows[0].values[0], sampleValue(0, 0));

    EXPECT_FALSE(saveConfiguration(state, "no-such-folder/rovan.cfg").ok());
    EXPECT_FALSE(std::filesystem::exists("no-such-folder"));
}

TEST(Configuration, LanguageByteAndDirectoryRules) {
    std::vector<uint8_t> file(37, 0);
    file[36] = 4;
    file.insert(file.end(), {'/', 'x', '2', '/'});

    // Any language byte above 1 reads as English.
    file[0] = 7;
    ProgramState german;
    german.language = LANGUAGE_GERMAN;
    parseConfiguration(file.data(), file.size(), german);
    EXPECT_EQ(german.language, LANGUAGE_ENGLISH);
    EXPECT_STREQ(german.gameDirectory, "/x2/");

    // A directory set before (by "-d") stays; the file's language still replaces the one set.
    file[0] = 1;
    ProgramState fromCommandLine;
    std::snprintf(fromCommandLine.gameDirectory, sizeof fromCommandLine.gameDirectory, "%s",
                  "/from/command/line");
    parseConfiguration(file.data(), file.size(), fromCommandLine);
    EXPECT_EQ(fromCommandLine.language, LANGUAGE_GERMAN);
    EXPECT_STREQ(fromCommandLine.gameDirectory, "/from/command/line");
}

TEST(Configuration, FourthValueOfSector3KeepsOnlyItsLowByte) {
    ProgramState saved;
    saved.sectorTable.rows[2].values[3] = -10;
    const std::vector<uint8_t> bytes = encodeConfiguration(saved);
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(bytes[35], 0xF6);

    // The high byte is cleared even where the table held a value before.
    ProgramState loaded;
    loaded.sectorTable.rows[2].values[3] = -1;
    parseConfiguration(bytes.data(), bytes.size(), loaded);
    EXPECT_EQ(loaded.sectorTable.rows[2].values[3], 246);
}

TEST(Configuration, FileCutAtEveryLengthKeepsWhatItLacks) {
    const char* directory = "/games/x2";
    const size_t n = std::strlen(directory);
    ProgramState written = sampleState(directory);
    written.language = LANGUAGE_ENGLISH;
    const std::vector<uint8_t> file = encodeConfiguration(written);
    ASSERT_EQ(file.size(), 37 + n);

    for (size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE(length);
        // The values before the load differ from the file's everywhere.
        ProgramState state;
        state.language = LANGUAGE_GERMAN;
        for (int row = 0; row < SECTOR_COUNT; ++row) {
            for (int column = 0; column < MODIFICATION_COUNT; ++column) {
                state.sectorTable.rows[row].values[column] = static_cast<int16_t>(-7 - row);
            }
        }
        // A copy of the bytes in a buffer of exactly this length, so that a read past its
        // end is seen by the sanitizers.
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(length));
        parseConfiguration(cut.empty() ? nullptr : cut.data(), cut.size(), state);

        EXPECT_EQ(state.language, length >= 1 ? LANGUAGE_ENGLISH : LANGUAGE_GERMAN);
        for (int row = 0; row < SECTOR_COUNT; ++row) {
            for (int column = 0; column < MODIFICATION_COUNT; ++column) {
                const int index = row * MODIFICATION_COUNT + column;
                int16_t expected = static_cast<int16_t>(-7 - row);
                if (isStoredWhole(row, column) &&
                    length >= 1 + 2 * static_cast<size_t>(index) + 2) {
                    expected = sampleValue(row, column);
                } else if (row == 2 && column == 3 && length >= 36) {
                    expected =
                        static_cast<int16_t>(static_cast<uint16_t>(sampleValue(2, 3)) & 0xFF);
                }
                EXPECT_EQ(state.sectorTable.rows[row].values[column], expected)
                    << "row " << row << " column " << column;
            }
        }
        EXPECT_STREQ(state.gameDirectory, length == file.size() ? directory : "");
    }
}

// A rovan.cfg that cannot be read whole counts as none (the settings come first), never as a
// file of zeros; one that is no regular file is not waited on.
TEST_F(ConfigurationFolder, AFileThatCannotBeReadCountsAsNone) {
    const ProgramState saved = sampleState("/from/the/file");
    ASSERT_TRUE(saveConfiguration(saved, "rovan.cfg").ok());
    {
        test::ScopedReadFault fault(10);
        ProgramState state = sampleState("");
        EXPECT_FALSE(loadConfiguration(state, "rovan.cfg").ok());
        EXPECT_STREQ(state.gameDirectory, "");
        EXPECT_EQ(fault.failures(), 1);
    }
    std::filesystem::remove("rovan.cfg");
    ASSERT_TRUE(test::makeNonRegularFile("rovan.cfg"));
    ProgramState state = sampleState("");
    EXPECT_FALSE(loadConfiguration(state, "rovan.cfg").ok());
    // Nor is it replaced by a regular file at the end of the run.
    EXPECT_FALSE(saveConfiguration(saved, "rovan.cfg").ok());
    EXPECT_EQ(std::filesystem::symlink_status("rovan.cfg").type(), test::NON_REGULAR_FILE_TYPE);
}

} // namespace
} // namespace rovan
