// PNG pictures: indexed pictures encoded compressed with exactly their palette, read back by
// libpng itself and by the decoder; PNGs of every colour type, bit depth and interlacing that
// libpng writes, decoded to indices or RGBA; damaged and oversized PNGs refused with a reason;
// files replaced whole or not at all; screenshots under the first free name, never over a file.
#include "base/vga_palette.h"
#include "formats/png.h"
#include "test_support.h"
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace rovan {
namespace {

using Bytes = std::vector<uint8_t>;
using test::fileExists;
using test::readFile;
using test::ScopedWorkFolder;
using test::writeFile;

// --- libpng directly: an independent reader, and the writer of the decoder's inputs ---

struct LibpngIo {
    // in and offset serve readBytes, and out serves appendBytes; each object is used in one
    // direction only.
    const Bytes* in = nullptr;
    size_t offset = 0;
    Bytes* out = nullptr;
};

// libpng calls this for every read. A request past the end raises png_error, which longjmps back
// to the setjmp in readWithLibpng.
void readBytes(png_structp png, png_bytep to, size_t length) {
    auto* io = static_cast<LibpngIo*>(png_get_io_ptr(png));
    // offset never passes size, because each read is checked before offset grows, so the
    // subtraction cannot wrap.
    if (length > io->in->size() - io->offset) {
        png_error(png, "read past the end");
    }
    std::copy_n(io->in->begin() + static_cast<std::ptrdiff_t>(io->offset), length, to);
    io->offset += length;
}

// libpng calls this for every write, and the bytes are appended to the output vector in order.
void appendBytes(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<LibpngIo*>(png_get_io_ptr(png));
    io->out->insert(io->out->end(), data, data + length);
}

// The output lives in memory, so a flush has nothing to do.
void flushNothing(png_structp) {}
// Warnings are dropped; errors still go through png_error and its longjmp.
void ignoreWarning(png_structp, png_const_charp) {}

// ok stays false unless the whole file was read through IEND; indices holds width * height bytes,
// one per pixel.
struct LibpngPicture {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    Bytes indices;
};

// Reads an 8-bit indexed PNG with libpng, which checks every chunk CRC and the zlib Adler-32.
LibpngPicture readWithLibpng(const Bytes& bytes) {
    LibpngPicture result;
    LibpngIo io{&bytes, 0, nullptr};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    png_infop info = png_create_info_struct(png);
    // Any libpng error lands here: the structs are freed and ok reports the failure, whatever
    // fields were already filled.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        result.ok = false;
        return result;
    }
    png_set_read_fn(png, &io, readBytes);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    result.colourType = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // png_get_PLTE returns nonzero only when the file has a PLTE chunk, so grey and RGB pictures
    // leave palette empty.
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            result.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
        }
    }
    // No transforms are set, so a row comes out as stored; this gives one byte per pixel only for
    // 8-bit indexed pictures.
    result.indices.resize(static_cast<size_t>(result.width) * result.height);
    for (uint32_t y = 0; y < result.height; ++y) {
        png_read_row(png, result.indices.data() + static_cast<size_t>(y) * result.width, nullptr);
    }
    // Reading on to IEND makes libpng check the remaining chunks and their CRCs too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    return result;
}

// What libpng writes before the image data: the IHDR fields, PLTE and tRNS.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    // The defaults describe an 8-bit palette picture; tests change them for the other colour
    // types.
    int colourType = PNG_COLOR_TYPE_PALETTE;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;       // palette pictures
    std::vector<uint8_t> paletteAlpha;    // their tRNS, when not empty
    std::vector<uint16_t> transparentKey; // grey or RGB tRNS: 1 or 3 samples, when not empty
};

