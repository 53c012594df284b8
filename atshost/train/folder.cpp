#include "train/folder.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "train/atscfg.h"
#include "train/cab.h"
#include "train/soundcfg.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

const char PLUGIN_FILE[] = "varn_zad1.dll";

struct Checking {
    std::string folder;
    TrainFolder &out;
    void Add(const std::string &file, const Diagnostic &d) { out.diagnostics.push_back({file, d}); }
    void AddAll(const std::string &file, const std::vector<Diagnostic> &found)
    {
        for (const Diagnostic &d : found)
            Add(file, d);
    }
    std::string Relative(const std::string &path) const
    {
        return PathToGenericUtf8(PathFromUtf8(path).lexically_relative(PathFromUtf8(folder)));
    }
};

void ReadTrainDat(Checking &c)
{
    std::string path = TrainFindFile(c.folder, "train.dat"), bytes;
    if (path.empty() || !TrainReadFile(path, bytes)) {
        c.Add("train.dat", {0, SEV_ERROR, "missing: the simulator does not take the folder as a train"});
        return;
    }
    c.out.hasTrainDat = true;
    c.out.train = ParseTrainDat(bytes);
    c.AddAll(c.Relative(path), c.out.train.diagnostics);
}

/* ats.cfg and the DLL it names; sets dllPath when there is one to check. */
void ReadAtsCfg(Checking &c)
{
    std::string path = TrainFindFile(c.folder, "ats.cfg"), bytes;
    if (path.empty() || !TrainReadFile(path, bytes)) {
        c.Add("ats.cfg", {0, SEV_WARNING,
                          "missing: the simulator drives the train with its built-in safety "
                          "systems, not with the plug-in"});
        return;
    }
    std::string file = c.Relative(path);
    AtsCfg ats = ParseAtsCfg(bytes);
    c.AddAll(file, ats.diagnostics);
    if (!ats.diagnostics.empty())
        return;
    c.out.pluginName = ats.path;
    std::string dll = TrainFindFile(c.folder, ats.path);
    if (dll.empty()) {
        /* A folder made ready for the plug-in before its build is copied
         * in is the usual state while a train is written: say what to do,
         * but do not fail the check for it. Any other name is a mistake. */
        size_t slash = ats.path.find_last_of("\\/");
        std::string named = slash == std::string::npos ? ats.path : ats.path.substr(slash + 1);
        if (TrainLower(named) == PLUGIN_FILE)
            c.Add(file, {1, SEV_NOTE, "'" + ats.path + "' is not installed here yet: copy the "
                                      "32-bit Varn_Zad1.dll into the folder; until then the "
                                      "simulator falls back to its built-in safety systems"});
        else
            c.Add(file, {1, SEV_ERROR, "'" + ats.path + "' is not in the folder: the simulator "
                                                        "falls back to its built-in safety systems"});
        return;
    }
    int bits = PeMachineBits(dll);
    if (bits != 32) {
        c.Add(file, {1, SEV_ERROR,
                     "'" + ats.path + "' is " +
                         (bits == 64 ? "a 64-bit DLL: the simulator loads only 32-bit (i386) "
                                       "plug-ins"
                                     : "not a Windows DLL") });
        return;
    }
    if (TrainLower(PathToUtf8(PathFromUtf8(dll).filename())) != PLUGIN_FILE)
        c.Add(file, {1, SEV_WARNING,
                     "the DLL is named '" + PathToUtf8(PathFromUtf8(dll).filename()) +
                         "': under any name but Varn_Zad1.dll the plug-in does not find its "
                         "configuration and reads the simulator's own .cfg instead"});
    c.out.dllPath = dll;
}

/* The configuration the plug-in reads: its own path with "cfg" in place of
 * the last three letters. */
void ReadPluginCfg(Checking &c)
{
    std::string dll = c.out.dllPath.empty()
                          ? PathToUtf8(PathFromUtf8(c.folder) / PathFromUtf8(c.out.pluginName))
                          : c.out.dllPath;
    std::string name = PathToUtf8(PathFromUtf8(dll).filename());
    if (name.size() < 3)
        return;
    std::string path = TrainFindFile(PathToUtf8(PathFromUtf8(dll).parent_path()),
                                     name.substr(0, name.size() - 3) + "cfg");
    std::string bytes;
    if (path.empty() || !TrainReadFile(path, bytes)) {
        c.Add(c.Relative(dll.substr(0, dll.size() - 3) + "cfg"),
              {0, SEV_WARNING, "missing: the plug-in keeps every default, so every device "
                               "stays off"});
        return;
    }
    c.out.cfgPath = path;
    c.out.hasCfg = true;
    c.out.cfg = ParseCfg(bytes);
}

