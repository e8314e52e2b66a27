#include "formats/png.h"

#include "base/vga_palette.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace rovan {
namespace {

// PNG itself allows sides up to 2^31 - 1 pixels; ROVAN's pictures are far smaller.
constexpr png_uint_32 MAX_SIDE_PX = PNG_SIDE_MAX_PX;
constexpr uint64_t MAX_PIXEL_BYTES = uint64_t{1} << 30;
// Deflate gives at most 1032 bytes for each byte it is given (a 258-byte copy coded in two
// bits), so image data can never hold more than this many times its own size.
constexpr uint64_t DEFLATE_MOST_BYTES_PER_BYTE = 1032;
// Rows are appended as they decode, so that memory follows the image data there is; this much
// is reserved at the start.
constexpr size_t FIRST_RESERVE_BYTES = size_t{1} << 20;
constexpr int MAX_PALETTE_ENTRIES = 256;
constexpr int SCREENSHOT_NAMES = 10000;
constexpr const char* SCREENSHOT_TEMP_NAME = "rovan-screenshot.png";

// What libpng's callbacks share with the code around them. Plain data only: libpng leaves its
// functions on an error by longjmp, which runs no destructors.
struct PngIo {
    const uint8_t* data = nullptr; // reading: the PNG
    size_t size = 0;
    size_t offset = 0;
    std::vector<uint8_t>* out = nullptr; // writing: where the bytes go
    uint64_t maxPixels = UINT64_MAX;     // reading: the most pixels the caller takes
    char message[160] = {};
};

// libpng's and our own refusals alike end here: the reason is kept and libpng's setjmp point
// takes over.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings concern what is dropped or repaired (a damaged ancillary chunk); the picture stands.
void onPngWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep to, size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (length > io->size - io->offset) {
        png_error(png, "the PNG ends early");
    }
    if (length > 0) {
        std::memcpy(to, io->data + io->offset, length);
        io->offset += length;
    }
}

void writeToMemory(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    bool stored = true;
    // No exception may pass through libpng's C frames.
    try {
        io->out->insert(io->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) {
        png_error(png, "no memory for the PNG");
    }
}

void flushNothing(png_structp) {}

FileResult noMemory(FileStep step, const char* why = "") {
    FileResult result{FileFault::NoMemory, ENOMEM, "", step};
    result.why = why;
    return result;
}

// Why the picture cannot be an indexed PNG, or "" when it can.
std::string pictureFault(const uint8_t* indices, int width, int height,
                         const uint8_t (*paletteRgb)[3], int paletteSize) {
    if (indices == nullptr || paletteRgb == nullptr) {
        return "no pixels or no palette to write";
    }
    if (width < 1 || height < 1) {
        return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, and a PNG holds at least one";
    }
    if (static_cast<png_uint_32>(width) > MAX_SIDE_PX ||
        static_cast<png_uint_32>(height) > MAX_SIDE_PX) {
        return "the picture is wider or higher than 65535 pixels";
    }
    if (paletteSize < 1 || paletteSize > MAX_PALETTE_ENTRIES) {
        return "a palette of " + std::to_string(paletteSize) + " colours, not 1 to 256";
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!std::all_of(indices, indices + count,
                     [paletteSize](uint8_t index) { return index < paletteSize; })) {
        return "a pixel's index is outside the palette";
    }
    return "";
}

// The libpng calls of an encoding, in a function of their own that holds no object with a
// destructor, as longjmp needs. False after a libpng error.
bool writeRows(png_structp png, png_infop info, PngIo& io, const uint8_t* indices, int width,
               int height, const uint8_t (*paletteRgb)[3], int paletteSize) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, &io, writeToMemory, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[MAX_PALETTE_ENTRIES] = {};
    for (int i = 0; i < paletteSize; ++i) {
        colours[i] = {paletteRgb[i][0], paletteRgb[i][1], paletteRgb[i][2]};
    }
    png_set_PLTE(png, info, colours, paletteSize);
    png_write_info(png, info);
    const auto rowBytes = static_cast<size_t>(width);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, indices + static_cast<size_t>(y) * rowBytes);
    }
    png_write_end(png, info);
    return true;
}

// Sets up libpng's transformations and reads the picture into `out`, refusing through
// png_error. Called under decodeProtected's setjmp, so it may hold no object with a destructor.
void readPicture(png_structp png, png_infop info, const PngIo& io, PngImage& out) {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (width > MAX_SIDE_PX || height > MAX_SIDE_PX) {
        png_error(png, "the picture is wider or higher than 65535 pixels");
    }
    const bool indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    const size_t pixelBytes = indexed ? 1 : 4;
    const uint64_t pixelCount = uint64_t{width} * height;
    if (pixelCount > io.maxPixels) {
        char reason[sizeof io.message] = {};
        std::snprintf(reason, sizeof reason,
                      "the picture is %u x %u pixels, more than the %llu it can need", width,
                      height, static_cast<unsigned long long>(io.maxPixels));
        png_error(png, reason);
    }
    if (pixelCount * pixelBytes > MAX_PIXEL_BYTES) {
        png_error(png, "the picture needs more than 1 GiB of memory");
    }
    // Every pixel is in the image data once, interlaced or not.
    const uint64_t dataBits = pixelCount * png_get_channels(png, info) * unsigned(bitDepth);
    if (dataBits / 8 > DEFLATE_MOST_BYTES_PER_BYTE * io.size) {
        png_error(png, "the PNG is too short to hold its picture");
    }

    if (indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) == 0 || count < 1 ||
            count > MAX_PALETTE_ENTRIES) {
            png_error(png, "an indexed PNG without a palette");
        }
        out.palette.resize(static_cast<size_t>(count));
        for (size_t i = 0; i < out.palette.size(); ++i) {
            out.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
        }
        // 1, 2 and 4-bit indices, one to a byte.
        png_set_packing(png);
    } else {
        // Grey of fewer than 8 bits to 8 bits, a tRNS colour to an alpha channel.
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        // Only pictures without alpha get the opaque channel.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    if (png_get_rowbytes(png, info) != rowBytes) {
        png_error(png, "libpng gives rows of an unexpected size");
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.indexed = indexed;

    const size_t total = rowBytes * height;
    if (passes == 1) {
        out.pixels.reserve(std::min(total, FIRST_RESERVE_BYTES));
        for (png_uint_32 y = 0; y < height; ++y) {
            out.pixels.resize(out.pixels.size() + rowBytes);
            png_read_row(png, out.pixels.data() + y * rowBytes, nullptr);
        }
    } else {
        // Each pass adds its pixels to rows read before.
        out.pixels.resize(total);
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, out.pixels.data() + y * rowBytes, nullptr);
            }
        }
    }
    if (indexed) {
        const size_t count = out.palette.size();
        if (std::any_of(out.pixels.begin(), out.pixels.end(),
                        [count](uint8_t index) { return index >= count; })) {
            png_error(png, "a pixel's index is outside the palette");
        }
    }
}

