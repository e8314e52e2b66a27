#include "app/messages.h"
#include "app/program_data.h"
#include "formats/catalogue.h"
#include "test_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <cstdio>
#include <string>
#include <vector>

namespace rovan {
namespace {

constexpr int PICTURE_WIDTH_PX = 189;

// Values that differ from their neighbours and are never 0, so a shifted or missing pixel
// shows against the black screen. Two full rows and a short last one.
std::vector<uint8_t> pictureValues() {
    constexpr int count = 2 * PICTURE_WIDTH_PX + 50;
    std::vector<uint8_t> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        values.push_back(static_cast<uint8_t>(1 + (i * 37) % 255));
    }
    return values;
}

std::vector<uint8_t> fontRecord() {
    return test::identifyingFontRecord(3, 3);
}
std::vector<uint8_t> buttonRecord() {
    return test::identifyingImageSetRecord(2, 3, 10, 20);
}
std::vector<uint8_t> valueRecord() {
    return test::identifyingImageSetRecord(4, 2, 24, 40);
}
std::vector<uint8_t> flagRecord() {
    return test::identifyingImageSetRecord(5, 4, 2, 70);
}

void expectSet(const ImageSet* set, const std::vector<uint8_t>& record, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->width, record[0] | record[1] << 8);
    EXPECT_EQ(set->height, record[2] | record[3] << 8);
    EXPECT_EQ(set->count, record[4] | record[5] << 8);
    EXPECT_EQ(std::vector<uint8_t>(set->pixels, set->pixels + (record.size() - 6)),
              std::vector<uint8_t>(record.begin() + 6, record.end()));
}

void expectPictureAt(int x, int y, const std::vector<uint8_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const int px = x + static_cast<int>(i) % PICTURE_WIDTH_PX;
        const int py = y + static_cast<int>(i) / PICTURE_WIDTH_PX;
        ASSERT_EQ(headlessPixel(px, py), values[i]) << "picture value " << i;
    }
    // Nothing right of a row, nothing after the short last row, nothing above.
    EXPECT_EQ(headlessPixel(x + PICTURE_WIDTH_PX, y), 0);
    EXPECT_EQ(headlessPixel(x + 50, y + 2), 0);
    EXPECT_EQ(headlessPixel(x, y - 1), 0);
    EXPECT_EQ(headlessPixel(x - 1, y), 0);
}

class DataFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        std::vector<std::string> texts = test::sampleTexts();
        texts[2] = "CANNOT OPEN %s.";
        texts.resize(CATALOGUE_ENTRIES, "");
        texts[CATALOGUE_DATA_FILE_DAMAGED] = "DAMAGED %s";
        std::vector<uint8_t> bytes = test::catalogueBytes(texts);
        ASSERT_TRUE(parseCatalogue(bytes.data(), bytes.size(), programCatalogue()).ok());
    }
    void TearDown() override {
        closeDataFile();
        programCatalogue() = MessageCatalogue{};
        displaySetMode(DISPLAY_MODE_OFF);
    }
    test::ScopedWorkFolder folder;
};

TEST_F(DataFileTest, LoadsTheFourSetsAndDrawsThePictureEachTime) {
    const std::vector<uint8_t> records[] = {fontRecord(), buttonRecord(), valueRecord(),
                                            flagRecord()};
    const std::vector<uint8_t> values = pictureValues();
    test::writeFile("rovan.dat", test::dataFileBytes(records[0], records[1], records[2], records[3],
                                                     test::pictureStream(values)));

    ASSERT_EQ(loadDataFile(), 1);
    const DataFile& data = dataFile();
    expectSet(textFont, records[0], "font");
    expectSet(data.buttonIcons, records[1], "button icons");
    expectSet(data.valueIcons, records[2], "value pictures");
    expectSet(data.flagIcons, records[3], "flags");
    ASSERT_NE(data.file, nullptr);
    EXPECT_EQ(data.titlePictureOffset, static_cast<long>(records[0].size() + records[1].size() +
                                                         records[2].size() + records[3].size()));

    drawTitlePicture(62, 25);
    expectPictureAt(62, 25, values);
    EXPECT_EQ(displayState().lockCount, 0);

    // The stream has moved on since (to the end of the picture, or wherever a reader left it);
    // the next drawing starts from the picture's first byte all the same.
    displayClear(0);
    std::fseek(data.file, 3, SEEK_SET);
    drawTitlePicture(10, 150);
    expectPictureAt(10, 150, values);
    EXPECT_EQ(headlessPixel(62, 25), 0);
    EXPECT_EQ(displayState().lockCount, 0);
}