// A PNG written by libpng from packed rows. With `rowsWritten` below the height, the bytes end
// after those rows' image data: a file cut short, enough to reach the decoder's header checks.
Bytes writeWithLibpng(const PngHeader& header, const std::vector<Bytes>& rows,
                      uint32_t rowsWritten = UINT32_MAX) {
    Bytes out;
    // Only out is set, since this io is used just for writing.
    LibpngIo io{nullptr, 0, &out};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    png_infop info = png_create_info_struct(png);
    // A libpng error records a test failure and returns no bytes; callers assert that the result
    // is not empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test picture";
        return {};
    }
    // A palette index beyond the palette is what one test wants written.
    png_set_benign_errors(png, 1);
    png_set_write_fn(png, &io, appendBytes, flushNothing);
    if (rowsWritten < header.height) {
        // Small IDAT chunks, so that the rows written reach the bytes.
        png_set_compression_buffer_size(png, 64);
    }
    // The rows passed in must already be packed for this bit depth and colour type, as packRow
    // packs them.
    png_set_IHDR(png, info, header.width, header.height, header.bitDepth, header.colourType,
                 header.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!header.palette.empty()) {
        png_set_PLTE(png, info, header.palette.data(), static_cast<int>(header.palette.size()));
    }
    // These are alpha values for the first paletteAlpha.size() entries only; later entries stay
    // opaque.
    if (!header.paletteAlpha.empty()) {
        png_set_tRNS(png, info, header.paletteAlpha.data(),
                     static_cast<int>(header.paletteAlpha.size()), nullptr);
    }
    if (!header.transparentKey.empty()) {
        // A grey key uses gray; an RGB key fills red, green and blue, and gray is set as well but
        // unused.
        png_color_16 key{};
        key.gray = header.transparentKey[0];
        if (header.transparentKey.size() == 3) {
            key.red = header.transparentKey[0];
            key.green = header.transparentKey[1];
            key.blue = header.transparentKey[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the signature, IHDR, PLTE and tRNS, as set above.
    png_write_info(png, info);
    // This returns 7 for Adam7 and 1 otherwise. Every pass is given all rows, and libpng takes
    // from each row the pixels of that pass.
    const int passes = png_set_interlace_handling(png);
    const uint32_t count = std::min(rowsWritten, header.height);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < count; ++y) {
            png_write_row(png, rows[y].data());
        }
    }
    // On a cut the flush emits the compressed rows written so far as IDAT. No IEND follows, so the
    // bytes end right there.
    if (count < header.height) {
        png_write_flush(png);
    } else {
        // png_write_end finishes the image data and adds IEND.
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

// Samples of `bitDepth` bits packed into a row as PNG keeps them: big-endian, several to a byte
// below 8 bits with the first in the highest bits.
Bytes packRow(const std::vector<uint32_t>& samples, int bitDepth) {
    Bytes row;
    // 16-bit samples go high byte first.
    if (bitDepth == 16) {
        for (uint32_t s : samples) {
            row.push_back(static_cast<uint8_t>(s >> 8));
            row.push_back(static_cast<uint8_t>(s));
        }
        return row;
    }
    // Samples per byte: 8 at 1 bit, 4 at 2 bits, 2 at 4 bits, 1 at 8 bits.
    const int perByte = 8 / bitDepth;
    // The byte count rounds up, so a row of 13 one-bit samples takes 2 bytes with 3 spare low
    // bits.
    row.assign((samples.size() + static_cast<size_t>(perByte) - 1) / static_cast<size_t>(perByte),
               0);
    for (size_t i = 0; i < samples.size(); ++i) {
        // At 2 bits, sample 1 gets shift 8 - 2 * 2 = 4, sample 3 gets shift 0, and sample 4 starts
        // the next byte at shift 6.
        const int shift = 8 - bitDepth * (static_cast<int>(i % static_cast<size_t>(perByte)) + 1);
        row[i / static_cast<size_t>(perByte)] |= static_cast<uint8_t>(samples[i] << shift);
    }
    return row;
}

// Green is 255 - i, so every entry differs from every other for up to 256 entries; red and blue
// wrap when cast.
std::vector<png_color> colourRamp(int entries) {
    std::vector<png_color> palette;
    palette.reserve(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        palette.push_back({static_cast<uint8_t>(i * 11 + 1), static_cast<uint8_t>(255 - i),
                           static_cast<uint8_t>(i * 7 + 3)});
    }
    return palette;
}

// --- Our encoder ---

struct Indexed {
    int width = 0;
    int height = 0;
    Bytes indices;
    Bytes paletteBytes; // 3 a colour

    // Views paletteBytes as rows of three bytes, the form encodeIndexedPng takes. The pointer is
    // valid only until paletteBytes changes.
    const uint8_t (*palette() const)[3] {
        return reinterpret_cast<const uint8_t(*)[3]>(paletteBytes.data());
    }
    int paletteSize() const { return static_cast<int>(paletteBytes.size() / 3); }
};

// Index (x * 3 + y * 7) % paletteSize: with 6 colours, pixel (1, 1) gets 10 % 6 = 4. Every index
// is therefore inside the palette.
Indexed patterned(int width, int height, int paletteSize) {
    Indexed picture{width, height, {}, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.indices.push_back(static_cast<uint8_t>((x * 3 + y * 7) % paletteSize));
        }
    }
    for (int i = 0; i < paletteSize * 3; ++i) {
        picture.paletteBytes.push_back(static_cast<uint8_t>(i * 11 + 1));
    }
    return picture;
}

// A failed encode is recorded as a test failure, and the bytes are still returned.
Bytes encoded(const Indexed& picture) {
    Bytes out;
    EXPECT_TRUE(
        test::succeeded(encodeIndexedPng(picture.indices.data(), picture.width, picture.height,
                                         picture.palette(), picture.paletteSize(), out)));
    return out;
}

// The array form that LibpngPicture and PngImage keep, so palettes compare with ==.
std::vector<std::array<uint8_t, 3>> paletteOf(const Indexed& picture) {
    std::vector<std::array<uint8_t, 3>> palette;
    palette.reserve(static_cast<size_t>(picture.paletteSize()));
    for (int i = 0; i < picture.paletteSize(); ++i) {
        palette.push_back(
            {picture.palette()[i][0], picture.palette()[i][1], picture.palette()[i][2]});
    }
    return palette;
}

struct RoundTripCase {
    const char* name;
    int width;
    int height;
    int paletteSize;
};

// 300 x 230 is 69000 indices, more than 65536; 65535 is the widest side the encoder accepts.
const RoundTripCase ROUND_TRIPS[] = {
    {"one pixel, one colour", 1, 1, 1}, {"tiny with three colours", 5, 3, 3},
    {"sixteen colours", 40, 30, 16},    {"a full palette over more than 64 KiB", 300, 230, 256},
    {"narrow and tall", 5, 15000, 256}, {"the widest picture", 65535, 2, 2},
};

TEST(PngTest, EncodedPicturesReadBackWithTheirExactPalette) {
    ScopedWorkFolder folder;
    for (const RoundTripCase& c : ROUND_TRIPS) {
        SCOPED_TRACE(c.name);
        const Indexed picture = patterned(c.width, c.height, c.paletteSize);
        const Bytes bytes = encoded(picture);

        const LibpngPicture png = readWithLibpng(bytes);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(png.height, static_cast<uint32_t>(c.height));
        // The encoder writes 8 bits an index and a palette colour type even for a single colour.
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.palette, paletteOf(picture));
        EXPECT_EQ(png.indices, picture.indices);

        // The decoder must return the indices themselves together with the palette, not colours.
        PngImage image;
        ASSERT_TRUE(test::succeeded(decodePng(bytes.data(), bytes.size(), image)));
        EXPECT_TRUE(image.indexed);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.palette, paletteOf(picture));
        EXPECT_EQ(image.pixels, picture.indices);

        // The file holds exactly the encoder's bytes, and nothing else is left in the folder.
        const FileResult written =
            writeIndexedPng("picture.png", picture.indices.data(), c.width, c.height,
                            picture.palette(), picture.paletteSize());
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(readFile("picture.png"), bytes);
        EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"picture.png"});
    }
}