// False after libpng or readPicture refused the PNG.
bool decodeProtected(png_structp png, png_infop info, PngIo& io, PngImage& out) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, &io, readFromMemory);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer's changes would otherwise end at the first chunk's CRC.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    readPicture(png, info, io, out);
    // The chunks after the image data, up to IEND, with their CRCs and the zlib checksum.
    png_read_end(png, nullptr);
    return true;
}

// Writes `data` as a new file with a unique name beginning with `name`, checked and synced;
// `file.path` then names it. On a fault nothing is left.
FileResult writeTemporary(const char* name, const std::vector<uint8_t>& data, OutputFile& file) {
    FileResult result = createTemporaryFile(name, newFileMode(), file);
    if (result.ok()) {
        result = writeOutputFile(file, data.data(), data.size());
    }
    if (result.ok()) {
        result = finishOutputFile(file);
    }
    if (!result.ok()) {
        discardOutputFile(file);
    }
    return result;
}

} // namespace

FileResult encodeIndexedPng(const uint8_t* indices, int width, int height,
                            const uint8_t (*paletteRgb)[3], int paletteSize,
                            std::vector<uint8_t>& out) {
    out.clear();
    const std::string refusal = pictureFault(indices, width, height, paletteRgb, paletteSize);
    if (!refusal.empty()) {
        return damagedInput(refusal, FileStep::Produce);
    }
    PngIo io;
    io.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, onPngError, onPngWarning);
    if (png == nullptr) {
        return noMemory(FileStep::Produce);
    }
    png_infop info = png_create_info_struct(png);
    const bool written = info != nullptr &&
                         writeRows(png, info, io, indices, width, height, paletteRgb, paletteSize);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        out.clear();
        // The arguments were checked, so only memory can have failed.
        return noMemory(FileStep::Produce);
    }
    return {};
}

FileResult writeIndexedPng(const char* path, const uint8_t* indices, int width, int height,
                           const uint8_t (*paletteRgb)[3], int paletteSize) {
    std::vector<uint8_t> bytes;
    const FileResult encoded =
        encodeIndexedPng(indices, width, height, paletteRgb, paletteSize, bytes);
    if (!encoded.ok()) {
        return {encoded.fault, encoded.error, path != nullptr ? path : ""};
    }
    return replaceFileContent(path, bytes.data(), bytes.size());
}

FileResult writeScreenshot(const uint8_t* frame, int width, int height) {
    std::vector<uint8_t> bytes;
    FileResult result =
        encodeIndexedPng(frame, width, height, vgaPalette().rgb, VGA_PALETTE_ENTRIES, bytes);
    OutputFile file;
    if (result.ok()) {
        result = writeTemporary(SCREENSHOT_TEMP_NAME, bytes, file);
    }
    if (!result.ok()) {
        return result;
    }
    for (int number = 0; number < SCREENSHOT_NAMES; ++number) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, "rovan-%04d.png", number);
        result = renameNoReplace(file.path.c_str(), candidate);
        if (result.ok()) {
            file = OutputFile{};
            break;
        }
        if (result.error != EEXIST) {
            break;
        }
    }
    // Not renamed: the temporary file goes.
    discardOutputFile(file);
    return result;
}

FileResult decodePng(const uint8_t* data, size_t size, PngImage& out, uint64_t maxPixels) {
    out = PngImage{};
    PngIo io;
    io.data = data;
    io.size = data != nullptr ? size : 0;
    io.maxPixels = maxPixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return noMemory(FileStep::Decode, "no memory for libpng");
    }
    FileResult result;
    try {
        if (!decodeProtected(png, info, io, out)) {
            result = damagedInput(io.message);
        }
    } catch (const std::bad_alloc&) {
        result = noMemory(FileStep::Decode, "no memory for the picture");
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!result.ok()) {
        out = PngImage{};
    }
    return result;
}

FileResult readPngFile(const char* path, PngImage& out, uint64_t maxPixels) {
    out = PngImage{};
    std::vector<uint8_t> bytes;
    FileResult result;
    try {
        result = readLimitedFile(path, PNG_FILE_BYTES_MAX, bytes);
    } catch (const std::bad_alloc&) {
        return {FileFault::NoMemory, ENOMEM, path != nullptr ? path : ""};
    }
    if (!result.ok()) {
        return result;
    }
    FileResult decoded = decodePng(bytes.data(), bytes.size(), out, maxPixels);
    decoded.path = result.path;
    return decoded;
}

} // namespace rovan
