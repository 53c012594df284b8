/* sound.cfg: which file each of the plug-in's sound indices plays, from
 * its [Ats] (or [Plugin]) section, and the entries the simulator drops. */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "check/checker.h"

struct SoundEntry {
    int line;
    int64_t index;
    std::string file; /* as written; may be empty */
};

struct SoundCfg {
    std::vector<SoundEntry> plugin; /* the last entry of an index wins */
    std::vector<SoundEntry> files;  /* every file named in any section */
    std::vector<Diagnostic> diagnostics;
};

SoundCfg ParseSoundCfg(const std::string &bytes);

/* The files the simulator looks for when nothing maps indices 0 ... 5. */
enum { DEFAULT_PLUGIN_SOUNDS = 6 };
const char *DefaultPluginSound(int64_t index);
