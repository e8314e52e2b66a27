// rovan.dat: any bytes, read through loadDataFile as the program reads them at start-up (image
// set records, their out-of-memory and empty-set boxes), then the title picture decoded from
// what follows the fourth record.
#include "shell/catalogue.h"
#include "shell/data_file.h"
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
    std::string block;
    for (const std::string& text : texts) {
        block += text;
        block += '\0';
    }
    const size_t header[] = {texts.size(), block.size()};
    std::vector<uint8_t> bytes;
    for (size_t field : header) {
        bytes.push_back(static_cast<uint8_t>(field & 0xFF));
        bytes.push_back(static_cast<uint8_t>(field >> 8));
    }
    for (char c : block) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
}

char workFolder[] = "/tmp/rovan-fuzz-data-file-XXXXXX";
std::string dataPath;

void removeWorkFolder() {
    rovan::closeDataFile();
    std::remove(dataPath.c_str());
    rmdir(workFolder);
}

bool setUp() {
    // A folder of our own, made once and removed when the run ends.
    if (mkdtemp(workFolder) == nullptr) {
        return false;
    }
    dataPath = std::string(workFolder) + "/rovan.dat";
    std::atexit(removeWorkFolder);
    const std::vector<uint8_t> catalogue = catalogueFile();
    return rovan::parseCatalogue(catalogue.data(), catalogue.size(), rovan::programCatalogue(),
                                 nullptr) == 1;
}

// rovan.dat is opened by its bare name, so the load runs in the work folder; the fuzzer's own
// current folder (where relative corpus paths point) comes back afterwards.
int loadInWorkFolder() {
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(workFolder) != 0) {
        std::abort();
    }
    const int loaded = rovan::loadDataFile();
    if (fchdir(home) != 0) {
        std::abort();
    }
    close(home);
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    if (!ready) {
        std::abort();
    }

    FILE* file = std::fopen(dataPath.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0) {
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);

    rovan::headlessReset();
    if (rovan::displaySetMode(rovan::DISPLAY_MODE_320x200_256) != 1) {
        std::abort();
    }
    // A failed allocation shows two boxes (the pixels, then the set); every other failure one.
    // A box that waited for a key nobody sends ends the run through the idle limit.
    rovan::headlessPushKey(' ');
    rovan::headlessPushKey(' ');
    rovan::headlessSetIdleLimit(50);

    if (loadInWorkFolder() == 1) {
        rovan::drawTitlePicture(62, 25);
        if (rovan::displayState().lockCount != 0) {
            std::abort();
        }
    }
    rovan::closeDataFile();
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
    return 0;
}
