/* Win32 side of the platform layer. */
#include "platform.h"

#include <windows.h>

#include <cstdlib>
#include <new>

uint32_t PlatformModulePath(const char *moduleName, PlatformChar *buffer, uint32_t size)
{
    /* The module's name is plain ASCII: widening is a copy. */
    wchar_t name[MAX_PATH];
    uint32_t at = 0;
    for (; moduleName[at] && at + 1 < MAX_PATH; at++)
        name[at] = static_cast<unsigned char>(moduleName[at]);
    name[at] = L'\0';
    HMODULE module = GetModuleHandleW(name);
    DWORD length = GetModuleFileNameW(module, buffer, size);
    /* A truncated path is reported as filling the buffer (older systems do
     * not even terminate it), so terminate it and say it did not fit. */
    if (length >= size) {
        buffer[size - 1] = '\0';
        return size;
    }
    return length;
}

uint32_t PlatformGivenConfigPath(PlatformChar *buffer, uint32_t size)
{
#if defined(_WIN64)
    /* The process's own environment, where the adapter sets it: the C
     * runtime's copy is taken once at its start. */
    DWORD length = GetEnvironmentVariableW(L"VARN_ZAD1_CFG", buffer, size);
    if (length == 0 || size == 0)
        return 0;
    if (length >= size) {
        buffer[size - 1] = L'\0';
        return size;
    }
    return length;
#else
    (void)buffer;
    (void)size;
    return 0;
#endif
}

PlatformFile PlatformOpen(const PlatformChar *path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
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

/* Allocation goes straight to the C runtime. The compiler's own operator new
 * throws on failure, and linking it in brings the whole exception machinery
 * and its diagnostics along: most of the DLL's size, for a failure that the
 * plug-in handles through the nothrow forms. */

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return malloc(size ? size : 1);
}

void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}

/* Without exceptions a failed plain new can only end the process, as the
 * compiler's own would. */
void *operator new(size_t size)
{
    void *block = operator new(size, std::nothrow);
    if (!block)
        abort();
    return block;
}

void *operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void *block) noexcept
{
    free(block);
}

void operator delete[](void *block) noexcept
{
    free(block);
}

void operator delete(void *block, size_t) noexcept
{
    free(block);
}

void operator delete[](void *block, size_t) noexcept
{
    free(block);
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    free(block);
}

void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    free(block);
}
