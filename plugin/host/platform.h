/* The few services of the operating system the plug-in needs: where the
 * library lies and reading a file. One Win32 and one POSIX side with the
 * same contract, so the same plug-in code runs natively in tests. */
#pragma once
#include <cstdint>

typedef void *PlatformFile;

/* A character of a file name: UTF-16 on Windows, whose wide calls take any
 * folder name (the ANSI ones lose those outside the system's code page),
 * a byte elsewhere. */
#if defined(_WIN32)
typedef wchar_t PlatformChar;
#else
typedef char PlatformChar;
#endif

/* Full path of the loaded module with the file name moduleName (plain
 * ASCII), or of the process's executable when no such module is loaded.
 * Writes at most size - 1 characters and a terminator; returns the path's
 * length, size when it did not fit (the buffer then holds no usable path),
 * 0 on failure. */
uint32_t PlatformModulePath(const char *moduleName, PlatformChar *buffer, uint32_t size);

/* The configuration file that the process's environment variable
 * VARN_ZAD1_CFG names, for a host that loads this build from elsewhere than
 * the train's configuration (the openBVE adapter). The same contract as
 * PlatformModulePath; 0 when the variable is not set, and always in the
 * 32-bit Windows DLL, whose lookup stays the one its simulator knows. */
uint32_t PlatformGivenConfigPath(PlatformChar *buffer, uint32_t size);

/* Opens an existing file for reading, or returns nullptr. */
PlatformFile PlatformOpen(const PlatformChar *path);

/* Reads up to size bytes; false on a read error. *got is 0 at the end. */
bool PlatformRead(PlatformFile file, void *buffer, uint32_t size, uint32_t *got);

void PlatformClose(PlatformFile file);
