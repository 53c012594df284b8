/* Win32 side of the platform layer. */
#include "platform.h"

#include <windows.h>

uint32_t PlatformModulePath(const char *moduleName, char *buffer, uint32_t size)
{
    HMODULE module = GetModuleHandleA(moduleName);
    DWORD length = GetModuleFileNameA(module, buffer, size);
    /* A truncated path is reported as filling the buffer (older systems do
     * not even terminate it), so terminate it and say it did not fit. */
    if (length >= size) {
        buffer[size - 1] = '\0';
        return size;
    }
    return length;
}

PlatformFile PlatformOpen(const char *path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool PlatformRead(PlatformFile file, void *buffer, uint32_t size, uint32_t *got)
{
    DWORD count = 0;
    BOOL ok = ReadFile(static_cast<HANDLE>(file), buffer, size, &count, nullptr);
    *got = count;
    return ok != 0;
}

void PlatformClose(PlatformFile file)
{
    CloseHandle(static_cast<HANDLE>(file));
}
