/* Win32 side of the recorder's system services. Every path goes through
 * the wide functions, so that a train folder of any name works. */
#include "recorder/recorder_platform.h"
#include "recorder/recording.h"

#include <windows.h>

#include <cwchar>

namespace {

/* The recorder's own folder with its backslash, and the length of that. */
size_t OwnFolder(wchar_t *path, size_t size)
{
    HMODULE self = nullptr;
    // An address inside this module finds the recorder's DLL rather than the host's program. The
    // reference count stays as it was, since an extra reference would keep the recorder loaded
    // after the host frees it.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&RecOpenPlugin), &self))
        return 0;
    DWORD length = GetModuleFileNameW(self, path, static_cast<DWORD>(size));
    // A path that does not fit is cut and reported with the full buffer size, so that counts as
    // failure too.
    if (length == 0 || length >= size)
        return 0;
    // Cuts back to just after the last separator: "C:\train\a.dll" becomes "C:\train\", length 9.
    while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/')
        length--;
    path[length] = L'\0';
    return length;
}

/* A file beside the recorder: false when the path does not fit. */
bool Beside(const wchar_t *name, wchar_t *path, size_t size)
{
    size_t folder = OwnFolder(path, size);
    // An equal length is refused as well, because the terminator needs a place.
    if (folder == 0 || folder + wcslen(name) >= size)
        return false;
    wcscpy(path + folder, name);
    return true;
}

HMODULE pluginModule = nullptr;

const size_t PATH_SIZE = 32768;
// Shared by the functions below and kept off the stack for its size; each fills it anew, so no
// path in it outlasts the next call.
wchar_t pathBuffer[PATH_SIZE];

} // namespace

bool RecOpenPlugin(PluginExports &exports)
{
    // The empty wide literal joins with the narrow file name and makes the whole a wide string.
    if (!pluginModule && Beside(L"" REC_PLUGIN_FILE, pathBuffer, PATH_SIZE))
        pluginModule = LoadLibraryW(pathBuffer);
    if (!pluginModule)
        return false;
    return FindPluginExports(
        [](const char *name) { return reinterpret_cast<void *>(GetProcAddress(pluginModule, name)); },
        exports);
}

/* Called while the recorder itself is being unloaded: the plug-in was
 * loaded by the recorder alone, so its unload runs here too. */
void RecClosePlugin()
{
    if (pluginModule)
        FreeLibrary(pluginModule);
    pluginModule = nullptr;
}

bool RecReadConfig(char *buffer, uint32_t size, uint32_t *length)
{
    *length = 0;
#if defined(_WIN64)
    DWORD given = GetEnvironmentVariableW(L"VARN_ZAD1_CFG", pathBuffer, PATH_SIZE);
    // The result is 0 for an unset variable and the size needed for one too long; either way the
    // file beside the recorder is taken instead.
    if ((given == 0 || given >= PATH_SIZE) && !Beside(L"Varn_Zad1.cfg", pathBuffer, PATH_SIZE))
        return false;
#else
    if (!Beside(L"Varn_Zad1.cfg", pathBuffer, PATH_SIZE))
        return false;
#endif
    // Sharing for writing lets the file open even while another program holds it open for writing.
    HANDLE file = CreateFileW(pathBuffer, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD got = 0;
    // Ends at a full buffer, a failed read or the end of the file, where ReadFile succeeds with 0
    // bytes. Each read asks only for the room left.
    while (*length < size && ReadFile(file, buffer + *length, size - *length, &got, nullptr) && got > 0)
        *length += got;
    CloseHandle(file);
    return true;
}

RecFile RecCreateFile()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t name[64];
    for (int n = 1; n < 100; n++) {
        if (n == 1)
            swprintf(name, 64, L"Varn_Zad1-%04u%02u%02u-%02u%02u%02u.atsrec", t.wYear, t.wMonth,
                     t.wDay, t.wHour, t.wMinute, t.wSecond);
        else
            swprintf(name, 64, L"Varn_Zad1-%04u%02u%02u-%02u%02u%02u-%d.atsrec", t.wYear, t.wMonth,
                     t.wDay, t.wHour, t.wMinute, t.wSecond, n);
        if (!Beside(name, pathBuffer, PATH_SIZE))
            return nullptr;
        // CREATE_NEW refuses an existing name, so no recording is overwritten; other programs may
        // read the file while it grows.
        HANDLE file = CreateFileW(pathBuffer, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // Failure here is INVALID_HANDLE_VALUE, not null, so it must not be passed on: callers
        // test a RecFile against nullptr.
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Only a taken name is worth another number; other errors end the search.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return nullptr;
    }
    return nullptr;
}

bool RecWrite(RecFile file, const void *data, uint32_t size)
{
    DWORD put = 0;
    // A short write counts as failure, on which the recorder closes the file.
    return WriteFile(static_cast<HANDLE>(file), data, size, &put, nullptr) && put == size;
}

void RecClose(RecFile file)
{
    CloseHandle(static_cast<HANDLE>(file));
}

void RecHostProgram(char *buffer, uint32_t size)
{
    // Set first, so that the early return still leaves a valid string.
    buffer[0] = '\0';
    DWORD length = GetModuleFileNameW(nullptr, pathBuffer, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE)
        return;
    // With an explicit length no terminator is converted, so it is added below. A name too long
    // for the buffer returns 0 and ends up empty, not cut.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, pathBuffer, static_cast<int>(length), buffer,
                                    static_cast<int>(size) - 1, nullptr, nullptr);
    buffer[bytes > 0 ? bytes : 0] = '\0';
}
