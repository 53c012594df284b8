/* The reader of a recording on arbitrary bytes: it may refuse them, but
 * never crash or read beyond them, and every record it hands back lies
 * inside the file, after the one before, with no more writes than the
 * arrays have elements. A refusal names a byte of the file. */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "replay/recording.h"

namespace {

void Require(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "recording reader: %s\n", what);
        abort();
    }
}

/* The offset in "byte N: ...". */
size_t ErrorOffset(const std::string &error)
{
    Require(error.rfind("byte ", 0) == 0, "a refusal that names no byte");
    return std::stoul(error.substr(5));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecordingReader reader(std::vector<uint8_t>(data, data + size));
    if (!reader.ReadHeader()) {
        Require(ErrorOffset(reader.Error()) <= size, "a refusal beyond the file");
        return 0;
    }
    RecordedCall call;
    size_t last = 0;
    bool first = true;
    while (reader.Next(call)) {
        Require(call.offset < size && (first || call.offset > last), "a record out of order");
        for (const auto *writes : {&call.hostPanel, &call.hostSound, &call.pluginPanel, &call.pluginSound})
            Require(writes->size() <= ATS_ARRAY_SIZE, "more writes than elements");
        Require(call.config.size() <= size, "a configuration larger than the file");
        last = call.offset;
        first = false;
    }
    if (!reader.Error().empty())
        Require(ErrorOffset(reader.Error()) <= size, "a refusal beyond the file");
    return 0;
}
