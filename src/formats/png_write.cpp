#include "formats/png_write.h"

#include "base/file_io.h"
#include "base/vga_palette.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace rovan {
namespace {

constexpr int PNG_PALETTE_ENTRIES = 256;
// Keeps every size in the file's 32-bit length fields far from overflow.
constexpr int MAX_SIDE_PX = 16384;
// A stored deflate block holds at most 65535 bytes (its length field has 16 bits).
constexpr size_t STORED_BLOCK_MAX = 65535;
constexpr int SCREENSHOT_NAMES = 10000;
constexpr const char* SCREENSHOT_TEMP_NAME = "rovan-screenshot.png";

uint32_t crcTableEntry(uint32_t n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
        c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c;
}

// CRC-32 as PNG chunks carry it (ISO 3309, reflected, initial and final value all ones).
uint32_t crc32(const uint8_t* data, size_t length) {
    static const auto table = [] {
        struct Table {
            uint32_t entries[256] = {};
        } t;
        for (uint32_t n = 0; n < 256; ++n) {
            t.entries[n] = crcTableEntry(n);
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        c = table.entries[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const uint8_t* data, size_t length) {
    constexpr uint32_t MOD_ADLER = 65521;
    uint32_t a = 1;
    uint32_t b = 0;
    for (size_t i = 0; i < length; ++i) {
        a = (a + data[i]) % MOD_ADLER;
        b = (b + a) % MOD_ADLER;
    }
    return b << 16 | a;
}

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// A chunk: length, type, data, and the CRC over type and data.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    putBigEndian32(out, static_cast<uint32_t>(data.size()));
    size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian32(out, crc32(out.data() + typeStart, out.size() - typeStart));
}

// A zlib stream (RFC 1950) holding raw in stored deflate blocks (RFC 1951, block type 0).
std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z;
    z.reserve(raw.size() + raw.size() / STORED_BLOCK_MAX * 5 + 16);
    z.push_back(0x78); // deflate, 32 KiB window
    z.push_back(0x01); // fastest; (0x78 << 8 | 0x01) is a multiple of 31 as the header needs
    size_t offset = 0;
    do {
        size_t blockLength = raw.size() - offset;
        if (blockLength > STORED_BLOCK_MAX) {
            blockLength = STORED_BLOCK_MAX;
        }
        bool last = offset + blockLength == raw.size();
        z.push_back(last ? 1 : 0); // BFINAL, BTYPE 00; the rest of the byte is padding
        auto len = static_cast<uint16_t>(blockLength);
        auto nlen = static_cast<uint16_t>(~len);
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(nlen));
        z.push_back(static_cast<uint8_t>(nlen >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                 raw.begin() + static_cast<std::ptrdiff_t>(offset + blockLength));
        offset += blockLength;
    } while (offset < raw.size());
    putBigEndian32(z, adler32(raw.data(), raw.size()));
    return z;
}

std::vector<uint8_t> encodePng(const uint8_t* indices, int width, int height,
                               const uint8_t (*paletteRgb)[3], int paletteSize) {
    static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> file(SIGNATURE, SIGNATURE + 8);

    std::vector<uint8_t> header;
    putBigEndian32(header, static_cast<uint32_t>(width));
    putBigEndian32(header, static_cast<uint32_t>(height));
    header.push_back(8); // bits per index
    header.push_back(3); // colour type: palette indices
    header.push_back(0); // compression: deflate
    header.push_back(0); // filter method 0
    header.push_back(0); // no interlace
    putChunk(file, "IHDR", header);

    std::vector<uint8_t> palette(static_cast<size_t>(PNG_PALETTE_ENTRIES) * 3, 0);
    for (int i = 0; i < paletteSize; ++i) {
        for (int c = 0; c < 3; ++c) {
            palette[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)] = paletteRgb[i][c];
        }
    }
    putChunk(file, "PLTE", palette);

    auto rowBytes = static_cast<size_t>(width);
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter type None
        const uint8_t* row = indices + static_cast<size_t>(y) * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    putChunk(file, "IDAT", zlibStored(raw));
    putChunk(file, "IEND", {});
    return file;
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

bool validImage(const uint8_t* indices, int width, int height, const uint8_t (*paletteRgb)[3],
                int paletteSize) {
    return indices != nullptr && paletteRgb != nullptr && width >= 1 && width <= MAX_SIDE_PX &&
           height >= 1 && height <= MAX_SIDE_PX && paletteSize >= 1 &&
           paletteSize <= PNG_PALETTE_ENTRIES;
}

// Gives tempPath the name finalPath unless a file of that name exists. 1 when done, 0 when the
// name is taken, -1 on any other failure.
int linkNoReplace(const char* tempPath, const char* finalPath) {
    if (::link(tempPath, finalPath) == 0) {
        return 1;
    }
    if (errno == EEXIST) {
        return 0;
    }
#ifdef RENAME_NOREPLACE
    // File systems without hard links can still rename without replacing.
    if (::renameat2(AT_FDCWD, tempPath, AT_FDCWD, finalPath, RENAME_NOREPLACE) == 0) {
        return 1;
    }
    if (errno == EEXIST) {
        return 0;
    }
#endif
    return -1;
}

} // namespace

int writeIndexedPng(const char* path, const uint8_t* indices, int width, int height,
                    const uint8_t (*paletteRgb)[3], int paletteSize) {
    if (path == nullptr || *path == 0 ||
        !validImage(indices, width, height, paletteRgb, paletteSize)) {
        return 0;
    }
    const std::vector<uint8_t> bytes = encodePng(indices, width, height, paletteRgb, paletteSize);
    return replaceFileContent(path, bytes.data(), bytes.size()).ok() ? 1 : 0;
}

int writeScreenshot(const uint8_t* frame, int width, int height) {
    if (frame == nullptr ||
        !validImage(frame, width, height, vgaPalette().rgb, VGA_PALETTE_ENTRIES)) {
        return 0;
    }
    OutputFile file;
    if (!writeTemporary(SCREENSHOT_TEMP_NAME,
                        encodePng(frame, width, height, vgaPalette().rgb, VGA_PALETTE_ENTRIES),
                        file)
             .ok()) {
        return 0;
    }
    int result = 0;
    for (int number = 0; number < SCREENSHOT_NAMES; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "rovan-%04d.png", number);
        int linked = linkNoReplace(file.path.c_str(), name);
        if (linked != 0) {
            result = linked > 0 ? 1 : 0;
            break;
        }
    }
    // After a hard link the temporary name is a second name of the screenshot; after a rename
    // it is gone already.
    ::unlink(file.path.c_str());
    return result;
}

} // namespace rovan
