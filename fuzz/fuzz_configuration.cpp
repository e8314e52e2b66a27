// rovan.cfg from any bytes, loaded as the program loads it at start-up, under any read fault
// (read_faults.h).
//
// The parser on the content: any bytes load without writing outside the state, and what was
// loaded encodes again.
//
// loadConfiguration on the content written to a file: a failed read before the end of the file
// gives ReadFailed naming the file, a FIFO or a folder NotRegular naming it; both leave the
// state as it was. Otherwise (no fault, an interrupted or short read, a file that grows while
// it is read) it succeeds with the state that parseConfiguration makes of the bytes the file
// held when opened (or when cut short while read).
#include "read_faults.h"

#include "formats/configuration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace rovan::fuzz;

// The state before a load: no directory yet (so the file's is taken), and a table whose every
// value differs from what a file can set, so that a load that touches it shows.
rovan::ProgramState startingState() {
    rovan::ProgramState state;
    state.language = rovan::LANGUAGE_GERMAN;
    state.vgaCheck = false;
    for (int row = 0; row < rovan::SECTOR_COUNT; ++row) {
        for (int column = 0; column < rovan::MODIFICATION_COUNT; ++column) {
            state.sectorTable.rows[row].values[column] =
                static_cast<int16_t>(-1000 - row * 10 - column);
        }
    }
    return state;
}

bool sameState(const rovan::ProgramState& a, const rovan::ProgramState& b) {
    if (a.language != b.language || a.vgaCheck != b.vgaCheck ||
        std::memcmp(a.gameDirectory, b.gameDirectory, sizeof a.gameDirectory) != 0) {
        return false;
    }
    for (int row = 0; row < rovan::SECTOR_COUNT; ++row) {
        for (int column = 0; column < rovan::MODIFICATION_COUNT; ++column) {
            if (a.sectorTable.rows[row].values[column] != b.sectorTable.rows[row].values[column]) {
                return false;
            }
        }
    }
    return true;
}

void checkParser(const std::vector<uint8_t>& content) {
    rovan::ProgramState state;
    rovan::parseConfiguration(content.data(), content.size(), state);
    const std::vector<uint8_t> bytes = rovan::encodeConfiguration(state);
    const size_t length = std::strlen(state.gameDirectory);
    require(bytes.size() == rovan::CONFIGURATION_FIXED_BYTES + length,
            "the encoding's size does not follow the directory");
    require(state.language <= 1, "a language that is neither English nor German");
}

void checkLoad(const FuzzInput& input) {
    const std::string path = workFolder() + "/rovan.cfg";
    const std::vector<uint8_t>& content = input.content;
    const rovan::ProgramState before = startingState();
    rovan::ProgramState state = startingState();

    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(path, input.position);
        requireFault(rovan::loadConfiguration(state, path.c_str()), rovan::FileFault::NotRegular,
                     path, "a configuration that is no file was not refused as such");
        require(sameState(state, before), "a refused configuration changed the state");
        return;
    }

    writeFile(path, content);
    // The reader takes no more than the fixed part and the longest directory.
    const size_t window =
        std::min(content.size(), rovan::CONFIGURATION_FIXED_BYTES + rovan::GAME_DIRECTORY_MAX);
    const auto [result, position, struck, grown] =
        callArmed(input, path, window, content.size(),
                  [&] { return rovan::loadConfiguration(state, path.c_str()); });

    require(!strikes(input.mode) || position == window || struck,
            "rovan.cfg was read past the file layer's reads");
    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, path, "a failed read of rovan.cfg was taken for its end");
        require(sameState(state, before), "a failed read of rovan.cfg changed the state");
        return;
    }
    requireFault(result, rovan::FileFault::None, path, "a readable rovan.cfg was refused");
    rovan::ProgramState expected = startingState();
    rovan::parseConfiguration(content.data(), keptBytes(input, content.size(), position), expected);
    require(sameState(state, expected), "loadConfiguration and parseConfiguration disagree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    checkParser(input.content);
    checkLoad(input);
    return 0;
}