TEST(PngTest, RefusesPicturesThatCannotBeIndexedPngs) {
    ScopedWorkFolder folder;
    const uint8_t pixels[4] = {0, 1, 1, 0};
    const uint8_t outside[4] = {0, 1, 2, 0}; // 2 with a palette of two colours
    // 256 black entries; each case varies only the count it claims against this array.
    const uint8_t palette[256][3] = {};
    struct Case {
        const char* what;
        const uint8_t* indices;
        int width;
        int height;
        const uint8_t (*palette)[3];
        int paletteSize;
        const char* why;
    };
    const Case cases[] = {
        {"no width", pixels, 0, 2, palette, 2,
         "the picture is 0 x 2 pixels, and a PNG holds at least one"},
        {"a negative height", pixels, 2, -1, palette, 2,
         "the picture is 2 x -1 pixels, and a PNG holds at least one"},
        {"a side above 65535", pixels, 65536, 1, palette, 2,
         "the picture is wider or higher than 65535 pixels"},
        {"an empty palette", pixels, 2, 2, palette, 0, "a palette of 0 colours, not 1 to 256"},
        {"257 colours", pixels, 2, 2, palette, 257, "a palette of 257 colours, not 1 to 256"},
        {"no indices", nullptr, 2, 2, palette, 2, "no pixels or no palette to write"},
        {"no palette", pixels, 2, 2, nullptr, 2, "no pixels or no palette to write"},
        {"an index outside the palette", outside, 2, 2, palette, 2,
         "a pixel's index is outside the palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // out starts with bytes, to show that a refusal empties it.
        Bytes out = {1, 2, 3};
        const FileResult refused =
            encodeIndexedPng(c.indices, c.width, c.height, c.palette, c.paletteSize, out);
        EXPECT_EQ(refused.fault, FileFault::Damaged);
        EXPECT_EQ(refused.step, FileStep::Produce);
        EXPECT_EQ(refused.why, c.why);
        EXPECT_TRUE(out.empty());
        // Writing the same bad picture to a file fails the same way and creates no file.
        const FileResult result =
            writeIndexedPng("a.png", c.indices, c.width, c.height, c.palette, c.paletteSize);
        EXPECT_EQ(result.fault, FileFault::Damaged);
        EXPECT_EQ(result.path, "a.png");
        EXPECT_TRUE(test::folderEntries().empty());
    }
}

TEST(PngTest, WritingRefusesUnwritablePathsLeavingNothing) {
    ScopedWorkFolder folder;
    const uint8_t pixels[4] = {};
    const uint8_t palette[2][3] = {};
    // A directory under the target name, so writing there ends in NotRegular.
    std::filesystem::create_directory("taken.png");
    struct Case {
        const char* path;
        FileFault fault;
        const char* named;
    };
    // A null or empty path reports NotCreated with an empty path.
    const Case cases[] = {
        {nullptr, FileFault::NotCreated, ""},
        {"", FileFault::NotCreated, ""},
        {"missing/a.png", FileFault::NotCreated, "missing/a.png"},
        {"taken.png", FileFault::NotRegular, "taken.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const FileResult result = writeIndexedPng(c.path, pixels, 2, 2, palette, 2);
        EXPECT_EQ(result.fault, c.fault);
        EXPECT_EQ(result.path, c.named);
    }
    EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"taken.png"});
}

