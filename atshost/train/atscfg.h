/* ats.cfg: the one line that names the plug-in's DLL, read as the
 * simulator reads it, and the Windows image that it names. */
#pragma once
#include <string>
#include <vector>

#include "check/checker.h"

struct AtsCfg {
    /* Every CR and LF removed, nothing else trimmed; past 260 characters,
     * the first non-empty line with its ';' comment removed. */
    std::string path;
    /* What the author meant: the first line with a name, its ';' comment
     * and blanks removed; "" when no line names anything. */
    std::string meant;
    std::vector<Diagnostic> diagnostics;
};

AtsCfg ParseAtsCfg(const std::string &bytes);

/* 32 for a PE image of an i386 machine, 64 for x86-64, 0 for anything else
 * (also when the file cannot be read). */
int PeMachineBits(const std::string &path);
