/*
 * Reads a picture from a PNG file and accepts it only if it is 8-bit indexed and every palette
 * entry its pixels use matches the default VGA palette. readIndexedPng checks the file's PNG
 * signature, rewinds it and passes a PngReadJob to decodePng. decodePng reads the header, decodes
 * only 8-bit palette pictures and compares their used palette entries. libpng errors go through
 * onPngError, which stores the message in the job and longjmps back to decodePng's setjmp. The
 * caller judges the colour type and bit depth only after the file is closed, since decodePng also
 * returns 1 for other kinds of picture.
 */
#include "datc/art_source.h"

#include "base/vga_palette.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <utility>

namespace rovan {
namespace {

// Far beyond any picture the program shows; keeps a damaged header from asking for gigabytes.
constexpr uint32_t MAX_SIDE_PX = 4096;

// Everything the decoding touches lives here, in the caller's frame, so that nothing in the
// function that calls setjmp changes between setjmp and a longjmp out of libpng.
struct PngReadJob {
    FILE* file = nullptr;
    std::string message;
    png_uint_32 width_px = 0;
    png_uint_32 height_px = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_colorp palette = nullptr;
    int paletteEntries = 0;
    // One byte per pixel, row after row; this is moved into the caller's ArtPicture on success.
    std::vector<uint8_t> pixels;
    // Each entry points into `pixels`, so `pixels` must not be resized once these are set.
    std::vector<png_bytep> rows;
};

// libpng expects an error handler not to return, so this jumps back to the setjmp in decodePng,
// which then returns 0 with the message kept.
void onPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngReadJob*>(png_get_error_ptr(png));
    job->message = message;
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the read.
void onPngWarning(png_structp, png_const_charp) {}

// Returns 1 when the header was read and, for an 8-bit indexed picture, the pixels too; the
// caller checks the kind of picture. Returns 0 with job->message set when libpng failed.
int decodePng(PngReadJob* job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, onPngError, onPngWarning);
    if (png == nullptr) {
        job->message = "libpng could not start";
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job->message = "libpng could not start";
        return 0;
    }
    // A nonzero return means onPngError jumped here; both structs are freed and job->message
    // already holds libpng's text.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    // A header wider or taller than MAX_SIDE_PX makes png_read_info fail through onPngError, so no
    // huge buffer is allocated.
    png_set_user_limits(png, MAX_SIDE_PX, MAX_SIDE_PX);
    png_init_io(png, job->file);
    png_read_info(png, info);
    job->width_px = png_get_image_width(png, info);
    job->height_px = png_get_image_height(png, info);
    job->bitDepth = png_get_bit_depth(png, info);
    job->colourType = png_get_color_type(png, info);
    // Other colour types and depths skip decoding but still return 1 with their header fields, so
    // the caller can name them in its message.
    if (job->colourType == PNG_COLOR_TYPE_PALETTE && job->bitDepth == 8) {
        png_get_PLTE(png, info, &job->palette, &job->paletteEntries);
        // Lets png_read_image fill whole rows from an interlaced file as well as a plain one.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // The size_t cast keeps width times height from wrapping; at the 4096 limit it is
        // 16,777,216 bytes.
        job->pixels.assign(static_cast<size_t>(job->width_px) * job->height_px, 0);
        job->rows.resize(job->height_px);
        for (png_uint_32 y = 0; y < job->height_px; ++y) {
            job->rows[y] = job->pixels.data() + static_cast<size_t>(y) * job->width_px;
        }
        png_read_image(png, job->rows.data());
        png_read_end(png, nullptr);
        // The palette belongs to the info struct; check it before that goes.
        const VgaPalette& vga = vgaPalette();
        // Indexed by a uint8_t, so every pixel value lands inside the 256 entries.
        bool used[256] = {};
        for (uint8_t index : job->pixels) {
            used[index] = true;
        }
        // The loop stops at the first problem, so only the lowest offending index is reported; if
        // a picture uses indices 3 and 20 and its palette has 10 entries, the message names 20.
        for (int index = 0; index < 256 && job->message.empty(); ++index) {
            if (!used[index]) {
                continue;
            }
            if (index >= job->paletteEntries) {
                job->message = "the picture uses index " + std::to_string(index) +
                               ", which its palette of " + std::to_string(job->paletteEntries) +
                               " entries lacks";
            } else if (job->palette[index].red != vga.rgb[index][0] ||
                       job->palette[index].green != vga.rgb[index][1] ||
                       job->palette[index].blue != vga.rgb[index][2]) {
                const png_color& c = job->palette[index];
                job->message = "palette entry " + std::to_string(index) + " is (" +
                               std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
                               std::to_string(c.blue) + "), the VGA default palette has (" +
                               std::to_string(vga.rgb[index][0]) + ", " +
                               std::to_string(vga.rgb[index][1]) + ", " +
                               std::to_string(vga.rgb[index][2]) + ")";
            }
        }
        // The pointer refers to memory in `info`, which is freed next.
        job->palette = nullptr;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // A palette mismatch fails the read even though libpng itself succeeded.
    return job->message.empty() ? 1 : 0;
}

} // namespace

int readIndexedPng(const char* path, ArtPicture& out, std::string& error) {
    // A failed read leaves `out` empty rather than holding a previous picture.
    out = ArtPicture{};
    PngReadJob job;
    job.file = std::fopen(path, "rb");
    if (job.file == nullptr) {
        error = std::string(path) + ": cannot be opened";
        return 0;
    }
    png_byte signature[8] = {};
    // A file shorter than 8 bytes counts as not a PNG.
    const bool isPng = std::fread(signature, 1, sizeof signature, job.file) == sizeof signature &&
                       png_sig_cmp(signature, 0, sizeof signature) == 0;
    // libpng is not told that the signature was already read, so it must see the file from its
    // first byte.
    std::rewind(job.file);
    const int decoded = isPng ? decodePng(&job) : 0;
    // Closed before any of the returns below, so each path after a successful open closes the
    // file.
    std::fclose(job.file);
    if (!isPng) {
        error = std::string(path) + ": not a PNG file";
        return 0;
    }
    if (decoded == 0) {
        error = std::string(path) + ": " + job.message;
        return 0;
    }
    if (job.colourType != PNG_COLOR_TYPE_PALETTE || job.bitDepth != 8) {
        error = std::string(path) + ": colour type " + std::to_string(job.colourType) + " with " +
                std::to_string(job.bitDepth) +
                "-bit samples; save it as an 8-bit indexed (palette) PNG in the VGA palette";
        return 0;
    }
    out.width_px = job.width_px;
    out.height_px = job.height_px;
    out.pixels = std::move(job.pixels);
    return 1;
}

} // namespace rovan
