// Decoding the title picture: one LZW stream of a 189 x 200 picture, decoded by our decoder and
// by giflib (the same stream wrapped in a minimal GIF file), both into the same memory row sink.
#include "lzw/lzw_encoder.h"
#include "ui/picture.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int WIDTH_PX = rovan::TITLE_PICTURE_WIDTH_PX;
constexpr int HEIGHT_PX = 200;
constexpr size_t PIXELS = static_cast<size_t>(WIDTH_PX) * HEIGHT_PX;

// Diagonal gradients with bands and a little noise, like a drawn title picture: it compresses
// moderately, with strings of a few values.
const std::vector<uint8_t>& pictureValues() {
    static const std::vector<uint8_t> values = [] {
        std::vector<uint8_t> v(PIXELS);
        uint32_t noise = 2024;
        for (int y = 0; y < HEIGHT_PX; ++y) {
            for (int x = 0; x < WIDTH_PX; ++x) {
                noise = noise * 1103515245u + 12345u;
                const uint32_t band = static_cast<uint32_t>((x / 24 + y / 20) % 4) * 48u;
                const uint32_t ramp = static_cast<uint32_t>(x + 2 * y) / 8u;
                const uint32_t jitter = ((noise >> 16) % 8u == 0) ? (noise >> 20) % 4u : 0u;
                v[static_cast<size_t>(y) * WIDTH_PX + static_cast<size_t>(x)] =
                    static_cast<uint8_t>(band + ramp + jitter);
            }
        }
        return v;
    }();
    return values;
}

const std::vector<uint8_t>& pictureStream() {
    static const std::vector<uint8_t> stream =
        rovan::encodeLzwStream(pictureValues().data(), pictureValues().size(), 8);
    return stream;
}

void putLittleEndian16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// GIF89a with a logical screen of the picture's size, a global colour table of 256 entries, one
// image descriptor for the whole screen, the LZW stream and the trailer.
std::vector<uint8_t> gifContainer(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    putLittleEndian16(gif, WIDTH_PX);
    putLittleEndian16(gif, HEIGHT_PX);
    gif.push_back(0xF7); // global colour table, 8 bits of colour resolution, 2^(7+1) entries
    gif.push_back(0);    // background colour
    gif.push_back(0);    // no aspect ratio
    for (int i = 0; i < 256; ++i) {
        gif.insert(gif.end(),
                   {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    }
    gif.push_back(0x2C); // image separator
    putLittleEndian16(gif, 0);
    putLittleEndian16(gif, 0);
    putLittleEndian16(gif, WIDTH_PX);
    putLittleEndian16(gif, HEIGHT_PX);
    gif.push_back(0); // no local colour table, not interlaced
    gif.insert(gif.end(), stream.begin(), stream.end());
    gif.push_back(0x3B); // trailer
    return gif;
}

// The memory row sink both decoders write into.
struct MemoryPicture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(PIXELS);
    int nextRow = 0;
};

void storeRow(void* context, const uint8_t* values, int count) {
    MemoryPicture& picture = *static_cast<MemoryPicture*>(context);
    if (picture.nextRow < HEIGHT_PX) {
        std::memcpy(picture.pixels.data() + static_cast<size_t>(picture.nextRow) * WIDTH_PX, values,
                    static_cast<size_t>(std::min(count, WIDTH_PX)));
    }
    ++picture.nextRow;
}

bool decodedExactly(const MemoryPicture& picture) {
    return picture.nextRow == HEIGHT_PX && picture.pixels == pictureValues();
}

void BM_DecodePictureRovan(benchmark::State& state) {
    const std::vector<uint8_t>& stream = pictureStream();
    std::vector<uint8_t> bytes = stream; // fmemopen wants a writable buffer
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) {
        state.SkipWithError("fmemopen failed");
        return;
    }
    MemoryPicture picture;
    rovan::FileResult result;
    for (auto _ : state) {
        std::fseek(file, 0, SEEK_SET);
        picture.nextRow = 0;
        result = rovan::decodeLzwRows(file, WIDTH_PX, &storeRow, &picture);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    std::fclose(file);
    if (!result.ok() || !decodedExactly(picture)) {
        state.SkipWithError("the picture did not decode exactly");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(PIXELS));
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_DecodePictureRovan);

struct MemoryReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* out, int count) {
    MemoryReader& reader = *static_cast<MemoryReader*>(gif->UserData);
    const size_t taken = std::min(static_cast<size_t>(count), reader.size - reader.position);
    std::memcpy(out, reader.data + reader.position, taken);
    reader.position += taken;
    return static_cast<int>(taken);
}

// Opens the container and decodes its one image row by row into the sink. Returns whether every
// step succeeded.
bool decodeWithGiflib(const std::vector<uint8_t>& container, MemoryPicture& picture,
                      std::vector<GifPixelType>& line) {
    MemoryReader reader;
    reader.data = container.data();
    reader.size = container.size();
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &readGifBytes, &error);
    if (gif == nullptr) {
        return false;
    }
    bool ok = false;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_OK && type == IMAGE_DESC_RECORD_TYPE &&
        DGifGetImageDesc(gif) == GIF_OK) {
        ok = true;
        picture.nextRow = 0;
        for (int y = 0; y < HEIGHT_PX && ok; ++y) {
            ok = DGifGetLine(gif, line.data(), WIDTH_PX) == GIF_OK;
            storeRow(&picture, line.data(), WIDTH_PX);
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

void BM_DecodePictureGiflib(benchmark::State& state) {
    const std::vector<uint8_t> container = gifContainer(pictureStream());
    MemoryPicture picture;
    std::vector<GifPixelType> line(WIDTH_PX);
    bool ok = true;
    for (auto _ : state) {
        ok = decodeWithGiflib(container, picture, line) && ok;
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    if (!ok || !decodedExactly(picture)) {
        state.SkipWithError("giflib did not decode the picture exactly");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(PIXELS));
}
BENCHMARK(BM_DecodePictureGiflib);

} // namespace
