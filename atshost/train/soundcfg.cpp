/*
 * Reads a sound.cfg into the sounds the plug-in can play, a list of the files it names, and
 * findings about lines that have no effect. ParseSoundCfg walks the sections that TrainSections
 * splits off; indexed lines of [Ats] and [Plugin] go through ReadPluginEntry, which uses one index
 * map for both sections, so a later line replaces an earlier one in either. DefaultPluginSound
 * stands apart and answers from a fixed table.
 */
#include "train/soundcfg.h"

#include <map>

#include "train/trainfile.h"

namespace {

/* Sections whose keys are indices; every other section names its sounds. */
const char *const INDEXED[] = {"run", "flange", "motor", "ats", "plugin"};
const char *const NAMED[] = {"switch", "brake", "compressor", "suspension", "horn", "door",
                             "buzzer", "pilotlamp", "brakehandle", "mastercontroller", "reverser",
                             "breaker", "windscreen", "others", "requeststop", "touch", "loop"};

bool OneOf(const std::string &name, const char *const *list, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (name == list[i])
            return true;
    return false;
}

// Accepts an optional '-' and digits, at most 10 characters in all, so the value fits 64 bits and
// stoll cannot overflow. "+3", "-" and "1.5" are no index, and index then keeps the caller's
// value.
bool Index(const std::string &key, int64_t &index)
{
    if (key.empty() || key.size() > 10)
        return false;
    size_t at = key[0] == '-' ? 1 : 0;
    if (at == key.size() || key.find_first_not_of("0123456789", at) != std::string::npos)
        return false;
    index = std::stoll(key);
    return true;
}

void ReadPluginEntry(const SectionEntry &e, int64_t index, std::map<int64_t, size_t> &byIndex,
                     SoundCfg &cfg)
{
    if (index < 0) {
        cfg.diagnostics.push_back({e.line, SEV_ERROR, "a negative index names no sound"});
        return;
    }
    // Only a warning: the entry is still recorded below, so cfg.plugin may hold indices of 256 and
    // more.
    if (index >= 256)
        cfg.diagnostics.push_back({e.line, SEV_WARNING,
                                   "index " + std::to_string(index) +
                                       ": the plug-in's sound array has only 256 elements, so it "
                                       "never plays this"});
    if (e.value.empty())
        cfg.diagnostics.push_back({e.line, SEV_WARNING,
                                   "no file for index " + std::to_string(index) +
                                       ": the sound stays silent"});
    auto earlier = byIndex.find(index);
    if (earlier != byIndex.end()) {
        cfg.diagnostics.push_back({e.line, SEV_WARNING,
                                   "index " + std::to_string(index) +
                                       " was already given on line " +
                                       std::to_string(cfg.plugin[earlier->second].line) +
                                       "; this last one wins"});
        // Replaced in place, so cfg.plugin has one entry per index and the positions in byIndex
        // stay right; the message above had to read the old line number first.
        cfg.plugin[earlier->second] = {e.line, index, e.value};
        return;
    }
    // A position, not a pointer, because push_back may move the elements.
    byIndex[index] = cfg.plugin.size();
    cfg.plugin.push_back({e.line, index, e.value});
}

} // namespace

SoundCfg ParseSoundCfg(const std::string &bytes)
{
    SoundCfg cfg;
    std::map<int64_t, size_t> byIndex;
    for (const Section &section : TrainSections(bytes)) {
        bool plugin = section.name == "ats" || section.name == "plugin";
        bool indexed = OneOf(section.name, INDEXED, sizeof INDEXED / sizeof *INDEXED);
        if (section.line && !indexed && !OneOf(section.name, NAMED, sizeof NAMED / sizeof *NAMED))
            cfg.diagnostics.push_back({section.line, SEV_WARNING,
                                       "unknown section '" + section.name +
                                           "': the simulator skips it"});
        for (const SectionEntry &e : section.entries) {
            int64_t index = 0;
            bool isIndex = Index(e.key, index);
            if (!e.value.empty() && section.line)
                cfg.files.push_back({e.line, index, e.value});
            if (plugin && isIndex)
                ReadPluginEntry(e, index, byIndex, cfg);
            else if (isIndex && !indexed)
                cfg.diagnostics.push_back(
                    {e.line, SEV_WARNING,
                     section.line ? "an indexed line in [" + section.name +
                                        "], which has named entries: the simulator drops it; "
                                        "plug-in sounds belong in [Ats]"
                                  : "an indexed line before any section: the simulator drops "
                                    "it; plug-in sounds belong in [Ats]"});
        }
    }
    return cfg;
}

// Gives nullptr outside 0 to 5, so a caller must test the result.
const char *DefaultPluginSound(int64_t index)
{
    static const char *const names[DEFAULT_PLUGIN_SOUNDS] = {"ats.wav",   "atscnt.wav", "ding.wav",
                                                             "toats.wav", "toatc.wav",  "eb.wav"};
    return index >= 0 && index < DEFAULT_PLUGIN_SOUNDS ? names[index] : nullptr;
}
