// Message catalogue files (german.msg, english.msg): the reader must refuse every damaged file
// without reading outside it, and every text it accepts must format safely.
#include "shell/catalogue.h"
#include "ui/message_format.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rovan::MessageCatalogue catalogue;
    const char* why = nullptr;
    if (rovan::parseCatalogue(data, size, catalogue, &why) == 0) {
        return 0;
    }
    char buffer[rovan::MESSAGE_BUFFER_SIZE];
    const int count = static_cast<int>(catalogue.entries.size());
    for (int entry = -1; entry <= count; ++entry) {
        const char* text = rovan::catalogueText(catalogue, entry);
        rovan::formatMessage(buffer, sizeof buffer, text, text);
    }
    return 0;
}
