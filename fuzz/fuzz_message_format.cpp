// Catalogue texts come from files outside the program, so every text a catalogue can hold is
// formatted here: formatMessage with any format, any argument and any buffer size. (The
// formatter belongs to the ui layer; it draws nothing, and this target links no display back
// end.)
//
// An input is the buffer size (byte 0), then the format up to the first 0 byte and the argument
// after it; without that 0 byte the argument is nullptr. The empty input formats nullptr with
// nullptr into a buffer of the message boxes' size.
//
// The text written is the format with the first "%s" replaced by the argument (nullptr as ""),
// each "%%" by "%", and everything else copied as it stands, cut to one byte less than the
// buffer and ended by a 0; the result is its length. No byte past the buffer is touched, and a
// buffer of 0 bytes is not written at all.
#include "read_faults.h"

#include "ui/message_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace rovan::fuzz;

// Bytes after the buffer that must keep their value.
constexpr size_t GUARD_BYTES = 16;
constexpr char GUARD = '\x5A';

// The whole text, read from the format left to right.
std::string expanded(const char* format, const char* argument) {
    std::string text;
    bool substituted = false;
    for (const char* at = format != nullptr ? format : ""; *at != '\0';) {
        if (at[0] == '%' && at[1] == '%') {
            text += '%';
            at += 2;
        } else if (at[0] == '%' && at[1] == 's' && !substituted) {
            text += argument != nullptr ? argument : "";
            substituted = true;
            at += 2;
        } else {
            text += *at;
            ++at;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string format;
    std::string argument;
    bool hasFormat = false;
    bool hasArgument = false;
    size_t bufferSize = rovan::MESSAGE_BUFFER_SIZE;
    if (data != nullptr && size > 0) {
        bufferSize = data[0];
        const char* rest = reinterpret_cast<const char*>(data + 1);
        const size_t restSize = size - 1;
        const auto end = std::find(rest, rest + restSize, '\0');
        format.assign(rest, end);
        hasFormat = true;
        if (end != rest + restSize) {
            // The argument ends at the next 0 byte, as a C string does.
            argument.assign(end + 1, std::find(end + 1, rest + restSize, '\0'));
            hasArgument = true;
        }
    }
    const char* formatText = hasFormat ? format.c_str() : nullptr;
    const char* argumentText = hasArgument ? argument.c_str() : nullptr;

    std::vector<char> buffer(bufferSize + GUARD_BYTES, GUARD);
    const size_t length = rovan::formatMessage(buffer.data(), bufferSize, formatText, argumentText);
    require(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(bufferSize), buffer.end(),
                        [](char c) { return c == GUARD; }),
            "a byte past the buffer was written");
    if (bufferSize == 0) {
        require(length == 0, "a buffer of no bytes was given a text");
        return 0;
    }
    const std::string text = expanded(formatText, argumentText);
    const size_t expectedLength = std::min(text.size(), bufferSize - 1);
    require(length == expectedLength && buffer[length] == '\0' &&
                std::memcmp(buffer.data(), text.data(), length) == 0,
            "the text written is not the format with its argument, cut to the buffer");

    require(rovan::formatMessage(nullptr, bufferSize, formatText, argumentText) == 0,
            "a missing buffer was given a text");
    return 0;
}
