// Writes the seed corpus of the picture decoder's fuzz target into the folder given on the
// command line: sound pictures that reach every part of the decoder, and damaged ones.
#include "lzw/lzw_encoder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Row width in values. The picture gradients use it, and the seed sizes are whole or partial rows
// of it.
constexpr size_t ROW_PX = 189;

// Returns false when the file cannot be opened, when fewer bytes are written than given, or when
// closing fails; "wb" overwrites an existing seed.
bool writeSeed(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a close failure also counts.
    return std::fclose(file) == 0 && written;
}

// Gradients with a little noise, below 2^rootBits.
std::vector<uint8_t> pictureValues(size_t count, int rootBits) {
    std::vector<uint8_t> values(count);
    // A fixed start state makes every run write the same corpus; bits 16 and 17 of each linear
    // congruential step add 0 to 3.
    uint32_t noise = 77;
    for (size_t i = 0; i < count; ++i) {
        noise = noise * 1103515245u + 12345u;
        const size_t x = i % ROW_PX;
        const size_t y = i / ROW_PX;
        // x / 3 makes the gradient rise every third column; the mask keeps each value below
        // 2^rootBits, as encodeLzwStream requires.
        values[i] =
            static_cast<uint8_t>((x / 3 + y + ((noise >> 16) & 3u)) & ((1u << rootBits) - 1u));
    }
    return values;
}

std::vector<uint8_t> encoded(size_t count, int rootBits, rovan::LzwEncoderOptions options = {}) {
    const std::vector<uint8_t> values = pictureValues(count, rootBits);
    return rovan::encodeLzwStream(values.data(), values.size(), rootBits, options);
}

// Root codes only, then the given codes, then the end code.
std::vector<uint8_t> rootsThen(int rootBits, size_t roots, const std::vector<uint32_t>& tail) {
    // The writer already holds the opening clear code.
    rovan::LzwCodeWriter writer = rovan::startLzwCodes(rootBits);
    for (size_t i = 0; i < roots; ++i) {
        // Roots cycle through multiples of 5 modulo 2^rootBits; every one after the first grows
        // the decoder's table by an entry.
        rovan::writeLzwTableCode(writer, static_cast<uint32_t>(i * 5) % (1u << rootBits));
    }
    for (uint32_t code : tail) {
        // A clear code in the tail goes through writeLzwClear, so the writer's widths restart as
        // the decoder's do.
        if (code == rovan::lzwClearCode(writer)) {
            rovan::writeLzwClear(writer);
        } else {
            rovan::writeLzwTableCode(writer, code);
        }
    }
    rovan::writeLzwTableCode(writer, rovan::lzwEndCode(writer));
    // Uses the default 255-byte sub-blocks.
    return rovan::finishLzwStream(writer.bits, static_cast<uint8_t>(rootBits));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Eight rows encoded and then cut to half their bytes: the stream stops partway and loses its
    // end code and 0 terminator.
    std::vector<uint8_t> truncated = encoded(ROW_PX * 8, 8);
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> terminatorFirst = rootsThen(8, 200, {});
    // An extra 0 goes in four bytes before the end, among the data of the last sub-block, so the
    // bytes after it no longer line up with that block's length.
    terminatorFirst.insert(terminatorFirst.end() - 4, {0});

    bool ok = true;
    // writeSeed comes before && ok, so every seed is attempted even after one fails.
    ok = writeSeed(folder, "picture_8bit_189x10", encoded(ROW_PX * 10, 8)) && ok;
    // 40-byte sub-blocks make the stream span several blocks.
    ok = writeSeed(folder, "short_last_row", encoded(ROW_PX * 2 + 70, 8, {.blockBytes = 40})) && ok;
    ok = writeSeed(folder, "picture_2bit", encoded(ROW_PX * 20, 2)) && ok;
    // 4091 root codes after the clear fill the table up to code 4095.
    ok = writeSeed(folder, "table_full_2bit", rootsThen(2, 4095, {4095, 6, 2})) && ok;
    // With 9-bit roots the clear code is 512, so the tail clears and then sends two roots below
    // 512.
    ok = writeSeed(folder, "roots_9bit", rootsThen(9, 300, {512, 0x1AB, 0x0CD})) && ok;
    // With 4-bit roots the clear code is 16: two clears in a row, a root, another clear, then the
    // end code.
    ok = writeSeed(folder, "clear_after_clear_then_end", rootsThen(4, 40, {16, 16, 3, 16})) && ok;
    // The tail starts with the clear code 256, so 259 and 258 meet a table that has just restarted
    // at next free code 258.
    ok = writeSeed(folder, "chain_into_itself", rootsThen(8, 20, {256, 1, 259, 258, 259})) && ok;
    // With 3-bit roots the decoder's next free code is 39 after 30 roots, while the width has
    // grown to 6 bits, which is enough to carry 60.
    ok = writeSeed(folder, "code_beyond_next_free", rootsThen(3, 30, {60})) && ok;
    ok = writeSeed(folder, "truncated", truncated) && ok;
    ok = writeSeed(folder, "terminator_before_end", terminatorFirst) && ok;
    // Built by hand: a code-size byte of 10, one sub-block of 2 bytes and the terminator.
    ok = writeSeed(folder, "code_size_10", {10, 2, 0x00, 0x04, 0}) && ok;
    // Exits with 1 when any seed could not be written.
    return ok ? 0 : 1;
}
