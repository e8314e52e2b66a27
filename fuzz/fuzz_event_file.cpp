// The event file codec on any bytes: the first 14 bytes are the seven modifications, the rest
// is EVENTS.PC. The statistics scan and the rewrite must take every file; the rewrite must keep
// the old file as EVENTS.OLD and copy exactly the bytes up to the first end marker.
#include "events/event_file.h"
#include "ui/random.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One folder for the whole run, in memory where the machine has such a file system.
const std::string& gameFolder() {
    static const std::string folder = [] {
        char pattern[] = "/dev/shm/rovan_fuzz_events_XXXXXX";
        char fallback[] = "/tmp/rovan_fuzz_events_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) {
            made = ::mkdtemp(fallback);
        }
        if (made == nullptr) {
            std::abort();
        }
        const std::string path = made;
        ::mkdir((path + "/s1").c_str(), 0755);
        return path;
    }();
    return folder;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::abort();
    }
    uint8_t chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return bytes;
}

// The length of the copy: records up to and including the first end marker, or everything.
size_t copiedLength(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 4 <= size) {
        if (data[at] == 0xFF && data[at + 1] == 0xFF && data[at + 2] == 0xFF &&
            data[at + 3] == 0xFF) {
            return at + 4;
        }
        at += rovan::EVENT_RECORD_BYTES;
    }
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rovan::SectorModifications modifications{};
    const size_t head = size < rovan::EVENT_RECORD_BYTES ? size : rovan::EVENT_RECORD_BYTES;
    for (size_t i = 0; i + 1 < head; i += 2) {
        modifications.values[i / 2] = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
    }
    const uint8_t* events = size > head ? data + head : nullptr;
    const size_t eventsSize = size - head;

    const std::string& game = gameFolder();
    const std::string current = game + "/s1/EVENTS.PC";
    FILE* file = std::fopen(current.c_str(), "wb");
    if (file == nullptr ||
        (eventsSize > 0 && std::fwrite(events, 1, eventsSize, file) != eventsSize)) {
        std::abort();
    }
    std::fclose(file);

    rovan::EventStatistics statistics{};
    if (rovan::readEventStatistics(game.c_str(), 0, statistics) != 1) {
        std::abort();
    }
    for (const rovan::EventStatisticsPair& pair : statistics.pairs) {
        if (pair.maximum < 0 || pair.minimum > pair.maximum) {
            std::abort();
        }
    }

    rovan::randomSetState(1);
    if (rovan::rewriteEventFile(game.c_str(), 0, modifications) != 1) {
        std::abort();
    }
    const std::vector<uint8_t> old = readAll(game + "/s1/EVENTS.OLD");
    if (old.size() != eventsSize ||
        (eventsSize > 0 && std::memcmp(old.data(), events, eventsSize) != 0)) {
        std::abort();
    }
    if (readAll(current).size() != copiedLength(events, eventsSize)) {
        std::abort();
    }
    return 0;
}
