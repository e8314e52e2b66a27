// rovan.dat from any bytes, read as the program reads it at start-up, under any read fault
// (read_faults.h): the whole file through the file layer, then, from its bytes in memory, the
// four stored image sets one after the other and the title picture that follows them.
//
// The read: a failed read before the end of the file gives ReadFailed naming rovan.dat and no
// bytes; a FIFO or a folder gives NotRegular naming it. Otherwise (no fault, an interrupted or
// short read, a file that grows while it is read) it gives exactly the bytes the file held when
// opened, or those left in a file cut short while it was read.
//
// The sets, read with readImageSet up to the first that cannot be had, where the program stops:
// a whole record gives the set its header and pixels say, and leaves the stream right after it;
// a count of 0 gives Empty; a record that claims more pixels than the bytes after its header
// gives Damaged with nothing allocated (counted under the sanitizers); a header cut short gives
// no set, or one of no pixels. After the fourth set the title picture decodes in rows of its
// width (picture_rows.h), and decoding it again from the same place, as each drawing of it
// does, gives the same result and rows.
#include "picture_rows.h"
#include "read_faults.h"

#include "base/image_set.h"
#include "formats/data_file.h"
#include "formats/lzw_picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A record may claim up to 65535^3 bytes. Here blocks above 64 MiB count as a lack of memory:
// the sanitizer hands back nothing instead of ending the run, so a reader that allocated a claim
// before it looked at the bytes would come back with NoMemoryForPixels, not Damaged. (libFuzzer's
// own buffers, about 20 MiB, stay below the limit.)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

// The sanitizers' allocation hooks count every allocation a damaged record's read makes, which
// must be none. They are there where a sanitizer is linked in (the libFuzzer build, a
// ROVAN_SANITIZE build); elsewhere the weak symbol is null and only the fault is checked.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace {

using namespace rovan::fuzz;

constexpr size_t HEADER_BYTES = 6;

thread_local bool countingAllocations = false;
thread_local size_t allocations = 0;

void countAllocation(const volatile void*, size_t) {
    if (countingAllocations) {
        ++allocations;
    }
}

void ignoreFree(const volatile void*) {}

// Whether allocations are counted in this build.
bool allocationsCounted() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks != nullptr &&
        __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    return installed;
}

uint16_t u16At(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Reads the four sets and the title picture from `bytes` as the program does.
void checkContent(const std::vector<uint8_t>& bytes) {
    // The hooks go in before the first set is read, so that its allocations count too.
    const bool counted = allocationsCounted();
    static uint8_t nothing = 0;
    FILE* stream =
        fmemopen(bytes.empty() ? &nothing : const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    // Unbuffered, so that the stream allocates nothing of its own while a set is read.
    require(stream != nullptr && std::setvbuf(stream, nullptr, _IONBF, 0) == 0,
            "no stream over the bytes");

    size_t at = 0;
    for (int i = 0; i < rovan::DATA_FILE_SET_COUNT; ++i) {
        const size_t left = bytes.size() - at;
        rovan::ImageSet* set = nullptr;
        allocations = 0;
        countingAllocations = true;
        const rovan::FileResult read = rovan::readImageSet(stream, set);
        countingAllocations = false;
        const rovan::ImageSetFault fault = rovan::imageSetFaultOf(read);
        require(read.ok() == (set != nullptr) &&
                    read.ok() == (fault == rovan::ImageSetFault::None) &&
                    (read.fault == rovan::FileFault::NoMemory) ==
                        (fault == rovan::ImageSetFault::NoMemoryForSet ||
                         fault == rovan::ImageSetFault::NoMemoryForPixels),
                "a set's result and its kind of fault disagree");

        if (left < HEADER_BYTES) {
            require(set == nullptr || imageBytes(*set) * set->count == 0,
                    "a header cut short gave a set with pixels");
            require(set != nullptr || fault == rovan::ImageSetFault::Empty ||
                        fault == rovan::ImageSetFault::Damaged,
                    "a header cut short was refused for another reason");
            rovan::freeImageSet(set);
            std::fclose(stream);
            return;
        }
        const uint16_t width = u16At(bytes, at);
        const uint16_t height = u16At(bytes, at + 2);
        const uint16_t count = u16At(bytes, at + 4);
        const uint64_t claim = uint64_t{width} * uint64_t{height} * uint64_t{count};
        if (count == 0) {
            require(set == nullptr && fault == rovan::ImageSetFault::Empty,
                    "a set of no images was not refused as empty");
            std::fclose(stream);
            return;
        }
        if (claim > left - HEADER_BYTES) {
            require(set == nullptr && fault == rovan::ImageSetFault::Damaged,
                    "a record claiming more than the file holds was not refused as damaged");
            require(!counted || allocations == 0,
                    "memory was allocated for a record claiming more than the file holds");
            std::fclose(stream);
            return;
        }
        require(set != nullptr, "a whole record was refused");
        require(set->width == width && set->height == height && set->count == count &&
                    std::memcmp(set->pixels, bytes.data() + at + HEADER_BYTES, claim) == 0,
                "a set is not the record's header and pixels");
        at += HEADER_BYTES + static_cast<size_t>(claim);
        require(std::ftell(stream) == static_cast<long>(at), "the stream is not right after a set");
        rovan::freeImageSet(set);
    }

    // The title picture, decoded from right after the fourth set each time it is drawn.
    const long offset = std::ftell(stream);
    const PictureRows first = decodePictureRows(stream, rovan::TITLE_PICTURE_WIDTH_PX);
    require(first.result.ok() || first.result.fault == rovan::FileFault::Damaged,
            "the title picture ended with a fault other than damage");
    require(std::fseek(stream, offset, SEEK_SET) == 0, "the stream cannot go back");
    const PictureRows again = decodePictureRows(stream, rovan::TITLE_PICTURE_WIDTH_PX);
    require(again.result.fault == first.result.fault && again.result.why == first.result.why &&
                again.rows == first.rows,
            "the title picture decodes differently the second time");
    std::fclose(stream);
}

const std::string& dataPath() {
    static const std::string path = workFolder() + "/" + rovan::DATA_FILE_NAME;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    const std::vector<uint8_t>& content = input.content;
    std::vector<uint8_t> bytes = {0xEE}; // the read must replace them, also when it fails

    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(dataPath(), input.position);
        requireFault(rovan::readWholeFile(dataPath().c_str(), bytes), rovan::FileFault::NotRegular,
                     dataPath(), "a rovan.dat that is no file was not refused as such");
        require(bytes.empty(), "a refused rovan.dat left bytes");
        return 0;
    }

    writeFile(dataPath(), content);
    const auto [result, position, struck, grown] =
        callArmed(input, dataPath(), content.size(), content.size(),
                  [&] { return rovan::readWholeFile(dataPath().c_str(), bytes); });
    // rovan.dat is read whole, so a fault anywhere inside it is met.
    require(!strikes(input.mode) || position == content.size() || struck,
            "rovan.dat was read past the file layer's reads");
    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, dataPath(), "a failed read of rovan.dat was taken for its end");
        require(bytes.empty(), "a failed read of rovan.dat left bytes");
        return 0;
    }
    const size_t kept = keptBytes(input, content.size(), position);
    require(result.ok() &&
                bytes == std::vector<uint8_t>(content.begin(),
                                              content.begin() + static_cast<std::ptrdiff_t>(kept)),
            "the bytes read are not the file's");
    checkContent(bytes);
    return 0;
}