TEST(PngTest, AFailedWriteLeavesTheOldFileByteForByte) {
    ScopedWorkFolder folder;
    // 200000 bytes of 0x55 is far more than the new file, so a partial overwrite or a truncation
    // would change what is read back.
    const Bytes old(200000, 0x55);
    writeFile("picture.png", old);
    const Indexed picture = patterned(64, 48, 16);
    const Bytes bytes = encoded(picture);
    auto write = [&] {
        return writeIndexedPng("picture.png", picture.indices.data(), picture.width, picture.height,
                               picture.palette(), picture.paletteSize());
    };
    // Writes fail after no bytes, after half of the file and one byte short of the whole file.
    for (const size_t bytesBefore : {size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(bytesBefore);
        test::ScopedWriteFault full(bytesBefore);
        const FileResult result = write();
        // A count above 0 shows the injected write failure was actually hit.
        EXPECT_GT(full.failures(), 0);
        EXPECT_EQ(result.fault, FileFault::WriteFailed);
        EXPECT_EQ(result.error, ENOSPC);
        EXPECT_EQ(result.path, "picture.png");
        // The old file is unchanged and no other entry is left in the folder.
        EXPECT_EQ(readFile("picture.png"), old);
        EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"picture.png"});
    }
    // Once the disk has room, the old file is replaced whole.
    ASSERT_TRUE(write().ok());
    EXPECT_EQ(readFile("picture.png"), bytes);
}

// --- Decoding what libpng writes ---

struct ColourCase {
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    // Only grey and RGB cases set a key, since PNG allows a single tRNS colour only for those two
    // colour types.
    bool transparentKey; // a tRNS colour: the colour of pixel (1, 1)
};

