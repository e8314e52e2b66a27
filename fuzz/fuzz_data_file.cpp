// rovan.dat from any bytes, read through loadDataFile as the program reads it at start-up (image
// set records, their out-of-memory and empty-set boxes), then the title picture decoded from
// what follows the fourth record, under any read fault (read_faults.h).
//
// A failed read before the end of the file gives 0 after one box (entry 107); a FIFO or a
// folder gives 0 after one box (entry 2). A load that succeeds holds exactly the bytes the file
// held when opened (or when cut short while read). Any other fault (an interrupted or short
// read, a file that grows while it is read) ends as a plain load of those bytes does: the same
// result, the same number of boxes and the same last box.
#include "read_faults.h"

#include "app/program_data.h"
#include "formats/catalogue.h"
#include "ui/display.h"
#include "ui/headless/headless.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// A record may claim up to 65535^3 bytes. Here blocks above 64 MiB count as a lack of memory:
// the sanitizer hands back nothing instead of ending the run, so the out-of-memory boxes are
// fuzzed too. (libFuzzer's own buffers, about 20 MiB, stay below the limit.)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

namespace {

using namespace rovan::fuzz;

constexpr const char* DATA_FILE_NAME = "rovan.dat";
constexpr int CATALOGUE_DATA_FILE_MISSING = 2;

// The boxes' texts. They are drawn with the font read from the input, whose glyphs may be
// millions of pixels each, so they are two glyphs on two lines.
std::vector<uint8_t> catalogueFile() {
    std::vector<std::string> texts;
    for (int i = 0; i < rovan::CATALOGUE_MIN_ENTRIES; ++i) {
        texts.push_back("TEXT " + std::to_string(i));
    }
    texts[2] = "CANNOT OPEN \"%s\".";
    texts[93] = "A\nS";
    texts[94] = "P\nX";
    return catalogueBytes(texts);
}

// A load's outcome: its result, the boxes it showed, the last box's text and the bytes it kept.
struct Outcome {
    int loaded = 0;
    int boxes = 0;
    std::string lastBox;
    std::vector<uint8_t> bytes;

    bool operator==(const Outcome&) const = default;
};

const std::string& dataPath() {
    static const std::string path = workFolder() + "/" + DATA_FILE_NAME;
    return path;
}

bool setUp() {
    std::atexit(rovan::closeDataFile);
    const std::vector<uint8_t> catalogue = catalogueFile();
    return rovan::parseCatalogue(catalogue.data(), catalogue.size(), rovan::programCatalogue(),
                                 nullptr) == 1;
}

// rovan.dat is opened by its bare name, so the load runs in the work folder; the fuzzer's own
// current folder (where relative corpus paths point) comes back afterwards. With `input`, the
// reads go through the seam; `struck` and `position` then tell what it did. A loaded title
// picture is drawn when `draw` is set.
Outcome loadInWorkFolder(const FuzzInput* input, bool draw, bool& struck, size_t& position) {
    const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(home >= 0 && chdir(workFolder().c_str()) == 0, "cannot enter the work folder");
    // A failed allocation shows two boxes (the pixels, then the set); every other failure one.
    openScreen(2);
    Outcome outcome;
    if (input == nullptr) {
        outcome.loaded = rovan::loadDataFile();
    } else {
        const size_t size = input->content.size();
        ArmedReads reads(*input, dataPath(), size, size);
        position = reads.position();
        outcome.loaded = rovan::loadDataFile();
        struck = reads.struck();
    }
    require(fchdir(home) == 0, "cannot leave the work folder");
    close(home);
    if (outcome.loaded == 1) {
        outcome.bytes = rovan::dataFile().bytes;
        if (draw) {
            rovan::drawTitlePicture(62, 25);
            require(rovan::displayState().lockCount == 0,
                    "the title picture left the screen locked");
        }
    }
    outcome.boxes = boxesShown;
    outcome.lastBox = rovan::messageBuffer;
    rovan::closeDataFile();
    closeScreen();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    require(ready, "the boxes' catalogue was refused");
    const FuzzInput input = splitInput(data, size);
    const std::vector<uint8_t>& content = input.content;
    bool struck = false;
    size_t position = 0;

    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(dataPath(), input.position);
        const Outcome outcome = loadInWorkFolder(nullptr, false, struck, position);
        require(outcome.loaded == 0 && outcome.boxes == 1 &&
                    lastBoxShows(CATALOGUE_DATA_FILE_MISSING, DATA_FILE_NAME),
                "a rovan.dat that is no file was not refused with entry 2");
        return 0;
    }

    writeFile(dataPath(), content);
    const Outcome outcome = loadInWorkFolder(&input, true, struck, position);
    // rovan.dat is read whole, so a fault anywhere inside it is met.
    require(!strikes(input.mode) || position == content.size() || struck,
            "rovan.dat was read past the file layer's reads");
    if (input.mode == ReadMode::Failing && struck) {
        require(outcome.loaded == 0 && outcome.boxes == 1 &&
                    lastBoxShows(rovan::CATALOGUE_DATA_FILE_DAMAGED, DATA_FILE_NAME),
                "a failed read of rovan.dat was not refused with entry 107");
        return 0;
    }
    const std::vector<uint8_t> kept(
        content.begin(),
        content.begin() + static_cast<std::ptrdiff_t>(keptBytes(input, content.size(), position)));
    if (outcome.loaded == 1) {
        require(outcome.bytes == kept, "the loaded rovan.dat is not the file's bytes");
    }
    if (input.mode != ReadMode::Plain) {
        // The same bytes read plainly must come to the same: a fault that is retried, short
        // reads and growth behind the reader change nothing.
        writeFile(dataPath(), kept);
        require(loadInWorkFolder(nullptr, false, struck, position) == outcome,
                "a fault that is no error changed how rovan.dat loads");
    }
    return 0;
}
