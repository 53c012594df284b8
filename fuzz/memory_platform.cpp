/* Platform layer over a configuration file held in memory. */
#include <cstring>

#include "config_source.h"
#include "plugin/host/platform.h"

namespace {

const char MODULE_PATH[] = "/fuzz/Varn_Zad1.dll";
const char CONFIG_PATH[] = "/fuzz/Varn_Zad1.cfg";

struct MemoryFile {
    const uint8_t *data;
    size_t size;
    size_t position;
};

MemoryFile file;

} // namespace

void SetConfigBytes(const uint8_t *data, size_t size)
{
    file = MemoryFile{data, size, 0};
}

uint32_t PlatformModulePath(const char *, char *buffer, uint32_t size)
{
    uint32_t length = sizeof MODULE_PATH - 1;
    // The terminating zero must fit too: the path has 19 characters, so a buffer of 19 bytes gets
    // 0 and one of 20 succeeds.
    if (size <= length)
        return 0;
    memcpy(buffer, MODULE_PATH, sizeof MODULE_PATH);
    return length;
}

/* The fuzzed file is always the one beside the library. */
uint32_t PlatformGivenConfigPath(PlatformChar *, uint32_t)
{
    return 0;
}

PlatformFile PlatformOpen(const char *path)
{
    if (strcmp(path, CONFIG_PATH) != 0)
        return nullptr;
    // Every open hands out the same object, so it starts again at the first byte, and a second
    // open would also rewind a reader still at work.
    file.position = 0;
    return &file;
}

bool PlatformRead(PlatformFile handle, void *buffer, uint32_t size, uint32_t *got)
{
    MemoryFile *f = static_cast<MemoryFile *>(handle);
    size_t left = f->size - f->position;
    size_t count = size < left ? size : left;
    // An empty file may come with a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (count)
        memcpy(buffer, f->data + f->position, count);
    f->position += count;
    *got = static_cast<uint32_t>(count);
    // The end of the file is a success with *got at 0, not a failure.
    return true;
}

void PlatformClose(PlatformFile) {}