TEST_F(DataFileTest, FailuresShowOneBoxAndReturnZero) {
    const std::vector<uint8_t> empty = test::imageSetRecord(2, 2, 0, {});
    const std::vector<uint8_t> picture = test::pictureStream(pictureValues());
    struct Case {
        const char* name;
        bool fileThere;
        int emptyRecord; // 1 to 4: this record has count 0
    };
    const Case cases[] = {
        {"no rovan.dat", false, 0},
        {"the font has count 0", true, 1},
        {"the buttons have count 0", true, 2},
        {"the values have count 0", true, 3},
        {"the flags have count 0", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeDataFile();
        std::remove("rovan.dat");
        if (c.fileThere) {
            test::writeFile("rovan.dat", test::dataFileBytes(
                                             c.emptyRecord == 1 ? empty : fontRecord(),
                                             c.emptyRecord == 2 ? empty : buttonRecord(),
                                             c.emptyRecord == 3 ? empty : valueRecord(),
                                             c.emptyRecord == 4 ? empty : flagRecord(), picture));
        }
        displayClear(0);
        std::string bufferShown;
        bool boxShown = false;
        headlessPushAction([&] {
            boxShown = headlessPixel(MESSAGE_BOX_X + 5, MESSAGE_BOX_Y + 5) == ACCENT_ERROR;
            bufferShown = messageBuffer;
            if (c.emptyRecord >= 2) {
                // The font is in by now, so the box's text can be read off the glyph colours.
                const int x = MESSAGE_BOX_X + 11;
                const int y = MESSAGE_BOX_Y + 10;
                EXPECT_EQ(headlessPixel(x, y), test::fontColourOf('E'));
                EXPECT_EQ(headlessPixel(x + 4, y), test::fontColourOf('9'));
                EXPECT_EQ(headlessPixel(x + 8, y), test::fontColourOf('3'));
            }
        });
        headlessPushKey('x');
        headlessPushKey('z');

        EXPECT_EQ(loadDataFile(), 0);
        EXPECT_TRUE(boxShown);
        // One box took one key.
        EXPECT_EQ(pollKey(), 'z');
        if (!c.fileThere) {
            EXPECT_EQ(bufferShown, "CANNOT OPEN rovan.dat.");
        }
        // Sets before the empty record were read; the rest are missing.
        EXPECT_EQ(textFont != nullptr, c.emptyRecord > 1);
        EXPECT_EQ(dataFile().buttonIcons != nullptr, c.emptyRecord > 2);
        EXPECT_EQ(dataFile().valueIcons != nullptr, c.emptyRecord > 3);
        EXPECT_EQ(dataFile().flagIcons, nullptr);
    }
}

TEST_F(DataFileTest, ClosingLetsGoOfEverythingAndLoadingAgainWorks) {
    test::writeFile("rovan.dat", test::sampleDataFile());
    ASSERT_EQ(loadDataFile(), 1);
    ASSERT_EQ(loadDataFile(), 1);
    EXPECT_NE(textFont, nullptr);
    closeDataFile();
    EXPECT_EQ(textFont, nullptr);
    EXPECT_EQ(dataFile().file, nullptr);
    EXPECT_EQ(dataFile().buttonIcons, nullptr);
}

// rovan.dat that cannot be read, is no regular file, or claims more than it holds: one box, at
// once, and nothing allocated for what the file cannot fill (a header of 8000 x 8000 x 60 in a
// file of 6 bytes would ask for 3.8 GB).
TEST_F(DataFileTest, AFileThatCannotBeReadOrClaimsTooMuchIsRefused) {
    const std::vector<uint8_t> whole = test::sampleDataFile(test::pictureStream(pictureValues()));
    std::vector<uint8_t> cut =
        test::dataFileBytes(fontRecord(), buttonRecord(), valueRecord(), flagRecord(), {});
    cut.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes; // empty: no regular file
        std::optional<size_t> readFailsAfter;
        const char* box;
    } cases[] = {
        {"read error", whole, whole.size() / 2, "DAMAGED rovan.dat"},
        {"no regular file", {}, std::nullopt, "CANNOT OPEN rovan.dat."},
        {"header claims 3.8 GB", test::imageSetRecord(8000, 8000, 60, {}), std::nullopt,
         "DAMAGED rovan.dat"},
        {"flags one byte short", cut, std::nullopt, "DAMAGED rovan.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        closeDataFile();
        std::filesystem::remove("rovan.dat"); // a file, or a folder in its place
        if (c.bytes.empty()) {
            ASSERT_TRUE(test::makeNonRegularFile("rovan.dat"));
        } else {
            test::writeFile("rovan.dat", c.bytes);
        }
        std::string bufferShown;
        headlessPushAction([&] { bufferShown = messageBuffer; });
        headlessPushKey('x');
        std::optional<test::ScopedReadFault> fault;
        if (c.readFailsAfter) {
            fault.emplace(*c.readFailsAfter);
        }
        EXPECT_EQ(loadDataFile(), 0);
        fault.reset();
        EXPECT_EQ(bufferShown, c.box);
        EXPECT_EQ(dataFile().flagIcons, nullptr);
    }
}

} // namespace
} // namespace rovan