/* What a panel element written by a key shows. */
bool WritesMoreThanOnOff(ConfigKey key)
{
    return key == K_reverserindex || key == K_effectivervrindex || key == K_gearindicator ||
           ((InfoOf(key).flags & KEY_GAUGE) && key != K_dropstartindex);
}

bool WritesCount(ConfigKey key)
{
    return key == K_travelmeter100 || key == K_travelmeter10 || key == K_travelmeter1 ||
           key == K_travelmeter01 || key == K_travelmeter001;
}

/* Uses of one kind, in force and in the arrays, by index. */
std::map<int64_t, std::vector<CfgUse>> UsesOf(const CfgFile &cfg, SlotKind kind)
{
    std::map<int64_t, std::vector<CfgUse>> byIndex;
    for (const CfgUse &use : CfgUses(cfg))
        if (use.kind == kind && use.index >= 0 && use.index < 256 && CfgUseLine(cfg, use))
            byIndex[use.index].push_back(use);
    return byIndex;
}

void CheckCabRead(Checking &c, const CabRead &read, const std::vector<CfgUse> *writers,
                  const std::string &cfgFile)
{
    if (read.index < 0 || read.index >= 256)
        return;
    if (!writers) {
        c.Add(read.file, {read.line, SEV_WARNING,
                          "'" + read.text + "' reads plug-in element " + std::to_string(read.index) +
                              ", which " + cfgFile + " does not write: it always shows 0"});
        return;
    }
    for (const CfgUse &use : *writers) {
        ConfigKey key = use.key;
        if ((read.kind == CAB_LAMP || read.kind == CAB_TWO_STATE) && WritesMoreThanOnOff(key))
            c.Add(read.file,
                  {read.line, SEV_WARNING,
                   "'" + read.text + "' shows " + use.label + ", which writes more values than 0 and 1, on " +
                       (read.kind == CAB_LAMP ? "a PilotLamp, lit only at exactly 1"
                                              : "an object of two states, hidden at other values") +
                       ": use a DigitalNumber or a needle"});
        if (read.kind == CAB_DIGITS && !read.digitSuffix && WritesCount(key))
            c.Add(read.file, {read.line, SEV_WARNING,
                              "'" + read.text + "' shows the whole count of " + use.label +
                                  " on a DigitalNumber without a digit suffix: past 9 it picks a "
                                  "frame the image does not have; write 'ats" +
                                  std::to_string(read.index) + "d0' for its last digit"});
    }
}

void CheckCab(Checking &c, const std::string &cfgFile)
{
    Cab cab = ReadCab(c.folder);
    c.out.diagnostics.insert(c.out.diagnostics.end(), cab.diagnostics.begin(), cab.diagnostics.end());
    if (!c.out.hasCfg)
        return;
    std::map<int64_t, std::vector<CfgUse>> writes = UsesOf(c.out.cfg, SLOT_PANEL);
    std::map<int64_t, bool> shown;
    for (const CabRead &read : cab.reads) {
        auto writers = writes.find(read.index);
        CheckCabRead(c, read, writers == writes.end() ? nullptr : &writers->second, cfgFile);
        shown[read.index] = true;
    }
    if (cab.files.empty() && !writes.empty()) {
        c.Add(cfgFile, {0, SEV_WARNING,
                        "the folder has no cab (panel2.cfg, panel.cfg, panel.animated): the " +
                            std::to_string(writes.size()) +
                            " panel elements the plug-in writes are shown nowhere"});
        return;
    }
    for (const auto &entry : writes)
        if (!shown.count(entry.first))
            for (const CfgUse &use : entry.second)
                c.Add(cfgFile, {CfgUseLine(c.out.cfg, use), SEV_WARNING,
                                "panel element " + std::to_string(entry.first) + " of " + use.label +
                                    " is shown by no element of the cab"});
}

bool AnyFileExists(const Checking &c, const SoundCfg &sounds)
{
    for (const SoundEntry &e : sounds.files)
        if (!TrainFindFile(c.folder, e.file).empty())
            return true;
    return false;
}

