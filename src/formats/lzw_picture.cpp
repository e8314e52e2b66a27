#include "formats/lzw_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rovan {

namespace {

// GIF codes are at most 12 bits wide, so the table has 4096 codes and no string is longer.
constexpr int LZW_MAX_CODE_BITS = 12;
constexpr int LZW_TABLE_CODES = 1 << LZW_MAX_CODE_BITS;
constexpr int LZW_MIN_ROOT_BITS = 2;
constexpr int LZW_MAX_ROOT_BITS = 9;
constexpr int SUB_BLOCK_BYTES = 256;

// The decoder's tables and the sub-block being read: each decoding has its own, so two
// pictures decoded at once (one from the other's row sink, or on two threads) never share them.
struct LzwTables {
    uint8_t subBlock[SUB_BLOCK_BYTES] = {};
    uint8_t suffix[LZW_TABLE_CODES] = {};  // last value of each table code's string
    uint16_t prefix[LZW_TABLE_CODES] = {}; // the code of the string without its last value
    uint8_t stack[LZW_TABLE_CODES] = {};   // one string's values, gathered back to front
};

constexpr uint16_t codeMasks[LZW_MAX_CODE_BITS + 1] = {
    0x000, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F, 0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// Reads the next sub-block into `block` and returns its length, or 0 when the data ends: at a
// read failure, and at a zero length byte, which is the block terminator.
int readSubBlock(FILE* stream, uint8_t* block) {
    const int length = std::fgetc(stream);
    if (length == EOF || length == 0) {
        return 0;
    }
    if (std::fread(block, 1, static_cast<size_t>(length), stream) != static_cast<size_t>(length)) {
        return 0;
    }
    return length;
}

// Gathers values into rows and hands each full row to the sink.
struct RowBuffer {
    uint8_t* values = nullptr;
    int width = 0;
    int count = 0;
    PictureRowSink sink = nullptr;
    void* context = nullptr;
};

void putValues(RowBuffer& row, const uint8_t* values, int count) {
    while (count > 0) {
        const int taken = std::min(count, row.width - row.count);
        std::memcpy(row.values + row.count, values, static_cast<size_t>(taken));
        row.count += taken;
        values += taken;
        count -= taken;
        if (row.count == row.width) {
            row.sink(row.context, row.values, row.width);
            row.count = 0;
        }
    }
}

// How decoding ended: at the end code, where the data ended, or at a code that names no string.
enum class Ending : uint8_t { EndCode, DataEnded, NoString };

// The decoding loop, from the code-size byte on. Its state lives in locals, and the tables are
// reached through pointers taken once: its stores into the row buffer could otherwise alias the
// tables' record, and the compiler would have to reload every field after each one.
Ending decodeCodes(FILE* stream, int rootBits, LzwTables& tables, RowBuffer& row) {
    const int clearCode = 1 << rootBits;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    int codeSize = rootBits + 1;   // bits per code now
    int slotLimit = 1 << codeSize; // 2^codeSize
    int nextFree = firstFree;      // the next table code to be assigned
    int bitsLeft = 0;              // bits of currentByte not yet consumed
    int bytesLeft = 0;             // unread bytes of the current sub-block
    int blockPosition = 0;         // read position in the sub-block
    uint32_t currentByte = 0;
    uint8_t* const suffix = tables.suffix;
    uint16_t* const prefix = tables.prefix;
    uint8_t* const stack = tables.stack;
    uint8_t* const subBlock = tables.subBlock;

    // Takes the next data byte as the current byte, reading the next sub-block when the
    // current one is used up.
    auto nextDataByte = [&]() -> bool {
        if (bytesLeft == 0) {
            bytesLeft = readSubBlock(stream, subBlock);
            if (bytesLeft == 0) {
                return false;
            }
            blockPosition = 0;
        }
        currentByte = subBlock[blockPosition];
        ++blockPosition;
        --bytesLeft;
        return true;
    };

    uint16_t previousCode = 0;
    uint16_t firstValue = 0;
    bool afterClear = false; // from a clear code up to the first code that is not one
    Ending ending = Ending::DataEnded;
    for (;;) {
        // One code of codeSize bits. GIF packs codes least significant bit first: a code takes
        // the unconsumed high bits of the current byte as its low bits and goes on in the next
        // bytes.
        if (bitsLeft == 0) {
            if (!nextDataByte()) {
                break;
            }
            bitsLeft = 8;
        }
        uint32_t bits = currentByte >> (8 - bitsLeft);
        while (bitsLeft < codeSize) {
            if (!nextDataByte()) {
                break;
            }
            bits |= currentByte << bitsLeft;
            bitsLeft += 8;
        }
        if (bitsLeft < codeSize) {
            break;
        }
        bitsLeft -= codeSize;
        const int c = static_cast<int>(bits & codeMasks[codeSize]);

        if (c == endCode) {
            ending = Ending::EndCode;
            break;
        }
        if (c == clearCode) {
            codeSize = rootBits + 1;
            slotLimit = 1 << codeSize;
            nextFree = firstFree;
            afterClear = true;
            continue;
        }
        if (afterClear) {
            afterClear = false;
            // Right after a clear the table is empty: only a root value names a string.
            if (c >= nextFree) {
                ending = Ending::NoString;
                break;
            }
            previousCode = static_cast<uint16_t>(c);
            firstValue = static_cast<uint16_t>(c);
            const uint8_t value = static_cast<uint8_t>(c);
            putValues(row, &value, 1);
            continue;
        }

        int top = LZW_TABLE_CODES; // the stack grows down from here
        int code = c;
        if (c >= nextFree) {
            // Only the code about to be assigned may be used before it exists: the previous
            // string followed by its own first value. A code beyond it names nothing.
            if (c > nextFree) {
                ending = Ending::NoString;
                break;
            }
            code = previousCode;
            stack[--top] = static_cast<uint8_t>(firstValue);
        }
        // Every table code's prefix is a lower code, so the chain ends at a root value within
        // the stack; the bound holds the stack to its size whatever the table holds.
        while (code >= firstFree && top > 1) {
            stack[--top] = suffix[code];
            code = prefix[code];
        }
        if (code >= firstFree) {
            ending = Ending::NoString;
            break;
        }
        stack[--top] = static_cast<uint8_t>(code);

        if (nextFree < slotLimit) {
            suffix[nextFree] = static_cast<uint8_t>(code);
            firstValue = static_cast<uint16_t>(code);
            prefix[nextFree] = previousCode;
            ++nextFree;
            previousCode = static_cast<uint16_t>(c);
        }
        if (nextFree >= slotLimit && codeSize < LZW_MAX_CODE_BITS) {
            slotLimit *= 2;
            ++codeSize;
        }

        // Strings are a few values long on average: most fit the row and go value by value.
        const int count = LZW_TABLE_CODES - top;
        if (count < row.width - row.count) {
            uint8_t* const out = row.values + row.count;
            for (int i = 0; i < count; ++i) {
                out[i] = stack[top + i];
            }
            row.count += count;
        } else {
            putValues(row, stack + top, count);
        }
    }

    return ending;
}

} // namespace

FileResult decodeLzwRows(FILE* stream, int rowWidth, PictureRowSink sink, void* context) {
    const int rootBits = stream != nullptr ? std::fgetc(stream) : EOF;
    if (rootBits == EOF) {
        return damagedInput("the picture data ends before its code-size byte");
    }
    if (rootBits < LZW_MIN_ROOT_BITS || rootBits > LZW_MAX_ROOT_BITS) {
        return damagedInput("the picture data's code size is " + std::to_string(rootBits) +
                            ", not 2 to 9");
    }
    if (rowWidth < 1) {
        return {FileFault::NoMemory, 0, ""};
    }
    RowBuffer row;
    row.values = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowWidth) + 1));
    if (row.values == nullptr) {
        return {FileFault::NoMemory, ENOMEM, ""};
    }
    row.width = rowWidth;
    row.sink = sink;
    row.context = context;

    LzwTables tables;
    FileResult result;
    switch (decodeCodes(stream, rootBits, tables, row)) {
    case Ending::EndCode:
        if (row.count > 0) {
            sink(context, row.values, row.count);
        }
        break;
    case Ending::DataEnded:
        result = damagedInput("the picture data ends before its end code");
        break;
    case Ending::NoString:
        result = damagedInput("the picture data names a code its table does not hold");
        break;
    }
    std::free(row.values);
    return result;
}

} // namespace rovan
