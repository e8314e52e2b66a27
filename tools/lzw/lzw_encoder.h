// LZW coding of picture data in the form of a GIF image's table-based data: a code-size byte,
// data sub-blocks of at most 255 bytes, and a 0 terminator. Codes are packed least significant
// bit first. Used to make the title picture and the decoder's test streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovan {

// A GIF code is at most 12 bits wide, so a dictionary holds at most 4096 codes.
inline constexpr int LZW_MAX_CODE_BITS = 12;
inline constexpr int LZW_MAX_CODES = 1 << LZW_MAX_CODE_BITS;
inline constexpr size_t LZW_MAX_SUB_BLOCK_BYTES = 255;

// Codes packed into a bit stream, least significant bit first, each with its own width.
struct LzwBitWriter {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0; // bits not yet forming a whole byte, lowest first
    int pendingBits = 0;
};

// Appends the low width_bits (1 to 16) bits of code.
void writeLzwCode(LzwBitWriter& writer, uint32_t code, int width_bits);

// The finished data: the code-size byte, the packed bytes (a partly filled last byte padded with
// zero bits) cut into sub-blocks of at most blockBytes (1 to 255) bytes each, and the 0
// terminator. The code-size byte is written as given, valid or not.
std::vector<uint8_t> finishLzwStream(const LzwBitWriter& writer, uint8_t codeSizeByte,
                                     size_t blockBytes = LZW_MAX_SUB_BLOCK_BYTES);

// Writes codes at the widths a GIF decoder reads them with. The decoder adds a table entry for
// every code but the first after a clear, stops adding at 4096 entries, and widens its codes by
// one bit whenever its next free code reaches 2^width (up to 12 bits); the writer keeps the same
// count. It does not check that a code names an entry, so it also builds damaged streams.
struct LzwCodeWriter {
    LzwBitWriter bits;
    int rootBits = 0;
    int width_bits = 0;
    uint32_t slotLimit = 0;
    uint32_t decoderNextFree = 0;
    bool firstAfterClear = true;
};

// A writer for root values of codeSize bits whose first code is the clear code.
LzwCodeWriter startLzwCodes(int codeSize);
void writeLzwClear(LzwCodeWriter& writer);
void writeLzwTableCode(LzwCodeWriter& writer, uint32_t code);
uint32_t lzwClearCode(const LzwCodeWriter& writer);
uint32_t lzwEndCode(const LzwCodeWriter& writer);

enum class LzwTableFull : uint8_t {
    SendClear, // start a new dictionary with a clear code, as GIF encoders usually do
    KeepTable, // go on with the full dictionary at 12 bits and never clear
};

struct LzwEncoderOptions {
    LzwTableFull whenFull = LzwTableFull::SendClear;
    size_t blockBytes = LZW_MAX_SUB_BLOCK_BYTES;
};

// Encodes count values with a dictionary coder: a clear code first, code widths that grow from
// codeSize + 1 up to 12 bits as the decoder's table fills, the end code last. codeSize may be
// 1 to 11 and every value must be below 2^codeSize; otherwise the result is empty.
std::vector<uint8_t> encodeLzwStream(const uint8_t* values, size_t count, int codeSize,
                                     LzwEncoderOptions options = {});

} // namespace rovan
