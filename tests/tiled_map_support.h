// What the tests of Tiled's map formats share: files as bytes, a loader of tileset files from
// memory, layer data as Tiled writes it, and pictures for Tiled to count tiles from.
#pragma once

#include "formats/tmx.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rovan::test {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, std::string>;

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A loader that gives the files of `files` and records every name it is asked for; a name
// `files` lacks is a file that is not there.
inline TmxFileLoader loaderOf(const Files& files, std::vector<std::string>* asked = nullptr) {
    return [files, asked](const std::string& source, Bytes& bytes) {
        if (asked != nullptr) {
            asked->push_back(source);
        }
        const auto found = files.find(source);
        if (found == files.end()) {
            return FileResult{FileFault::NotOpened, ENOENT, source};
        }
        bytes = bytesOf(found->second);
        return FileResult{};
    };
}

// Whether a parse read the map, its reason set in `why`. A refusal is always Damaged, at the
// step Decode, with a reason and no file (bytes from memory).
inline bool readOrRefused(const FileResult& result, std::string& why) {
    why = result.why;
    if (!result.ok()) {
        EXPECT_EQ(result.fault, FileFault::Damaged);
        EXPECT_EQ(result.step, FileStep::Decode);
        EXPECT_EQ(result.path, "");
        EXPECT_NE(why, "");
    }
    return result.ok();
}

inline Bytes littleEndianBytes(const std::vector<uint32_t>& gids) {
    Bytes bytes;
    for (const uint32_t gid : gids) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(gid >> shift));
        }
    }
    return bytes;
}

inline std::string base64(const Bytes& bytes) {
    static const char* const ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t left = bytes.size() - at;
        const uint32_t group = uint32_t{bytes[at]} << 16 |
                               (left > 1 ? uint32_t{bytes[at + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{bytes[at + 2]} : 0);
        for (size_t i = 0; i < 4; ++i) {
            text += i <= left ? ALPHABET[(group >> (18 - 6 * i)) & 63] : '=';
        }
    }
    return text;
}

// A grey PNG of width x height pixels, for Tiled to count the tiles of a tileset.
inline void writePng(const std::string& path, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    const Bytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0x80);
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0)
        << path;
}

} // namespace rovan::test
