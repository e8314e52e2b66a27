// The 24 game values from any bytes, under any read fault (read_faults.h). The content is what
// XENON2.EXE holds from offset 116226 on; the bytes before it are a fixed filler.
//
// The decoder on the content: values the bytes do not reach read as 0, and a whole block
// encodes back to the same bytes.
//
// readGameValues: a failed read before the end of the block gives ReadFailed naming the
// executable and leaves the values as they were; a FIFO or a folder gives NotRegular naming it
// and the same. Otherwise (no fault, an interrupted or short read, a file that grows while it
// is read) it succeeds with the values decodeGameValues finds in the bytes at the offset, of the
// file as opened or as left when cut short while it was read.
//
// writeGameValues (the bitwise complement of those values, so that every byte of the block
// changes), through the one room that changes game files: an executable shorter than the
// block's end when opened gives Damaged naming it, before any read; a failed read gives
// ReadFailed, a FIFO or a folder NotRegular, each naming the executable and leaving the folder
// byte for byte as it was. Otherwise an executable that ends before the block's end (cut short
// while read) gives Damaged naming it and stays as it was; a whole one gets the new block and
// keeps every other byte.
#include "read_faults.h"

#include "formats/game_values.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace rovan::fuzz;

constexpr size_t BLOCK_END = rovan::GAME_VALUES_OFFSET + rovan::GAME_VALUES_BYTES;

void checkDecoder(const std::vector<uint8_t>& content) {
    const rovan::GameValues values = rovan::decodeGameValues(content.data(), content.size());
    if (content.size() >= rovan::GAME_VALUES_BYTES) {
        const auto bytes = rovan::encodeGameValues(values);
        require(std::memcmp(bytes.data(), content.data(), bytes.size()) == 0,
                "a whole block does not encode back to its bytes");
    } else {
        for (size_t i = content.size() / 2; i < values.size(); ++i) {
            require(values[i] == 0, "a value past the bytes is not 0");
        }
    }
}

// The game directory, made once, and the executable in it.
struct Game {
    std::string folder;
    std::string executable;
};

const Game& game() {
    static const Game made = [] {
        Game g;
        g.folder = workFolder() + "/game";
        require(::mkdir(g.folder.c_str(), 0755) == 0, "no game folder");
        g.executable = g.folder + "/" + rovan::GAME_EXECUTABLE_NAME;
        return g;
    }();
    return made;
}

// The executable: filler up to the offset, then the content.
std::vector<uint8_t> executableBytes(const std::vector<uint8_t>& content) {
    static const std::vector<uint8_t> filler = [] {
        std::vector<uint8_t> bytes(rovan::GAME_VALUES_OFFSET);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
        }
        return bytes;
    }();
    std::vector<uint8_t> bytes = filler;
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// The values of a file's first `kept` bytes, as decodeGameValues finds them at the offset.
rovan::GameValues valuesOf(const std::vector<uint8_t>& executable, size_t kept) {
    if (kept <= rovan::GAME_VALUES_OFFSET) {
        return rovan::decodeGameValues(nullptr, 0);
    }
    return rovan::decodeGameValues(executable.data() + rovan::GAME_VALUES_OFFSET,
                                   kept - rovan::GAME_VALUES_OFFSET);
}

// Returns the values the reader should have found (all 0 when it should have failed).
rovan::GameValues checkRead(const FuzzInput& input, const std::vector<uint8_t>& executable) {
    const Game& g = game();
    rovan::GameValues values{};
    values.fill(0xBEEF);
    const rovan::GameValues before = values;

    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(g.executable, input.position);
        requireFault(rovan::readGameValues(g.folder.c_str(), values), rovan::FileFault::NotRegular,
                     g.executable, "values from an executable that is no file");
        require(values == before, "a refused read changed the values");
        return {};
    }

    writeFile(g.executable, executable);
    // The reader needs the file up to the block's end, no further.
    const size_t window = std::min(executable.size(), BLOCK_END);
    const auto [result, position, struck, grown] =
        callArmed(input, g.executable, window, executable.size(),
                  [&] { return rovan::readGameValues(g.folder.c_str(), values); });

    require(!strikes(input.mode) || position == window || struck,
            "XENON2.EXE was read past the file layer's reads");
    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, g.executable,
                          "a failed read of XENON2.EXE was taken for its end");
        require(values == before, "a failed read changed the values");
        return {};
    }
    requireFault(result, rovan::FileFault::None, g.executable, "readable values were refused");
    const rovan::GameValues expected =
        valuesOf(executable, keptBytes(input, executable.size(), position));
    require(values == expected, "readGameValues and decodeGameValues disagree");
    return expected;
}

void checkWrite(const FuzzInput& input, const std::vector<uint8_t>& executable,
                const rovan::GameValues& read) {
    const Game& g = game();
    rovan::GameValues values{};
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<uint16_t>(~read[i]);
    }

    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(g.executable, input.position);
        rovan::GameDirectory directory{g.folder};
        requireFault(rovan::writeGameValues(directory, rovan::allGameValues(values)),
                     rovan::FileFault::NotRegular, g.executable,
                     "values written into an executable that is no file");
        require(isNotRegular(g.executable) &&
                    folderEntries(g.folder) ==
                        std::vector<std::string>{rovan::GAME_EXECUTABLE_NAME},
                "a refused save changed the game folder");
        return;
    }

    writeFile(g.executable, executable);
    const auto [result, position, struck, grown] =
        callArmed(input, g.executable, executable.size(), executable.size(), [&] {
            rovan::GameDirectory directory{g.folder};
            return rovan::writeGameValues(directory, rovan::allGameValues(values));
        });

    require(folderEntries(g.folder) == std::vector<std::string>{rovan::GAME_EXECUTABLE_NAME},
            "the save left a file beside XENON2.EXE");
    if (executable.size() < BLOCK_END) {
        // Too short by its size when opened: refused before anything of it is read.
        requireFault(result, rovan::FileFault::Damaged, g.executable,
                     "values written past the end of a short executable");
        require(fileBytes(g.executable) == executable, "a refused save changed XENON2.EXE");
        return;
    }
    require(!strikes(input.mode) || position == executable.size() || struck,
            "XENON2.EXE was read past the file layer's reads for the save");
    // What the file held before the save: the executable, cut or grown as the reads went.
    std::vector<uint8_t> before(executable.begin(),
                                executable.begin() + static_cast<std::ptrdiff_t>(keptBytes(
                                                         input, executable.size(), position)));
    before.insert(before.end(), grown, GROWTH_BYTE);
    const std::vector<uint8_t> after = fileBytes(g.executable);

    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, g.executable, "a failed read of XENON2.EXE was saved over");
        require(after == before, "a failed read before the save changed XENON2.EXE");
        return;
    }
    const size_t kept = keptBytes(input, executable.size(), position);
    if (kept < BLOCK_END) {
        requireFault(result, rovan::FileFault::Damaged, g.executable,
                     "values written past the end of a short executable");
        require(after == before, "a refused save changed XENON2.EXE");
        return;
    }
    require(result.ok(), "a whole executable was not saved");
    std::vector<uint8_t> expected(executable.begin(),
                                  executable.begin() + static_cast<std::ptrdiff_t>(kept));
    const auto block = rovan::encodeGameValues(values);
    std::memcpy(expected.data() + rovan::GAME_VALUES_OFFSET, block.data(), block.size());
    require(after == expected, "the save changed more than the block, or not the block");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    checkDecoder(input.content);
    const std::vector<uint8_t> executable = executableBytes(input.content);
    const rovan::GameValues read = checkRead(input, executable);
    checkWrite(input, executable, read);
    return 0;
}
