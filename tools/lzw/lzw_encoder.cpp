/*
 * Builds GIF-style LZW data in three layers. writeLzwCode packs codes of any width into bytes,
 * least significant bit first. LzwCodeWriter keeps the code width and next free entry a decoder
 * would have, so each code goes out at the width the decoder reads it with. finishLzwStream pads
 * the last byte and cuts the bytes into length-prefixed sub-blocks. encodeLzwStream drives all
 * three with its own child-table dictionary. A writer must begin with startLzwCodes, which writes
 * the first clear code, and end with the end code before finishLzwStream.
 */
#include "lzw/lzw_encoder.h"

#include <algorithm>

namespace rovan {

void writeLzwCode(LzwBitWriter& writer, uint32_t code, int width_bits) {
    // The mask keeps a wide code from spilling into the next one. Example: pending holds 3 bits
    // 0b101 and code 0x1F comes at width 5; pending becomes 0xFD with 8 bits, so one byte 0xFD is
    // emitted and nothing is left.
    writer.pending |= (code & ((1u << width_bits) - 1u)) << writer.pendingBits;
    writer.pendingBits += width_bits;
    while (writer.pendingBits >= 8) {
        writer.bytes.push_back(static_cast<uint8_t>(writer.pending & 0xFFu));
        writer.pending >>= 8;
        writer.pendingBits -= 8;
    }
}

std::vector<uint8_t> finishLzwStream(const LzwBitWriter& writer, uint8_t codeSizeByte,
                                     size_t blockBytes) {
    std::vector<uint8_t> data = writer.bytes;
    // The 1 to 7 leftover bits go out as a last byte whose high bits are zero.
    if (writer.pendingBits > 0) {
        data.push_back(static_cast<uint8_t>(writer.pending & 0xFFu));
    }
    // A block size of 0 would never advance start, and one above 255 cannot be stored in the
    // length byte.
    blockBytes = std::clamp<size_t>(blockBytes, 1, LZW_MAX_SUB_BLOCK_BYTES);
    std::vector<uint8_t> stream;
    // One length byte per whole block, plus the code-size byte, the terminator and the length byte
    // of a partial last block.
    stream.reserve(data.size() + data.size() / blockBytes + 3);
    stream.push_back(codeSizeByte);
    // Empty data gives no sub-block at all: the stream is just the code-size byte and the 0
    // terminator.
    for (size_t start = 0; start < data.size(); start += blockBytes) {
        const size_t length = std::min(blockBytes, data.size() - start);
        stream.push_back(static_cast<uint8_t>(length));
        stream.insert(stream.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                      data.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    // A zero-length block ends the data.
    stream.push_back(0);
    return stream;
}

namespace {

// Marks an empty child slot; int16_t holds every code up to 4095.
constexpr int16_t NO_CODE = -1;
constexpr size_t BYTE_VALUES = 256;

void restartTable(LzwCodeWriter& writer) {
    // Codes start one bit wider than the roots so that the clear and end codes fit. Example:
    // codeSize 8 gives width 9, slot limit 512 and next free 258.
    writer.width_bits = writer.rootBits + 1;
    writer.slotLimit = 1u << writer.width_bits;
    writer.decoderNextFree = (1u << writer.rootBits) + 2;
    // A decoder adds no table entry for the first code after a clear.
    writer.firstAfterClear = true;
}

} // namespace

LzwCodeWriter startLzwCodes(int codeSize) {
    LzwCodeWriter writer;
    writer.rootBits = codeSize;
    restartTable(writer);
    // The clear code is written at rootBits + 1 bits, and restartTable runs again afterwards,
    // leaving the same state.
    writeLzwClear(writer);
    return writer;
}

uint32_t lzwClearCode(const LzwCodeWriter& writer) {
    return 1u << writer.rootBits;
}
uint32_t lzwEndCode(const LzwCodeWriter& writer) {
    return lzwClearCode(writer) + 1;
}

void writeLzwClear(LzwCodeWriter& writer) {
    writeLzwCode(writer.bits, lzwClearCode(writer), writer.width_bits);
    restartTable(writer);
}

void writeLzwTableCode(LzwCodeWriter& writer, uint32_t code) {
    writeLzwCode(writer.bits, code, writer.width_bits);
    // The first code after a clear only primes the decoder, so the counts stay as they are.
    if (writer.firstAfterClear) {
        writer.firstAfterClear = false;
        return;
    }
    // At 12 bits the slot limit is 4096, so the count stops there, as the decoder's table does.
    if (writer.decoderNextFree < writer.slotLimit) {
        ++writer.decoderNextFree;
    }
    // Example with 2-bit roots: width 3, limit 8, next free 6. The second code after the clear
    // makes it 7 and the third makes it 8, so the fourth code is written at 4 bits.
    if (writer.decoderNextFree == writer.slotLimit && writer.width_bits < LZW_MAX_CODE_BITS) {
        writer.slotLimit *= 2;
        ++writer.width_bits;
    }
}

std::vector<uint8_t> encodeLzwStream(const uint8_t* values, size_t count, int codeSize,
                                     LzwEncoderOptions options) {
    // Limiting codeSize to 11 keeps the clear and end codes below 4096.
    if (codeSize < 1 || codeSize > LZW_MAX_CODE_BITS - 1 || (values == nullptr && count > 0)) {
        return {};
    }
    const uint32_t clearCode = 1u << codeSize;
    const uint32_t endCode = clearCode + 1;
    const uint32_t firstFree = clearCode + 2;
    for (size_t i = 0; i < count; ++i) {
        // A value at or above the clear code would be read as the clear or end code.
        if (values[i] >= clearCode) {
            return {};
        }
    }

    // children[code * 256 + value]: the code of the string `code` followed by `value`.
    std::vector<int16_t> children(static_cast<size_t>(LZW_MAX_CODES) * BYTE_VALUES, NO_CODE);
    // nextCode is the encoder's own next dictionary code; it starts after the roots, clear and end
    // codes.
    uint32_t nextCode = firstFree;

    LzwCodeWriter writer = startLzwCodes(codeSize);

    if (count > 0) {
        // current is the code of the longest string matched so far; it starts as the root code of
        // the first value.
        uint32_t current = values[0];
        for (size_t i = 1; i < count; ++i) {
            const uint8_t value = values[i];
            const size_t slot = static_cast<size_t>(current) * BYTE_VALUES + value;
            // The string current + value is already in the dictionary, so the match grows without
            // output.
            if (children[slot] != NO_CODE) {
                current = static_cast<uint32_t>(children[slot]);
                continue;
            }
            // Otherwise the code of the match is emitted, current + value becomes a new entry if
            // the table has room, and matching starts over from value.
            writeLzwTableCode(writer, current);
            // With KeepTable, once 4096 entries exist none are added, and matching goes on against
            // the full table.
            if (nextCode < static_cast<uint32_t>(LZW_MAX_CODES)) {
                children[slot] = static_cast<int16_t>(nextCode);
                ++nextCode;
            }
            current = value;
            // The decoder makes its copy of the 4096th entry only when it reads the next code;
            // a clear code now starts both tables over together.
            if (nextCode == static_cast<uint32_t>(LZW_MAX_CODES) &&
                options.whenFull == LzwTableFull::SendClear) {
                // The clear resets the writer's widths, the child table and nextCode together, so
                // the next emitted code is again a first-after-clear code.
                writeLzwClear(writer);
                std::fill(children.begin(), children.end(), NO_CODE);
                nextCode = firstFree;
            }
        }
        // Flushes the match still open when the values run out.
        writeLzwTableCode(writer, current);
    }
    // The end code is also written when count is 0, giving just a clear code and an end code.
    writeLzwTableCode(writer, endCode);
    // The code-size byte is codeSize as given.
    return finishLzwStream(writer.bits, static_cast<uint8_t>(codeSize), options.blockBytes);
}

} // namespace rovan
