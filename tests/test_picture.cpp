// The title picture decoder, fed with streams from our own LZW encoder or packed code by code,
// read from a temporary file and compared with the headless frame pixel for pixel.
#include "lzw/lzw_encoder.h"
#include "test_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/picture.h"
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace rovan {
namespace {

constexpr int ROW_PX = TITLE_PICTURE_WIDTH_PX;

size_t pixelIndex(int x, int y) {
    return static_cast<size_t>(y) * SCREEN_WIDTH_PX + static_cast<size_t>(x);
}

// A temporary file holding the given bytes, read position at its start.
struct ByteFile {
    explicit ByteFile(const std::vector<uint8_t>& bytes) : file(test::temporaryStream()) {
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::rewind(file);
        }
    }
    ~ByteFile() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    FILE* file = nullptr;
};

// Gradients plus noise, below 2^rootBits. With 8 bits, 189 x 40 values hold all 256.
std::vector<uint8_t> pictureValues(size_t count, int rootBits) {
    std::vector<uint8_t> values(count);
    uint32_t noise = 12345;
    for (size_t i = 0; i < count; ++i) {
        noise = noise * 1103515245u + 12345u;
        const size_t x = i % ROW_PX;
        const size_t y = i / ROW_PX;
        values[i] =
            static_cast<uint8_t>((x + 3 * y + ((noise >> 16) & 15u)) & ((1u << rootBits) - 1u));
    }
    return values;
}

// The first `drawn` values lie on the frame in rows of rowWidth from (x, y); every other pixel is
// black.
::testing::AssertionResult frameShows(const std::vector<uint8_t>& values, size_t drawn, int x,
                                      int y, int rowWidth) {
    std::vector<uint8_t> expected(static_cast<size_t>(SCREEN_WIDTH_PX * SCREEN_HEIGHT_PX), 0);
    for (size_t i = 0; i < drawn; ++i) {
        const int px = x + static_cast<int>(i % static_cast<size_t>(rowWidth));
        const int py = y + static_cast<int>(i / static_cast<size_t>(rowWidth));
        if (px >= 0 && px < SCREEN_WIDTH_PX && py >= 0 && py < SCREEN_HEIGHT_PX) {
            expected[pixelIndex(px, py)] = values[i];
        }
    }
    int wrong = 0;
    std::string first;
    for (int py = 0; py < SCREEN_HEIGHT_PX; ++py) {
        for (int px = 0; px < SCREEN_WIDTH_PX; ++px) {
            const uint8_t want = expected[pixelIndex(px, py)];
            const uint8_t got = headlessPixel(px, py);
            if (want != got && wrong++ == 0) {
                first = "(" + std::to_string(px) + ", " + std::to_string(py) + ") is " +
                        std::to_string(got) + ", expected " + std::to_string(want);
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels wrong; first " << first;
}

struct Code {
    uint32_t value = 0;
    int width_bits = 0;
};

std::vector<uint8_t> packCodes(uint8_t codeSizeByte, const std::vector<Code>& codes) {
    LzwBitWriter writer;
    for (const Code& code : codes) {
        writeLzwCode(writer, code.value, code.width_bits);
    }
    return finishLzwStream(writer, codeSizeByte);
}

// Rows handed over by the decoder.
struct CollectedRows {
    std::vector<std::vector<uint8_t>> rows;
};

void collectRow(void* context, const uint8_t* values, int count) {
    static_cast<CollectedRows*>(context)->rows.emplace_back(values, values + count);
}

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
    }
    void TearDown() override { displaySetMode(DISPLAY_MODE_OFF); }
};

struct RoundTripCase {
    const char* name = "";
    int rootBits = 8;
    size_t count = 0;
    size_t blockBytes = LZW_MAX_SUB_BLOCK_BYTES;
    LzwTableFull whenFull = LzwTableFull::SendClear;
    bool fillsTable = false; // the stream runs the decoder's table up to 4096 codes
    int x = 0;
    int y = 0;
};

TEST_F(PictureTest, EncodedPicturesAppearExactly) {
    const RoundTripCase cases[] = {
        {.name = "AllValues189x40", .count = size_t{189} * 40, .x = 62, .y = 25},
        {.name = "ShortLastRow", .count = size_t{189} * 3 + 50, .x = 62, .y = 25},
        {.name = "CodesAcrossOneByteBlocks",
         .count = size_t{189} * 6,
         .blockBytes = 1,
         .x = 5,
         .y = 7},
        {.name = "NineBitRoots", .rootBits = 9, .count = size_t{189} * 12, .x = 62, .y = 25},
        {.name = "TwoBitRootsClearWhenFull",
         .rootBits = 2,
         .count = size_t{189} * 200,
         .fillsTable = true,
         .x = 62},
        {.name = "FullTableKeptAt12Bits",
         .count = size_t{189} * 200,
         .whenFull = LzwTableFull::KeepTable,
         .fillsTable = true,
         .x = 62},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        const std::vector<uint8_t> values =
            pictureValues(c.count, c.rootBits == 9 ? 8 : c.rootBits);
        const std::vector<uint8_t> stream =
            encodeLzwStream(values.data(), values.size(), c.rootBits,
                            {.whenFull = c.whenFull, .blockBytes = c.blockBytes});
        ASSERT_FALSE(stream.empty());
        if (c.fillsTable) {
            // Only a stream that fills the table is coded differently by the two choices.
            const LzwTableFull other = c.whenFull == LzwTableFull::SendClear
                                           ? LzwTableFull::KeepTable
                                           : LzwTableFull::SendClear;
            ASSERT_NE(stream, encodeLzwStream(values.data(), values.size(), c.rootBits,
                                              {.whenFull = other}));
        }

        ByteFile input(stream);
        ASSERT_NE(input.file, nullptr);
        EXPECT_TRUE(decodePicture(input.file, ROW_PX, c.x, c.y).ok());
        EXPECT_TRUE(frameShows(values, values.size(), c.x, c.y, ROW_PX));
        // Decoding stops at the end code: the block terminator is still unread.
        EXPECT_EQ(std::fgetc(input.file), 0);
        EXPECT_EQ(std::fgetc(input.file), EOF);
    }
    const std::vector<uint8_t> all = pictureValues(size_t{189} * 40, 8);
    EXPECT_EQ(std::set<uint8_t>(all.begin(), all.end()).size(), 256u);
}

struct ResultCase {
    const char* name = "";
    std::vector<uint8_t> stream = {};
    int rowWidth = ROW_PX;
    FileFault fault = FileFault::None;
    std::string why = "";
    std::vector<uint8_t> drawn = {};
};

TEST_F(PictureTest, CodeSizeByteAndRowWidthDecideTheResult) {
    const std::vector<uint8_t> binary = {1, 0, 0, 1, 1, 1, 0, 1};
    const std::vector<uint8_t> bytes = {200, 17, 42, 200, 17, 42, 9};
    const ResultCase cases[] = {
        {.name = "NoBytes",
         .stream = {},
         .fault = FileFault::Damaged,
         .why = "the picture data ends before its code-size byte"},
        {.name = "CodeSize1",
         .stream = encodeLzwStream(binary.data(), binary.size(), 1),
         .fault = FileFault::Damaged,
         .why = "the picture data's code size is 1, not 2 to 9"},
        {.name = "CodeSize10",
         .stream = encodeLzwStream(bytes.data(), bytes.size(), 10),
         .fault = FileFault::Damaged,
         .why = "the picture data's code size is 10, not 2 to 9"},
        // Root values of 9 bits are kept as bytes: only their low 8 bits reach the screen.
        {.name = "CodeSize9",
         .stream = packCodes(9, {{512, 10}, {0x1AB, 10}, {0x0CD, 10}, {0x1FF, 10}, {513, 10}}),
         .drawn = {0xAB, 0xCD, 0xFF}},
        {.name = "RowWidth0",
         .stream = encodeLzwStream(bytes.data(), bytes.size(), 8),
         .rowWidth = 0,
         .fault = FileFault::NoMemory},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        ByteFile input(c.stream);
        ASSERT_NE(input.file, nullptr);
        const FileResult result = decodePicture(input.file, c.rowWidth, 62, 25);
        EXPECT_EQ(result.fault, c.fault);
        EXPECT_EQ(result.why, c.why);
        EXPECT_EQ(result.step, c.fault == FileFault::Damaged ? FileStep::Decode : FileStep::None);
        EXPECT_TRUE(frameShows(c.drawn, c.drawn.size(), 62, 25, ROW_PX));
    }
}

struct CodeSequenceCase {
    const char* name = "";
    uint8_t rootBits = 2;
    std::vector<Code> codes = {};
    std::vector<uint8_t> values = {};
};

// Root values 2 bits wide: clear code 4, end code 5, table codes from 6, codes 3 bits wide until
// the next free code reaches 8.
TEST_F(PictureTest, ClearAndEndCodesAndTheCodeBeingDefined) {
    const CodeSequenceCase cases[] = {
        // 7 is the code the decoder is about to define: the previous string "2" and its own
        // first value.
        {.name = "CodeEqualToNextFree",
         .codes = {{4, 3}, {1, 3}, {2, 3}, {7, 3}, {5, 4}},
         .values = {1, 2, 2, 2}},
        // After the clears, 6 is "12" and no longer "33".
        {.name = "ClearAfterClear",
         .codes = {{4, 3}, {3, 3}, {3, 3}, {4, 3}, {4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}},
         .values = {3, 3, 1, 2, 1, 2}},
        {.name = "ClearThenEnd",
         .codes = {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {5, 3}, {3, 3}, {3, 3}},
         .values = {1, 2}},
        {.name = "ClearThenEndAtTheStart",
         .rootBits = 8,
         .codes = {{256, 9}, {256, 9}, {257, 9}},
         .values = {}},
    };
    for (const CodeSequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        ByteFile input(packCodes(c.rootBits, c.codes));
        ASSERT_NE(input.file, nullptr);
        EXPECT_TRUE(decodePicture(input.file, ROW_PX, 62, 25).ok());
        EXPECT_TRUE(frameShows(c.values, c.values.size(), 62, 25, ROW_PX));
    }
}

TEST(LzwEncoder, UsesTheCodeBeingDefinedAndWidensWithTheDecoder) {
    const std::vector<uint8_t> values = {1, 2, 2, 2};
    EXPECT_EQ(encodeLzwStream(values.data(), values.size(), 2),
              packCodes(2, {{4, 3}, {1, 3}, {2, 3}, {7, 3}, {5, 4}}));
    EXPECT_TRUE(encodeLzwStream(values.data(), values.size(), 1).empty()); // 2 is no 1-bit value
    EXPECT_TRUE(encodeLzwStream(values.data(), values.size(), 12).empty());
}

TEST(LzwEncoder, CutsSubBlocksOf255Bytes) {
    LzwBitWriter writer;
    for (int i = 0; i < 300; ++i) {
        writeLzwCode(writer, static_cast<uint32_t>(i), 8);
    }
    writeLzwCode(writer, 5, 3); // a partly filled last byte
    const std::vector<uint8_t> stream = finishLzwStream(writer, 8);
    ASSERT_EQ(stream.size(), 1 + 1 + 255 + 1 + 46 + 1u);
    EXPECT_EQ(stream[0], 8);
    EXPECT_EQ(stream[1], 255);
    EXPECT_EQ(stream[2 + 254], 254);
    EXPECT_EQ(stream[257], 46);
    EXPECT_EQ(stream[258], 255);
    EXPECT_EQ(stream[258 + 44], 299 - 256);
    EXPECT_EQ(stream[258 + 45], 5);
    EXPECT_EQ(stream.back(), 0);
}

// Roots only, s = 2: every code after the first defines one entry, so 4091 of them define
// entries 6 to 4095, entry e being root e - 5 followed by root e - 4. After that the table stays
// as it is and codes stay 12 bits wide.
TEST_F(PictureTest, FullTableTakesNoEntriesAndStaysAt12Bits) {
    LzwCodeWriter writer = startLzwCodes(2);
    std::vector<uint8_t> values;
    std::vector<uint8_t> roots(1); // roots[i] is root number i, counted from 1
    for (uint32_t i = 1; i <= 4091; ++i) {
        const uint8_t root = static_cast<uint8_t>((i * 7 + i / 5) & 3u);
        roots.push_back(root);
        values.push_back(root);
        writeLzwTableCode(writer, root);
    }
    ASSERT_EQ(writer.decoderNextFree, 4096u);
    ASSERT_EQ(writer.width_bits, 12);
    for (uint32_t code : {4095u, 2u, 6u, 4095u}) {
        writeLzwTableCode(writer, code);
    }
    writeLzwTableCode(writer, lzwEndCode(writer));
    for (uint8_t value :
         {roots[4090], roots[4091], uint8_t{2}, roots[1], roots[2], roots[4090], roots[4091]}) {
        values.push_back(value);
    }

    ByteFile input(finishLzwStream(writer.bits, 2));
    ASSERT_NE(input.file, nullptr);
    CollectedRows collected;
    EXPECT_TRUE(decodeLzwRows(input.file, ROW_PX, &collectRow, &collected).ok());
    std::vector<uint8_t> decoded;
    for (const std::vector<uint8_t>& row : collected.rows) {
        decoded.insert(decoded.end(), row.begin(), row.end());
    }
    EXPECT_EQ(decoded, values);
    EXPECT_EQ(collected.rows.back().size(), values.size() % ROW_PX);
}

// One value repeated makes each code one value longer than the one before: the last table code
// holds 4091 values, the longest string there can be. It must come out whole.
TEST_F(PictureTest, LongestStringsFitTheStack) {
    const size_t longest = 4091;
    const size_t count = longest * (longest + 1) / 2 + 3 * longest;
    const std::vector<uint8_t> values(count, 3);
    ByteFile input(
        encodeLzwStream(values.data(), values.size(), 2, {.whenFull = LzwTableFull::KeepTable}));
    ASSERT_NE(input.file, nullptr);
    CollectedRows collected;
    EXPECT_TRUE(decodeLzwRows(input.file, ROW_PX, &collectRow, &collected).ok());
    size_t decoded = 0;
    size_t threes = 0;
    for (const std::vector<uint8_t>& row : collected.rows) {
        decoded += row.size();
        for (uint8_t value : row) {
            threes += value == 3 ? 1 : 0;
        }
    }
    EXPECT_EQ(decoded, count);
    EXPECT_EQ(threes, count);
}

// Damaged data: 2 full rows and 40 values of a third, then the damage. The 2 rows stay drawn,
// the unfinished row is dropped, and nothing is read or written outside the decoder's buffers
// (the sanitizer build checks that).
TEST_F(PictureTest, DamagedDataEndsThePictureQuietly) {
    constexpr size_t GOOD_VALUES = 2 * ROW_PX + 40;
    struct DamageCase {
        const char* name = "";
        std::vector<uint8_t> stream = {};
        const char* why = "the picture data names a code its table does not hold";
    };
    std::vector<uint8_t> values;
    LzwCodeWriter good = startLzwCodes(8);
    for (size_t i = 0; i < GOOD_VALUES; ++i) {
        values.push_back(static_cast<uint8_t>(i * 37 + 11));
        writeLzwTableCode(good, values.back());
    }
    auto withTail = [&good](const std::vector<uint32_t>& tail, size_t blockBytes) {
        LzwCodeWriter writer = good;
        for (uint32_t code : tail) {
            if (code == lzwClearCode(writer)) {
                writeLzwClear(writer);
            } else {
                writeLzwTableCode(writer, code);
            }
        }
        writeLzwTableCode(writer, lzwEndCode(writer));
        return finishLzwStream(writer.bits, 8, blockBytes);
    };
    const uint32_t nextFree = good.decoderNextFree;

    // A sub-block that cannot be read whole is lost whole: with 8-byte blocks the cut takes
    // only codes of the unfinished row.
    std::vector<uint8_t> truncated = withTail({}, 8);
    truncated.resize(truncated.size() - 3);

    const DamageCase cases[] = {
        // Right after a clear only root values name a string.
        {.name = "FirstCodeAfterClearNotARoot", .stream = withTail({256, 258}, 255)},
        {.name = "CodeBeyondNextFree", .stream = withTail({nextFree + 1, 1}, 255)},
        // Taken as the code being defined, 259 would become the prefix of entry 258 and then
        // its own prefix: an endless chain.
        {.name = "ChainIntoItself", .stream = withTail({256, 1, 259, 258, 259}, 255)},
        {.name = "Truncated",
         .stream = truncated,
         .why = "the picture data ends before its end code"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        ByteFile input(c.stream);
        ASSERT_NE(input.file, nullptr);
        const FileResult result = decodePicture(input.file, ROW_PX, 62, 25);
        EXPECT_EQ(result.fault, FileFault::Damaged);
        EXPECT_EQ(result.why, c.why);
        EXPECT_TRUE(frameShows(values, 2 * static_cast<size_t>(ROW_PX), 62, 25, ROW_PX));
    }
}

// A sub-block of length 0 is the block terminator: the data ends there even without an end
// code, and the decoder takes no byte from the buffer of the block before it. Rows one value wide
// show every value decoded.
TEST_F(PictureTest, EmptySubBlockEndsTheData) {
    // 0x0C holds the clear code 4 and root 1 in 3-bit codes; its last 2 bits begin a code that
    // needs another byte.
    ByteFile input({2, 1, 0x0C, 0, 1, 0x05, 0});
    ASSERT_NE(input.file, nullptr);
    CollectedRows collected;
    const FileResult result = decodeLzwRows(input.file, 1, &collectRow, &collected);
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_EQ(result.why, "the picture data ends before its end code");
    EXPECT_EQ(collected.rows, (std::vector<std::vector<uint8_t>>{{1}}));
    EXPECT_EQ(std::fgetc(input.file), 1);
}

// A picture decoded from inside another's row sink, as two decodings at once: each keeps its
// own tables and sub-block, so the outer one goes on where it was and both come out whole.
TEST(LzwPicture, DecodingInsideAnotherKeepsEachOnItsOwnRows) {
    struct Nested {
        CollectedRows outer;
        CollectedRows inner;
        FILE* innerStream = nullptr;
        FileResult innerResult{FileFault::NotOpened, 0, ""}; // until the inner one is decoded
    };
    const auto takeOuterRow = [](void* context, const uint8_t* values, int count) {
        Nested& nested = *static_cast<Nested*>(context);
        collectRow(&nested.outer, values, count);
        if (nested.outer.rows.size() == 1) {
            nested.innerResult =
                decodeLzwRows(nested.innerStream, ROW_PX, &collectRow, &nested.inner);
        }
    };
    const auto joined = [](const CollectedRows& collected) {
        std::vector<uint8_t> values;
        for (const std::vector<uint8_t>& row : collected.rows) {
            values.insert(values.end(), row.begin(), row.end());
        }
        return values;
    };
    // The outer picture's first sub-block holds more than its first row, so it is part read
    // when the inner picture starts.
    const std::vector<uint8_t> outerValues = pictureValues(size_t{189} * 8 + 30, 8);
    const std::vector<uint8_t> innerValues = pictureValues(size_t{189} * 5 + 7, 3);
    ByteFile outer(encodeLzwStream(outerValues.data(), outerValues.size(), 8));
    ByteFile inner(encodeLzwStream(innerValues.data(), innerValues.size(), 3));
    ASSERT_NE(outer.file, nullptr);
    ASSERT_NE(inner.file, nullptr);

    Nested nested;
    nested.innerStream = inner.file;
    EXPECT_TRUE(decodeLzwRows(outer.file, ROW_PX, takeOuterRow, &nested).ok());
    EXPECT_TRUE(nested.innerResult.ok());
    EXPECT_EQ(joined(nested.outer), outerValues);
    EXPECT_EQ(joined(nested.inner), innerValues);
}

TEST_F(PictureTest, LeavesTheScreenLockAsFound) {
    const std::vector<uint8_t> values = {1, 2, 3};
    const std::vector<uint8_t> stream = encodeLzwStream(values.data(), values.size(), 8);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by the caller" : "not held");
        if (held) {
            displayLock();
        }
        ByteFile input(stream);
        ASSERT_NE(input.file, nullptr);
        EXPECT_TRUE(decodePicture(input.file, ROW_PX, 0, 0).ok());
        EXPECT_EQ(displayState().lockCount, held ? 1 : 0);
        displayUnlockAll();
    }
}

} // namespace
} // namespace rovan
