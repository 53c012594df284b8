/* POSIX side of the recorder's system services: the native twin, which
 * the desk host and the tests load as they load the plug-in. */
#include "recorder/recorder_platform.h"
#include "recorder/recording.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

/* No C++ library strings here: their shared pieces would keep the
 * recorder loaded after the host unloads it. */
char path[4096];

/* A file beside the recorder, in path; false when it does not fit. */
bool Beside(const char *name)
{
    Dl_info info;
    // Looking up a function of this module gives the path of the recorder's own library, whatever
    // program has loaded it.
    if (!dladdr(reinterpret_cast<void *>(&RecOpenPlugin), &info) || !info.dli_fname)
        return false;
    const char *slash = strrchr(info.dli_fname, '/');
    // The count takes in the slash: "/train/x.so" gives 7, so the name lands right after
    // "/train/". Without a slash it is 0 and the bare name remains.
    int folder = slash ? static_cast<int>(slash - info.dli_fname + 1) : 0;
    int length = snprintf(path, sizeof path, "%.*s%s", folder, info.dli_fname, name);
    // snprintf returns the length it needed, so a result of sizeof path or more means the path was
    // cut.
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

void *pluginModule = nullptr;

} // namespace

bool RecOpenPlugin(PluginExports &exports)
{
    if (!pluginModule && Beside(REC_PLUGIN_FILE))
        pluginModule = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!pluginModule)
        return false;
    return FindPluginExports([](const char *name) { return dlsym(pluginModule, name); }, exports);
}

void RecClosePlugin()
{
    if (pluginModule)
        dlclose(pluginModule);
    pluginModule = nullptr;
}

bool RecReadConfig(char *buffer, uint32_t size, uint32_t *length)
{
    *length = 0;
    const char *given = getenv("VARN_ZAD1_CFG");
    // An empty variable counts as unset. One that names an unreadable file gives false, without
    // falling back to the file beside the recorder.
    FILE *file = given && *given ? fopen(given, "rb") : Beside("Varn_Zad1.cfg") ? fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    *length = static_cast<uint32_t>(fread(buffer, 1, size, file));
    fclose(file);
    return true;
}

RecFile RecCreateFile()
{
    char name[64];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    for (int n = 1; n < 100; n++) {
        // strftime's count leaves out the terminator, so the suffix overwrites it: after the 25
        // characters of the stamp comes ".atsrec", or "-2.atsrec" on the second try.
        size_t stamp = strftime(name, sizeof name, "Varn_Zad1-%Y%m%d-%H%M%S", &local);
        snprintf(name + stamp, sizeof name - stamp, n == 1 ? ".atsrec" : "-%d.atsrec", n);
        if (!Beside(name))
            return nullptr;
        // O_EXCL makes a taken name fail with EEXIST, so an earlier recording is never overwritten
        // and the next number is tried.
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Descriptor 0 is valid but would read as nullptr, the mark of failure, so handles carry
        // the descriptor plus one.
        if (fd >= 0)
            return reinterpret_cast<RecFile>(static_cast<intptr_t>(fd) + 1);
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

bool RecWrite(RecFile file, const void *data, uint32_t size)
{
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        // write may take only part of the data; the loop goes on with the rest.
        ssize_t put = write(fd, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        size -= static_cast<uint32_t>(put);
    }
    return true;
}

void RecClose(RecFile file)
{
    close(static_cast<int>(reinterpret_cast<intptr_t>(file) - 1));
}

void RecHostProgram(char *buffer, uint32_t size)
{
    // readlink adds no terminator, hence the byte kept free; a failure returns -1 and leaves an
    // empty string.
    ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
    buffer[length > 0 ? length : 0] = '\0';
}
