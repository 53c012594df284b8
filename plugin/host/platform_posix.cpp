/* POSIX side of the platform layer: the module is found by its file name
 * among the loaded objects, as the Win32 loader finds it. */
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace {

// The path stays null until a match and then borrows the loader's own string, so nothing here
// frees it.
struct ModuleSearch {
    const char *name;
    const char *path;
};

const char *BaseName(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int MatchModule(struct dl_phdr_info *info, size_t, void *data)
{
    ModuleSearch *search = static_cast<ModuleSearch *>(data);
    if (info->dlpi_name && strcmp(BaseName(info->dlpi_name), search->name) == 0) {
        search->path = info->dlpi_name;
        // A nonzero result ends dl_iterate_phdr's walk, so the first module with the name wins.
        return 1;
    }
    return 0;
}

// Needs size of at least 1, which both callers check, or size - 1 would wrap. With size 5, a
// 4-character path fits and returns 4; a 5-character one is cut to 4 and returns 5.
uint32_t CopyPath(const char *path, size_t length, char *buffer, uint32_t size)
{
    if (length >= size) {
        memcpy(buffer, path, size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    memcpy(buffer, path, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

} // namespace

uint32_t PlatformModulePath(const char *moduleName, PlatformChar *buffer, uint32_t size)
{
    if (size == 0)
        return 0;
    ModuleSearch search = {moduleName, nullptr};
    dl_iterate_phdr(MatchModule, &search);
    if (search.path)
        return CopyPath(search.path, strlen(search.path), buffer, size);

    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
    // readlink adds no terminator and cuts silently, so a completely filled buffer counts as
    // failure.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof exe)
        return 0;
    return CopyPath(exe, static_cast<size_t>(length), buffer, size);
}

uint32_t PlatformGivenConfigPath(PlatformChar *buffer, uint32_t size)
{
    const char *given = getenv("VARN_ZAD1_CFG");
    if (size == 0 || !given || !*given)
        return 0;
    return CopyPath(given, strlen(given), buffer, size);
}

PlatformFile PlatformOpen(const PlatformChar *path)
{
    // Close-on-exec keeps the descriptor out of programs the host process starts.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    /* Keep descriptor 0 apart from the null handle. */
    return reinterpret_cast<PlatformFile>(static_cast<intptr_t>(fd) + 1);
}

// Undoes the offset of PlatformOpen: handle 1 is descriptor 0.
static int Descriptor(PlatformFile file)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
}

bool PlatformRead(PlatformFile file, void *buffer, uint32_t size, uint32_t *got)
{
    ssize_t count;
    // A signal may interrupt the read before any byte arrives; that is retried, not reported as an
    // error.
    do {
        count = read(Descriptor(file), buffer, size);
    } while (count < 0 && errno == EINTR);
    *got = count > 0 ? static_cast<uint32_t>(count) : 0;
    // A count of 0 is the end of the file and still succeeds.
    return count >= 0;
}

void PlatformClose(PlatformFile file)
{
    close(Descriptor(file));
}
