// png_seeds: writes the seed corpus of fuzz_png, small PNGs of every colour type made with
// libpng's writer, each behind the read selector of read_faults.h.
//   png_seeds fuzz/corpus/fuzz_png
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The read modes of read_faults.h, in its order.
enum Mode : uint8_t { PLAIN, FAILING, INTERRUPTED, SHORT, GROWING, SHRINKING, NOT_REGULAR };

struct Seed {
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    bool transparency; // tRNS: alpha for two palette entries, or a key colour
    int paletteSize;   // palette pictures; one more than the largest index used
    int largestIndex;  // palette pictures: above paletteSize - 1 for an index outside it
};

const Seed SEEDS[] = {
    {"palette_1bit", PNG_COLOR_TYPE_PALETTE, 1, false, false, 2, 1},
    {"palette_2bit_trns", PNG_COLOR_TYPE_PALETTE, 2, false, true, 3, 2},
    {"palette_4bit_interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false, 16, 15},
    {"palette_8bit_256", PNG_COLOR_TYPE_PALETTE, 8, false, false, 256, 255},
    {"palette_index_outside", PNG_COLOR_TYPE_PALETTE, 4, false, false, 3, 9},
    {"grey_1bit", PNG_COLOR_TYPE_GRAY, 1, false, false, 0, 0},
    {"grey_4bit_interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false, 0, 0},
    {"grey_16bit_trns", PNG_COLOR_TYPE_GRAY, 16, false, true, 0, 0},
    {"grey_alpha_8bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 0, 0},
    {"rgb_8bit_trns", PNG_COLOR_TYPE_RGB, 8, false, true, 0, 0},
    {"rgb_16bit_interlaced", PNG_COLOR_TYPE_RGB, 16, true, false, 0, 0},
    {"rgba_8bit", PNG_COLOR_TYPE_RGBA, 8, false, false, 0, 0},
    {"rgba_16bit", PNG_COLOR_TYPE_RGBA, 16, false, false, 0, 0},
};

constexpr uint32_t WIDTH = 11;
constexpr uint32_t HEIGHT = 6;

void append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}
void ignoreWarning(png_structp, png_const_charp) {}

int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGBA:
        return 4;
    default:
        return 1;
    }
}

// A row of samples (bit depths below 8 packed, the first in the highest bits; 16 big-endian).
Bytes row(const Seed& seed, uint32_t y) {
    const int channels = channelsOf(seed.colourType);
    const uint32_t levels = seed.colourType == PNG_COLOR_TYPE_PALETTE
                                ? static_cast<uint32_t>(seed.largestIndex) + 1
                                : (seed.bitDepth >= 8 ? 65536u : 1u << seed.bitDepth);
    const size_t samples = WIDTH * static_cast<size_t>(channels);
    Bytes out((samples * static_cast<size_t>(seed.bitDepth) + 7) / 8, 0);
    for (size_t i = 0; i < samples; ++i) {
        uint32_t value = static_cast<uint32_t>((i * 7 + size_t{y} * 13) * 2654435761u % levels);
        if (seed.bitDepth == 8) {
            value &= 0xFF;
        }
        if (seed.bitDepth == 16) {
            out[2 * i] = static_cast<uint8_t>(value >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(value);
        } else if (seed.bitDepth == 8) {
            out[i] = static_cast<uint8_t>(value);
        } else {
            const auto bits = static_cast<size_t>(seed.bitDepth);
            const size_t shift = 8 - bits - (i * bits) % 8;
            out[i * bits / 8] |= static_cast<uint8_t>(value << shift);
        }
    }
    return out;
}

// The PNG of a seed, or nothing when libpng refused it.
Bytes encode(const Seed& seed) {
    Bytes out;
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        rows.push_back(row(seed, y));
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The seed with an index outside its palette is written on purpose.
    png_set_benign_errors(png, 1);
    png_set_write_fn(png, &out, append, flushNothing);
    png_set_IHDR(png, info, WIDTH, HEIGHT, seed.bitDepth, seed.colourType,
                 seed.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                      static_cast<png_byte>(i * 7)};
    }
    png_byte alpha[2] = {0, 128};
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>((1u << seed.bitDepth) - 1);
    key.red = 12;
    key.green = 34;
    key.blue = 56;
    if (seed.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, seed.paletteSize);
        if (seed.transparency) {
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    } else if (seed.transparency) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (const Bytes& r : rows) {
            png_write_row(png, r.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool writeSeed(const std::string& folder, const std::string& name, Mode mode, uint32_t position,
               const Bytes& content) {
    Bytes bytes = {mode, static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8),
                   static_cast<uint8_t>(position >> 16)};
    bytes.insert(bytes.end(), content.begin(), content.end());
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "png_seeds: %s cannot be created\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    Bytes first;
    for (const Seed& seed : SEEDS) {
        const Bytes png = encode(seed);
        if (png.empty()) {
            std::fprintf(stderr, "png_seeds: libpng refused %s\n", seed.name);
            return 1;
        }
        if (first.empty()) {
            first = png;
        }
        ok = writeSeed(folder, seed.name, PLAIN, 0, png) && ok;
    }
    // Damaged: a flipped bit in the first chunk after IHDR, which its CRC catches, and a file
    // cut short before IEND.
    Bytes flipped = first;
    flipped[8 + 25 + 8] ^= 0x04;
    ok = writeSeed(folder, "bad_crc", PLAIN, 0, flipped) && ok;
    ok = writeSeed(folder, "cut_short", PLAIN, 0, Bytes(first.begin(), first.end() - 7)) && ok;
    // Each read fault inside the image data of the first seed; a FIFO (even position) and a
    // folder (odd) in the file's place.
    const auto middle = static_cast<uint32_t>(first.size() - 20);
    const struct {
        const char* name;
        Mode mode;
        uint32_t position;
    } faults[] = {
        {"read_fails_palette_1bit", FAILING, middle},
        {"read_interrupted_palette_1bit", INTERRUPTED, middle},
        {"short_reads_palette_1bit", SHORT, middle},
        {"growing_palette_1bit", GROWING, middle},
        {"cut_while_read_palette_1bit", SHRINKING, middle},
        {"fifo_palette_1bit", NOT_REGULAR, middle & ~1u},
        {"folder_palette_1bit", NOT_REGULAR, middle | 1u},
    };
    for (const auto& fault : faults) {
        ok = writeSeed(folder, fault.name, fault.mode, fault.position, first) && ok;
    }
    return ok ? 0 : 1;
}
