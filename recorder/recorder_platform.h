/* What the recorder needs of the system, beside it in its own folder: the
 * plug-in to forward to, the configuration the plug-in reads, and a new
 * file to record into. One Win32 and one POSIX side; paths stay in the
 * system's own form (UTF-16 on Windows) inside them. */
#pragma once
#include <cstdint>

#include "atshost/backend/plugin_exports.h"

typedef void *RecFile;

/* Loads the plug-in beside the recorder and finds its sixteen entry points. */
bool RecOpenPlugin(PluginExports &exports);
/* Unloads it, as the host unloads the recorder: the plug-in's own unload
 * releases what it holds. */
void RecClosePlugin();

/* The plug-in's configuration: the file that VARN_ZAD1_CFG names where the
 * plug-in reads that one (every build but the 32-bit DLL; the openBVE
 * adapter sets it), else the one beside the recorder. Up to size bytes of
 * it, their count in *length; false when there is no such file. */
bool RecReadConfig(char *buffer, uint32_t size, uint32_t *length);

/* A file of its own beside the recorder, named after the local time, or
 * nullptr when none can be made. */
RecFile RecCreateFile();
bool RecWrite(RecFile file, const void *data, uint32_t size);
void RecClose(RecFile file);

/* The host's program, as UTF-8: up to size - 1 bytes and a terminator. */
void RecHostProgram(char *buffer, uint32_t size);
