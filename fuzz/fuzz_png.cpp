// PNG pictures from any bytes, decoded from memory and read from a file under any read fault
// (read_faults.h).
//
// The decoder on the content: a picture it gives has sides of 1 to 65535 pixels and width x
// height pixels of one byte (indexed: each below the size of its palette of 1 to 256 colours) or
// of four (RGBA, with no palette); a refusal is Damaged, comes with a reason and leaves an empty
// picture. An
// indexed picture encodes again, and that PNG decodes to the same indices and palette. With a
// bound on the pixels, the same picture when it is within it, else a refusal.
//
// readPngFile on the content written to a file: a failed read before the end of the file gives
// ReadFailed naming the file and no picture; a FIFO or a folder gives NotRegular naming it.
// Otherwise (no fault, an interrupted or short read, a file that grows while it is read) it
// agrees with the decoder on the bytes the file held when opened, or on those left in a file cut
// short while it was read: the same picture, or Damaged naming the file with the same reason.
#include "read_faults.h"

#include "formats/png.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace rovan::fuzz;

bool empty(const rovan::PngImage& image) {
    return image.width == 0 && image.height == 0 && !image.indexed && image.palette.empty() &&
           image.pixels.empty();
}

bool same(const rovan::PngImage& a, const rovan::PngImage& b) {
    return a.width == b.width && a.height == b.height && a.indexed == b.indexed &&
           a.palette == b.palette && a.pixels == b.pixels;
}

void checkEncodedAgain(const rovan::PngImage& image) {
    std::vector<uint8_t> paletteBytes;
    for (const auto& colour : image.palette) {
        paletteBytes.insert(paletteBytes.end(), colour.begin(), colour.end());
    }
    std::vector<uint8_t> bytes;
    require(rovan::encodeIndexedPng(image.pixels.data(), image.width, image.height,
                                    reinterpret_cast<const uint8_t(*)[3]>(paletteBytes.data()),
                                    static_cast<int>(image.palette.size()), bytes)
                .ok(),
            "a decoded indexed picture could not be encoded");
    rovan::PngImage again;
    require(rovan::decodePng(bytes.data(), bytes.size(), again).ok(),
            "an encoded picture did not decode");
    require(same(again, image), "a picture encoded and decoded again changed");
}

void checkDecoder(const std::vector<uint8_t>& content) {
    rovan::PngImage image;
    image.width = 1; // a stale picture the decoder must replace
    image.pixels = {7};
    const rovan::FileResult decoded = rovan::decodePng(content.data(), content.size(), image);
    if (!decoded.ok()) {
        require(decoded.fault == rovan::FileFault::Damaged && !decoded.why.empty(),
                "a PNG was refused without a reason");
        require(empty(image), "a refused PNG left a picture");
        return;
    }
    require(decoded.why.empty(), "a decoded PNG came with a reason");
    require(image.width >= 1 && image.width <= 65535 && image.height >= 1 && image.height <= 65535,
            "a picture of no pixels or with a side above 65535");
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // A bound on the pixels takes the pictures within it whole and refuses the others.
    const uint64_t bound = 1 + content.size() % 4096;
    rovan::PngImage bounded;
    const bool taken = rovan::decodePng(content.data(), content.size(), bounded, bound).ok();
    require(taken == (pixels <= bound), "a bound on the pixels took the wrong pictures");
    require(!taken || same(bounded, image), "a bound on the pixels changed the picture");
    if (!image.indexed) {
        require(image.palette.empty(), "an RGBA picture with a palette");
        require(image.pixels.size() == pixels * 4, "an RGBA picture of the wrong size");
        return;
    }
    require(image.pixels.size() == pixels, "an indexed picture of the wrong size");
    require(!image.palette.empty() && image.palette.size() <= 256,
            "an indexed picture without a palette of 1 to 256 colours");
    const size_t colours = image.palette.size();
    require(std::all_of(image.pixels.begin(), image.pixels.end(),
                        [colours](uint8_t index) { return index < colours; }),
            "an index outside the palette");
    checkEncodedAgain(image);
}

void checkReader(const FuzzInput& input) {
    const std::string path = workFolder() + "/picture.png";
    const std::vector<uint8_t>& content = input.content;
    rovan::PngImage image;
    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(path, input.position);
        const rovan::FileResult result = rovan::readPngFile(path.c_str(), image);
        requireFault(result, rovan::FileFault::NotRegular, path,
                     "a PNG that is no file was not refused as such");
        require(empty(image) && result.why.empty(),
                "a PNG that is no file left a picture or a reason");
        return;
    }

    writeFile(path, content);
    const auto [result, position, struck, grown] =
        callArmed(input, path, content.size(), content.size(),
                  [&] { return rovan::readPngFile(path.c_str(), image); });

    // The reader takes every byte of the file, so it meets any fault inside it.
    require(!strikes(input.mode) || position == content.size() || struck,
            "the PNG was read past the file layer's reads");
    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, path, "a failed read of a PNG was taken for its end");
        require(empty(image) && result.why.empty(),
                "a failed read of a PNG left a picture or a reason");
        return;
    }
    const size_t kept = keptBytes(input, content.size(), position);
    rovan::PngImage expected;
    const rovan::FileResult decoded = rovan::decodePng(content.data(), kept, expected);
    if (!decoded.ok()) {
        requireFault(result, rovan::FileFault::Damaged, path,
                     "a PNG that does not decode was not refused as damaged");
        require(result.why == decoded.why, "readPngFile and decodePng give different reasons");
        require(empty(image), "a damaged PNG file left a picture");
        return;
    }
    require(result.ok() && result.path == path, "a PNG that decodes was refused as a file");
    require(result.why.empty(), "a PNG file that decodes came with a reason");
    require(same(image, expected), "readPngFile and decodePng disagree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    checkDecoder(input.content);
    checkReader(input);
    return 0;
}