const ColourCase COLOUR_CASES[] = {
    {"grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"grey, 2 bits", PNG_COLOR_TYPE_GRAY, 2, false, false},
    {"grey, 4 bits", PNG_COLOR_TYPE_GRAY, 4, false, false},
    {"grey, 8 bits", PNG_COLOR_TYPE_GRAY, 8, false, false},
    {"grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16, false, false},
    {"grey, 2 bits, tRNS", PNG_COLOR_TYPE_GRAY, 2, false, true},
    {"grey, 16 bits, tRNS", PNG_COLOR_TYPE_GRAY, 16, false, true},
    {"grey and alpha, 8 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {"grey and alpha, 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
    {"RGB, 8 bits", PNG_COLOR_TYPE_RGB, 8, false, false},
    {"RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, false, false},
    {"RGB, 8 bits, tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"RGBA, 8 bits", PNG_COLOR_TYPE_RGBA, 8, false, false},
    {"RGBA, 16 bits", PNG_COLOR_TYPE_RGBA, 16, false, false},
    {"grey, 1 bit, interlaced", PNG_COLOR_TYPE_GRAY, 1, true, false},
    {"RGB, 16 bits, interlaced", PNG_COLOR_TYPE_RGB, 16, true, false},
    {"RGBA, 8 bits, interlaced", PNG_COLOR_TYPE_RGBA, 8, true, false},
};

// 13 x 7: rows that end inside a byte at every bit depth below 8, and pixels in all seven passes
// of an interlaced picture.
constexpr uint32_t DECODE_WIDTH = 13;
constexpr uint32_t DECODE_HEIGHT = 7;

// The default covers RGBA, the only other colour type passed in here.
int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

TEST(PngTest, DecodesEveryColourTypeAndBitDepthToRgba) {
    for (const ColourCase& c : COLOUR_CASES) {
        SCOPED_TRACE(c.name);
        const int channels = channelsOf(c.colourType);
        // Grey types have 1 or 2 channels; the second channel of grey and the fourth of RGB are
        // alpha.
        const bool grey = channels <= 2;
        const bool alpha = channels == 2 || channels == 4;
        // Each sample's level, its 8-bit value and the sample the file holds: below 8 bits a
        // level that widens exactly; at 16 bits a value whose high byte is the 8-bit value and
        // whose low byte is not, so that a decoder keeping the wrong byte is seen.
        const uint32_t levels = c.bitDepth >= 8 ? 256 : 1u << c.bitDepth;
        auto level = [&](uint32_t x, uint32_t y, int ch) {
            return (x * 37 + y * 11 + static_cast<uint32_t>(ch) * 71) % levels;
        };
        // Widening is exact because 255 divides by 1, 3 and 15: at 2 bits level 2 gives 2 * 255 /
        // 3 = 170.
        auto eightBit = [&](uint32_t v) { return static_cast<uint8_t>(v * 255 / (levels - 1)); };
        auto sample = [&](uint32_t v) {
            // At 16 bits, 200 gives 200 * 257 - 64 = 0xC888, with high byte 200 and low byte 0x88.
            // The branch on 128 keeps 0 and 255 inside 16 bits.
            return c.bitDepth != 16 ? v : v < 128 ? v * 257 + 64 : v * 257 - 64;
        };

        PngHeader header;
        header.width = DECODE_WIDTH;
        header.height = DECODE_HEIGHT;
        header.colourType = c.colourType;
        header.bitDepth = c.bitDepth;
        header.interlaced = c.interlaced;
        std::vector<uint32_t> key;
        // The key is the full sample of pixel (1, 1), one value per channel.
        for (int ch = 0; c.transparentKey && ch < channels; ++ch) {
            key.push_back(sample(level(1, 1, ch)));
            header.transparentKey.push_back(static_cast<uint16_t>(key.back()));
        }
        std::vector<Bytes> rows;
        Bytes expected;
        size_t transparent = 0;
        for (uint32_t y = 0; y < DECODE_HEIGHT; ++y) {
            std::vector<uint32_t> samples;
            for (uint32_t x = 0; x < DECODE_WIDTH; ++x) {
                std::vector<uint32_t> pixel;
                pixel.reserve(4);
                for (int ch = 0; ch < channels; ++ch) {
                    pixel.push_back(sample(level(x, y, ch)));
                }
                samples.insert(samples.end(), pixel.begin(), pixel.end());
                const uint8_t first = eightBit(level(x, y, 0));
                if (grey) {
                    // A grey value fills red, green and blue alike.
                    expected.insert(expected.end(), {first, first, first});
                } else {
                    expected.insert(expected.end(),
                                    {first, eightBit(level(x, y, 1)), eightBit(level(x, y, 2))});
                }
                // A pixel is keyed only when every channel's sample equals the key.
                const bool keyed = c.transparentKey && pixel == key;
                transparent += keyed ? 1 : 0;
                // Alpha is 0 for a keyed pixel, the pixel's own alpha channel when there is one,
                // and 255 otherwise.
                expected.push_back(keyed ? 0 : alpha ? eightBit(level(x, y, channels - 1)) : 255);
            }
            rows.push_back(packRow(samples, c.bitDepth));
        }
        // The key colour is that of some pixels, not of all.
        ASSERT_EQ(transparent > 0 && transparent < size_t{DECODE_WIDTH} * DECODE_HEIGHT,
                  c.transparentKey);
        const Bytes bytes = writeWithLibpng(header, rows);
        ASSERT_FALSE(bytes.empty());

        PngImage image;
        ASSERT_TRUE(test::succeeded(decodePng(bytes.data(), bytes.size(), image)));
        // Non-indexed pictures come out as four RGBA bytes a pixel, with no palette.
        EXPECT_FALSE(image.indexed);
        EXPECT_TRUE(image.palette.empty());
        EXPECT_EQ(image.width, static_cast<int>(DECODE_WIDTH));
        EXPECT_EQ(image.height, static_cast<int>(DECODE_HEIGHT));
        EXPECT_EQ(image.pixels, expected);
    }
}

struct IndexedCase {
    const char* name;
    int bitDepth;
    int paletteSize;
    bool interlaced;
    bool paletteAlpha;
};

const IndexedCase INDEXED_CASES[] = {
    {"1 bit, two colours", 1, 2, false, false},
    {"1 bit, one colour", 1, 1, false, false},
    {"2 bits, three colours", 2, 3, false, false},
    {"4 bits, eleven colours", 4, 11, false, false},
    {"8 bits, 200 colours", 8, 200, false, false},
    {"4 bits, interlaced", 4, 16, true, false},
    {"8 bits, 256 colours, interlaced", 8, 256, true, false},
    {"8 bits with tRNS alpha", 8, 5, false, true},
};

TEST(PngTest, DecodesIndexedPicturesOfEveryBitDepthToOneIndexAByte) {
    for (const IndexedCase& c : INDEXED_CASES) {
        SCOPED_TRACE(c.name);
        PngHeader header;
        header.width = DECODE_WIDTH;
        header.height = DECODE_HEIGHT;
        header.bitDepth = c.bitDepth;
        header.interlaced = c.interlaced;
        header.palette = colourRamp(c.paletteSize);
        if (c.paletteAlpha) {
            // Only entries 0 and 1 get alpha. The decoder is expected to still return indices and
            // the RGB palette alone.
            header.paletteAlpha = {0, 128};
        }
        std::vector<Bytes> rows;
        Bytes expected;
        for (uint32_t y = 0; y < DECODE_HEIGHT; ++y) {
            std::vector<uint32_t> samples;
            for (uint32_t x = 0; x < DECODE_WIDTH; ++x) {
                // With one colour every index is 0; with 200 colours the 13 x 7 indices stay below
                // 200.
                samples.push_back((x * 5 + y * 3) % static_cast<uint32_t>(c.paletteSize));
                expected.push_back(static_cast<uint8_t>(samples.back()));
            }
            rows.push_back(packRow(samples, c.bitDepth));
        }
        const Bytes bytes = writeWithLibpng(header, rows);
        ASSERT_FALSE(bytes.empty());

        PngImage image;
        ASSERT_TRUE(test::succeeded(decodePng(bytes.data(), bytes.size(), image)));
        EXPECT_TRUE(image.indexed);
        EXPECT_EQ(image.width, static_cast<int>(DECODE_WIDTH));
        EXPECT_EQ(image.height, static_cast<int>(DECODE_HEIGHT));
        // The palette has as many entries as PLTE, not 2 to the power of the bit depth.
        ASSERT_EQ(image.palette.size(), header.palette.size());
        for (size_t i = 0; i < header.palette.size(); ++i) {
            EXPECT_EQ(image.palette[i],
                      (std::array<uint8_t, 3>{header.palette[i].red, header.palette[i].green,
                                              header.palette[i].blue}))
                << "entry " << i;
        }
        EXPECT_EQ(image.pixels, expected);
    }
}

// --- Refusals ---

// A width x height PNG of one colour type whose bytes end after the image data of its first row:
// enough for the decoder to see the header.
Bytes headerOnly(uint32_t width, uint32_t height, int colourType, int bitDepth) {
    PngHeader header;
    header.width = width;
    header.height = height;
    header.colourType = colourType;
    header.bitDepth = bitDepth;
    // Row bytes are width * channels * bits, rounded up: 65536 one-bit grey pixels take 8192
    // bytes, and 16385 RGBA pixels take 65540.
    const size_t rowBytes =
        (static_cast<size_t>(width) * static_cast<size_t>(channelsOf(colourType)) *
             static_cast<size_t>(bitDepth) +
         7) /
        8;
    Bytes row(rowBytes);
    for (size_t i = 0; i < rowBytes; ++i) {
        // The row's values do not matter; only its header is to be judged.
        row[i] = static_cast<uint8_t>(i * 131 % 251);
    }
    // Only the first row's data is written, so the file ends before IEND.
    return writeWithLibpng(header, {row}, 1);
}

Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Flips bit 4 of one byte, in a copy of the input.
Bytes flipped(Bytes bytes, size_t at) {
    bytes[at] ^= 0x10;
    return bytes;
}

TEST(PngTest, RefusesDamagedAndOversizedPngsWithAReason) {
    const Bytes good = encoded(patterned(20, 10, 6));
    // The encoder writes IHDR, PLTE, IDAT and IEND: IEND is the last 12 bytes, before them the
    // CRC of IDAT; IHDR's CRC is at 29 to 32.
    ASSERT_GT(good.size(), 60u);
    // IEND carries no data: 4 length bytes, 4 type bytes and 4 CRC bytes, so it starts 12 bytes
    // before the end.
    const size_t iend = good.size() - 12;

    PngHeader outsideHeader;
    outsideHeader.width = 4;
    outsideHeader.height = 1;
    outsideHeader.bitDepth = 4;
    outsideHeader.palette = colourRamp(3);
    // The palette has 3 colours, but the row holds index 7; benign errors let libpng write that
    // anyway.
    const Bytes outside = writeWithLibpng(outsideHeader, {packRow({0, 1, 7, 2}, 4)});

    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason; // a part of the reason, or "" for any
    };
    // iend - 8 lies inside IDAT's data, before its CRC at iend - 4 to iend - 1. Offset 30 lies
    // inside IHDR's CRC, after the 8-byte signature and 4 + 4 + 13 bytes of IHDR.
    const Case cases[] = {
        {"no bytes", {}, "ends early"},
        {"cut inside the signature", cut(good, 5), "ends early"},
        {"cut inside IHDR", cut(good, 20), "ends early"},
        {"cut inside the image data", cut(good, iend - 8), "ends early"},
        {"cut inside IEND", cut(good, good.size() - 1), "ends early"},
        {"a bad IHDR CRC", flipped(good, 30), "CRC"},
        {"a bad IDAT CRC", flipped(good, iend - 2), "CRC"},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "Not a PNG"},
        {"an index outside the palette", outside, "outside the palette"},
        {"a side above 65535 pixels", headerOnly(65536, 1, PNG_COLOR_TYPE_GRAY, 1), "65535"},
        {"a picture over 1 GiB", headerOnly(16385, 16384, PNG_COLOR_TYPE_RGBA, 8), "1 GiB"},
        // Exactly 1 GiB passes the size check, but 20 kB of data cannot hold it.
        {"more pixels than the data can hold", headerOnly(16384, 16384, PNG_COLOR_TYPE_RGBA, 8),
         "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngImage image;
        // The image starts with content, to show that a refusal clears every field.
        image.width = 3;
        image.pixels = {1, 2, 3};
        const FileResult refused = decodePng(c.bytes.data(), c.bytes.size(), image);
        EXPECT_EQ(refused.fault, FileFault::Damaged);
        EXPECT_EQ(refused.step, FileStep::Decode);
        EXPECT_FALSE(refused.why.empty());
        EXPECT_NE(refused.why.find(c.reason), std::string::npos) << refused.why;
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_TRUE(image.palette.empty());
    }
}

// A caller's bound on the pixels refuses a picture from its header, before any row; a file
// larger than any sheet can be is refused from its size, before it is read.
TEST(PngTest, PicturesLargerThanTheCallerTakesAreRefusedEarly) {
    const Bytes small = encoded(patterned(20, 10, 6));
    PngImage image;
    // 20 x 10 is exactly 200 pixels, so a bound of 200 passes and a bound of 199 refuses.
    EXPECT_TRUE(test::succeeded(decodePng(small.data(), small.size(), image, 200)));
    EXPECT_EQ(decodePng(small.data(), small.size(), image, 199).why,
              "the picture is 20 x 10 pixels, more than the 199 it can need");
    // A header that claims a picture of a gigabyte, in a few bytes.
    const Bytes claim = headerOnly(16384, 16384, PNG_COLOR_TYPE_RGBA, 8);
    // The bound is 65535 * 256 = 16776960, the number the message quotes.
    const FileResult refused = decodePng(claim.data(), claim.size(), image, 65535 * 256);
    EXPECT_EQ(refused.fault, FileFault::Damaged);
    EXPECT_EQ(refused.why,
              "the picture is 16384 x 16384 pixels, more than the 16776960 it can need");

    ScopedWorkFolder folder;
    writeFile("big.png", small);
    // One byte over the limit; the message expects 67108865, one more than 64 MiB.
    std::filesystem::resize_file("big.png", uintmax_t{PNG_FILE_BYTES_MAX} + 1);
    test::ScopedReadFault noRead(0);
    const FileResult result = readPngFile("big.png", image);
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_EQ(result.why, "it is 67108865 bytes, more than the 64 MiB such a file can need");
    // No read failure was counted, so the file was refused from its size alone.
    EXPECT_EQ(noRead.failures(), 0);
}

TEST(PngTest, ReadsFilesAndNamesTheirFaults) {
    ScopedWorkFolder folder;
    const Bytes good = encoded(patterned(20, 10, 6));
    writeFile("good.png", good);
    writeFile("cut.png", cut(good, good.size() / 2));
    // A directory named like a picture makes the read end in NotRegular.
    std::filesystem::create_directory("folder.png");

    PngImage image;
    const FileResult read = readPngFile("good.png", image);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.path, "good.png");
    EXPECT_TRUE(read.why.empty());
    EXPECT_EQ(image.pixels, patterned(20, 10, 6).indices);

    struct Case {
        const char* path;
        FileFault fault;
        // Only a damaged file comes with a reason; open failures give none.
        bool reason;
    };
    const Case cases[] = {
        {"cut.png", FileFault::Damaged, true},
        {"missing.png", FileFault::NotOpened, false},
        {"folder.png", FileFault::NotRegular, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileResult result = readPngFile(c.path, image);
        EXPECT_EQ(result.fault, c.fault);
        EXPECT_EQ(result.path, c.path);
        EXPECT_EQ(result.why.empty(), !c.reason) << result.why;
        EXPECT_TRUE(image.pixels.empty());
    }

    // A read error is never taken for the end of the file.
    test::ScopedReadFault failing(good.size() / 2);
    // The read fails halfway with EIO; it must be reported as a read failure, not as damaged data.
    const FileResult result = readPngFile("good.png", image);
    EXPECT_EQ(result.fault, FileFault::ReadFailed);
    EXPECT_EQ(result.error, EIO);
    EXPECT_EQ(result.path, "good.png");
    EXPECT_TRUE(image.pixels.empty());
}

// --- Screenshots ---

TEST(PngTest, ScreenshotTakesTheFirstFreeNameAndNeverOverwrites) {
    ScopedWorkFolder folder;
    const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
    // Numbers 0000 and 0002 are taken, so the shots must land on 0001 and 0003 and leave both
    // files as they were.
    writeFile("rovan-0000.png", keep);
    writeFile("rovan-0002.png", keep);

    std::vector<uint8_t> frame(VIDEO_MEMORY_BYTES);
    for (size_t i = 0; i < frame.size(); ++i) {
        // Index i % 251 varies across the frame, so any reordering of pixels would show.
        frame[i] = static_cast<uint8_t>(i % 251);
    }
    // The window's title shows the name taken.
    FileResult shot = writeScreenshot(frame.data(), SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX);
    ASSERT_TRUE(test::succeeded(shot));
    EXPECT_EQ(shot.path, "rovan-0001.png");
    shot = writeScreenshot(frame.data(), SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX);
    ASSERT_TRUE(test::succeeded(shot));
    EXPECT_EQ(shot.path, "rovan-0003.png");

    EXPECT_EQ(readFile("rovan-0000.png"), keep);
    EXPECT_EQ(readFile("rovan-0002.png"), keep);
    EXPECT_EQ(test::folderEntries(),
              (std::vector<std::string>{"rovan-0000.png", "rovan-0001.png", "rovan-0002.png",
                                        "rovan-0003.png"}));
    for (const char* name : {"rovan-0001.png", "rovan-0003.png"}) {
        SCOPED_TRACE(name);
        LibpngPicture png = readWithLibpng(readFile(name));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 320u);
        EXPECT_EQ(png.height, 200u);
        EXPECT_EQ(png.indices, frame);
        ASSERT_EQ(png.palette.size(), 256u);
        // Every screenshot carries the full 256-colour VGA palette, compared entry by entry.
        const VgaPalette& vga = vgaPalette();
        for (size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(png.palette[i][0], vga.rgb[i][0]);
            EXPECT_EQ(png.palette[i][1], vga.rgb[i][1]);
            EXPECT_EQ(png.palette[i][2], vga.rgb[i][2]);
        }
    }
}

TEST(PngTest, ScreenshotFailsWhenEveryNameIsTaken) {
    ScopedWorkFolder folder;
    // Every name from 0000 to 9999 is taken, as an empty file.
    for (int n = 0; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "rovan-%04d.png", n);
        std::FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::vector<uint8_t> frame(VIDEO_MEMORY_BYTES, 1);
    const FileResult shot = writeScreenshot(frame.data(), SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX);
    // The last name tried is 9999; the shot ends at the naming step with EEXIST, and the empty
    // file stays empty.
    EXPECT_EQ(shot.fault, FileFault::NotRenamed);
    EXPECT_EQ(shot.error, EEXIST);
    EXPECT_EQ(shot.path, "rovan-9999.png");
    EXPECT_EQ(test::folderEntries().size(), 10000u); // no temporary left, nothing replaced
    EXPECT_TRUE(readFile("rovan-9999.png").empty());
    EXPECT_TRUE(fileExists("rovan-0000.png"));
}

// The two screenshots in docs/ were taken on the demo before screenshots were compressed: each
// stores its 64000 indices as they are. Taken again, the same frames are a fraction of that.
TEST(PngTest, ScreenshotsOfTypicalFramesAreCompressed) {
    constexpr auto SCREEN_BYTES = static_cast<size_t>(VIDEO_MEMORY_BYTES);
    ScopedWorkFolder folder;
    // The stored screenshots sit two folders above the art folder, in docs.
    const std::string docs = std::string(ROVAN_ART_DIR) + "/../../docs/";
    int number = 0;
    for (const char* name : {"main-menu.png", "map-editor.png"}) {
        SCOPED_TRACE(name);
        PngImage frame;
        const std::string path = docs + name;
        ASSERT_TRUE(test::succeeded(readPngFile(path.c_str(), frame)));
        ASSERT_TRUE(frame.indexed);
        ASSERT_EQ(frame.pixels.size(), SCREEN_BYTES);
        const size_t before = readFile(path).size();
        ASSERT_GT(before, SCREEN_BYTES);

        ASSERT_TRUE(test::succeeded(
            writeScreenshot(frame.pixels.data(), SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX)));
        char shot[32];
        // The work folder starts empty, so the shots take numbers 0000 and 0001 in turn.
        std::snprintf(shot, sizeof shot, "rovan-%04d.png", number++);
        const Bytes after = readFile(shot);
        std::printf("%s: %zu bytes stored, %zu bytes compressed\n", name, before, after.size());
        // A quarter of 64000 is 16000 bytes.
        EXPECT_LT(after.size(), SCREEN_BYTES / 4);

        PngImage again;
        ASSERT_TRUE(test::succeeded(decodePng(after.data(), after.size(), again)));
        // Both the decoder and libpng must read back the same indices.
        EXPECT_EQ(again.pixels, frame.pixels);
        EXPECT_EQ(readWithLibpng(after).indices, frame.pixels);
    }
}

} // namespace
} // namespace rovan