void CheckSounds(Checking &c, const std::string &cfgFile)
{
    std::string path = TrainFindFile(c.folder, "sound.cfg"), bytes;
    bool hasSoundCfg = !path.empty() && TrainReadFile(path, bytes);
    SoundCfg sounds = hasSoundCfg ? ParseSoundCfg(bytes) : SoundCfg{};
    std::string soundFile = hasSoundCfg ? c.Relative(path) : "sound.cfg";
    c.AddAll(soundFile, sounds.diagnostics);
    /* A folder that carries none of its sound files is a skeleton (files
     * named only): checking them one by one would report every one. */
    if (AnyFileExists(c, sounds))
        for (const SoundEntry &e : sounds.plugin)
            if (!e.file.empty() && TrainFindFile(c.folder, e.file).empty())
                c.Add(soundFile, {e.line, SEV_WARNING,
                                  "'" + e.file + "' is not in the folder: sound " +
                                      std::to_string(e.index) + " stays silent"});
    if (!c.out.hasCfg)
        return;
    std::map<int64_t, bool> mapped;
    for (const SoundEntry &e : sounds.plugin)
        mapped[e.index] = true;
    for (const auto &entry : UsesOf(c.out.cfg, SLOT_SOUND)) {
        const char *fallback = DefaultPluginSound(entry.first);
        if (mapped.count(entry.first) || (fallback && !TrainFindFile(c.folder, fallback).empty()))
            continue;
        for (const CfgUse &use : entry.second)
            c.Add(cfgFile,
                  {CfgUseLine(c.out.cfg, use), SEV_WARNING,
                   "sound " + std::to_string(entry.first) + " of " + use.label +
                       (hasSoundCfg ? " is not mapped in the [Ats] section of " + soundFile
                                    : std::string(" has no sound: the folder has no sound.cfg")) +
                       (fallback ? std::string(" and holds no ") + fallback : "") +
                       ", so it stays silent"});
    }
}

void CheckPluginCfg(Checking &c, const std::string &cfgFile)
{
    CheckOptions options;
    if (c.out.hasTrainDat && c.out.train.accepted)
        options.powerNotches = c.out.train.powerNotches;
    for (const Diagnostic &d : CheckCfg(c.out.cfg, options))
        c.Add(cfgFile, d);
}

void SortByFile(TrainFolder &out)
{
    std::map<std::string, size_t> order;
    for (const TrainDiagnostic &d : out.diagnostics)
        order.emplace(d.file, order.size());
    std::stable_sort(out.diagnostics.begin(), out.diagnostics.end(),
                     [&](const TrainDiagnostic &a, const TrainDiagnostic &b) {
                         size_t fa = order[a.file], fb = order[b.file];
                         return fa != fb ? fa < fb : a.d.line < b.d.line;
                     });
}

} // namespace

TrainFolder ReadTrainFolder(const std::string &folder)
{
    TrainFolder out;
    Checking c{folder, out};
    ReadTrainDat(c);
    ReadAtsCfg(c);
    if (!out.pluginName.empty())
        ReadPluginCfg(c);
    return out;
}

TrainFolder CheckTrainFolder(const std::string &folder)
{
    TrainFolder out = ReadTrainFolder(folder);
    Checking c{folder, out};
    std::string cfgFile = out.hasCfg ? c.Relative(out.cfgPath) : "";
    if (out.hasCfg)
        CheckPluginCfg(c, cfgFile);
    CheckCab(c, cfgFile);
    CheckSounds(c, cfgFile);
    SortByFile(out);
    return out;
}

std::map<std::pair<bool, int>, std::string> TrainElementNames(const std::string &folder)
{
    std::map<std::pair<bool, int>, std::string> names;
    auto add = [&](bool sound, int64_t index, const std::string &name) {
        if (index < 0 || index >= 256 || name.empty())
            return;
        std::string &known = names[{sound, int(index)}];
        if (known.find(name) == std::string::npos)
            known += (known.empty() ? "" : ", ") + name;
    };
    for (const CabRead &read : ReadCab(folder).reads)
        add(false, read.index, read.element);
    std::string bytes, path = TrainFindFile(folder, "sound.cfg");
    if (!path.empty() && TrainReadFile(path, bytes))
        for (const SoundEntry &e : ParseSoundCfg(bytes).plugin)
            add(true, e.index, e.file);
    return names;
}
