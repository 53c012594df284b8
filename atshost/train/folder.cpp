/*
 * Reads a train folder, either for a run or for a full check, into one TrainFolder that gathers
 * settings, files read and diagnostics. A Checking carries that result and the mend flag through
 * the steps. train.dat and ats.cfg come first; ats.cfg leads to the DLL and the DLL to its
 * configuration, whose presence decides how much the later steps can compare. The check then sets
 * the elements and sounds the configuration writes against what the cab reads and sound.cfg maps,
 * and sorts the findings by file.
 */
#include "train/folder.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "train/atscfg.h"
#include "train/cab.h"
#include "train/soundcfg.h"
#include "train/trainxml.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

// Lower case, for comparison with TrainLower of a name; PLUGIN_NAME is the spelling used in
// messages and as the assumed name.
const char PLUGIN_FILE[] = "varn_zad1.dll";
const char PLUGIN_NAME[] = "Varn_Zad1.dll";

// Refers to the result instead of owning it, so the TrainFolder must outlive it. Both entry points
// create the two side by side, and every step adds to the same result.
struct Checking {
    std::string folder;
    TrainFolder &out;
    /* Whether a fault of ats.cfg is taken as mended to check on: the check
     * does, a run must not use what the simulator would not. */
    bool mend;
    void Add(const std::string &file, const Diagnostic &d) { out.diagnostics.push_back({file, d}); }
    void AddAll(const std::string &file, const std::vector<Diagnostic> &found)
    {
        for (const Diagnostic &d : found)
            Add(file, d);
    }
    /* Relative to the folder; a file elsewhere by its whole path. */
    std::string Relative(const std::string &path) const
    {
        // The relative path is empty when none can be formed, as between two drives, and starts
        // with ".." when the file lies outside the folder; in both cases the whole path is
        // clearer.
        std::string relative = PathToGenericUtf8(PathFromUtf8(path).lexically_relative(PathFromUtf8(folder)));
        return relative.empty() || relative.compare(0, 2, "..") == 0 ? PathToGenericUtf8(PathFromUtf8(path))
                                                                     : relative;
    }
    void Read(const std::string &path) { out.filesRead.push_back(Relative(path)); }
};

std::string FileName(const std::string &path)
{
    // ats.cfg may use either slash, so the last of both kinds counts. Without one the whole text
    // is the name.
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ReadTrainDat(Checking &c)
{
    std::string path = TrainFindFile(c.folder, "train.dat"), bytes;
    if (path.empty() || !TrainReadFile(path, bytes)) {
        c.Add("train.dat", {0, SEV_ERROR, "missing: the simulator does not take the folder as a train"});
        return;
    }
    c.Read(path);
    // Set once the file could be read, even if ParseTrainDat finds faults in it: CheckPluginCfg
    // still uses its power notches.
    c.out.hasTrainDat = true;
    c.out.train = ParseTrainDat(bytes);
    c.AddAll(c.Relative(path), c.out.train.diagnostics);
}

/* The configuration the plug-in reads: its own path with "cfg" in place of
 * the last three letters. A DLL that is missing or renamed would read no
 * file of its own, but a Varn_Zad1.cfg beside it is what the author wrote
 * for it: checked as if the DLL were in place under its name. */
void ReadPluginCfg(Checking &c, const std::string &atsFile, const std::string &base,
                   const std::string &dll)
{
    // A shorter name would make size() - 3 wrap round to a huge length.
    if (dll.size() < 3)
        return;
    // "Varn_Zad1.dll" becomes "Varn_Zad1." + "cfg". The last three characters go whatever they
    // are, and a folder in front of the name stays.
    std::string cfg = dll.substr(0, dll.size() - 3) + "cfg", bytes;
    std::string path = TrainFindFile(base, cfg);
    std::string name = FileName(dll);
    // Tried just for a check, and when the DLL has another name and no file of its own. The folder
    // part of the DLL's name is kept, so the search stays beside the DLL.
    if (path.empty() && c.mend && TrainLower(name) != PLUGIN_FILE) {
        path = TrainFindFile(base, dll.substr(0, dll.size() - name.size()) + "Varn_Zad1.cfg");
        if (!path.empty())
            c.Add(atsFile, {1, SEV_NOTE, c.Relative(path) + " is checked as if the DLL were " +
                                             "Varn_Zad1.dll: under the name '" + name +
                                             "' the plug-in does not read it"});
    }
    if (path.empty() || !TrainReadFile(path, bytes)) {
        c.Add(c.Relative(PathToUtf8(PathFromUtf8(base) / PathFromUtf8(cfg))),
              {0, SEV_ERROR, "missing: the plug-in keeps every default, so every device "
                             "stays off"});
        return;
    }
    c.out.cfgPath = path;
    // Set only after a successful read. The comparisons of cab and sounds with the configuration
    // depend on it and are skipped without it.
    c.out.hasCfg = true;
    c.out.cfg = ParseCfg(bytes);
    c.out.filesRead.push_back(CheckedCfgLabel(c.Relative(path), c.out.cfg));
}

/* The DLL that ats.cfg names (or, mended, meant), checked as the simulator
 * loads it, and the configuration beside it. openBVE rejects a name with
 * a drive letter; mended, it is looked for in the folder by its name. */
void CheckDll(Checking &c, const std::string &atsFile, std::string named)
{
    // Kept as it was named, before a drive letter and its folders are cut off for the check.
    c.out.pluginName = named;
    if (TrainHasDriveLetter(named)) {
        c.Add(atsFile, {1, SEV_ERROR,
                        "'" + named + "' has a drive letter: openBVE takes no such path, and the "
                        "train would work only on this machine; name the DLL relative to the "
                        "train folder ('" + FileName(named) + "')"});
        // A run ends here with no DLL path and no configuration, as the simulator would not load
        // such a name.
        if (!c.mend)
            return;
        named = FileName(named);
        c.Add(atsFile, {1, SEV_NOTE, "the rest is checked as if ats.cfg held only '" + named + "'"});
    }
    std::string dll = TrainFindFile(c.folder, named);
    if (dll.empty()) {
        /* A folder made ready for the plug-in before its build is copied
         * in is the usual state while a train is written: say what to do,
         * but do not fail the check for it. Any other name is a mistake. */
        if (TrainLower(FileName(named)) == PLUGIN_FILE)
            c.Add(atsFile, {1, SEV_NOTE, "'" + named + "' is not installed here yet: copy the "
                                         "32-bit Varn_Zad1.dll into the folder; until then the "
                                         "simulator falls back to its built-in safety systems"});
        else
            c.Add(atsFile, {1, SEV_ERROR, "'" + named + "' is not in the folder: the simulator "
                                                       "falls back to its built-in safety systems"});
        // The configuration can be checked before the DLL is there. The name may hold a subfolder,
        // so it is looked up from the train folder.
        ReadPluginCfg(c, atsFile, c.folder, named);
        return;
    }
    int bits = PeMachineBits(dll);
    if (bits != 32)
        c.Add(atsFile, {1, SEV_ERROR,
                        "'" + named + "' is " +
                            (bits == 64 ? "a 64-bit DLL: the simulator loads only 32-bit (i386) "
                                          "plug-ins"
                                        : "not a Windows DLL")});
    else if (TrainLower(FileName(dll)) != PLUGIN_FILE)
        c.Add(atsFile, {1, SEV_WARNING,
                        "the DLL is named '" + FileName(dll) +
                            "': under any name but Varn_Zad1.dll the plug-in does not find its "
                            "configuration and reads the simulator's own .cfg instead"});
    // Only a 32-bit image becomes the DLL to load. The configuration is read below in any case, so
    // a wrong DLL does not hide faults in it.
    if (bits == 32)
        c.out.dllPath = dll;
    // Uses the name and folder of the file that was found, not the text in ats.cfg, so the
    // configuration is sought beside the real DLL.
    ReadPluginCfg(c, atsFile, PathToUtf8(PathFromUtf8(dll).parent_path()), FileName(dll));
}

/* ats.cfg. A fault in it hides the plug-in from the simulator; the check
 * goes on with what the author meant, and says so. */
void ReadAtsCfg(Checking &c)
{
    std::string path = TrainFindFile(c.folder, "ats.cfg"), bytes;
    if (path.empty() || !TrainReadFile(path, bytes)) {
        c.Add("ats.cfg", {0, SEV_WARNING,
                          "missing: the simulator drives the train with its built-in safety "
                          "systems, not with the plug-in"});
        // Without ats.cfg a Varn_Zad1.cfg in the folder is the sign that the plug-in is meant;
        // without that too, the folder is not taken for a plug-in train and nothing more is
        // reported here.
        if (c.mend && !TrainFindFile(c.folder, "Varn_Zad1.cfg").empty()) {
            c.Add("ats.cfg", {0, SEV_NOTE, "the rest is checked as if ats.cfg named Varn_Zad1.dll"});
            CheckDll(c, "ats.cfg", PLUGIN_NAME);
        }
        return;
    }
    c.Read(path);
    std::string file = c.Relative(path);
    AtsCfg ats = ParseAtsCfg(bytes);
    c.AddAll(file, ats.diagnostics);
    // Every diagnostic of ParseAtsCfg means that the joined path is not usable as a name, so the
    // path is taken only when there are none. This way is the same for a run and a check.
    if (ats.diagnostics.empty()) {
        CheckDll(c, file, ats.path);
        return;
    }
    if (!c.mend)
        return;
    // The meant name is empty when the lines hold only blanks or comments; the plug-in's usual
    // name then stands in.
    std::string meant = ats.meant.empty() ? PLUGIN_NAME : ats.meant;
    c.Add(file, {1, SEV_NOTE, "the rest is checked as if ats.cfg held only '" + meant + "'"});
    CheckDll(c, file, meant);
}

/* With a second value fuelindicator= is the low-level lamp: 0 or 1, never
 * the amount. */
bool FuelIsLamp(const CfgFile &cfg)
{
    return cfg.settings[K_fuelindicator].values.size() >= 2;
}

/* What a panel element written by a key shows. */
bool WritesMoreThanOnOff(const CfgFile &cfg, ConfigKey key)
{
    // Comes before the flags, since for this key the answer depends on how many values the setting
    // has, not on the key alone.
    if (key == K_fuelindicator)
        return !FuelIsLamp(cfg);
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
    // Drops indices outside the 256 elements and uses for which CfgUseLine gives 0, as a message
    // about them would have no line to point to.
    for (const CfgUse &use : CfgUses(cfg))
        if (use.kind == kind && use.index >= 0 && use.index < 256 && CfgUseLine(cfg, use))
            byIndex[use.index].push_back(use);
    return byIndex;
}

/* How an element that takes any value is called in a message. */
std::string GaugeWords(const CabRead &read)
{
    // An element "Needle needle.bmp" gives "on a Needle": the words end at the first blank.
    if (read.element.compare(0, 7, "object ") == 0)
        return "in an animated object's formula";
    return "on a " + read.element.substr(0, read.element.find(' '));
}


void CheckCabRead(Checking &c, const CabRead &read, const std::vector<CfgUse> *writers,
                  const std::string &cfgFile)
{
    // AddRead has reported these already.
    if (read.index < 0 || read.index >= 256)
        return;
    if (!writers) {
        c.Add(read.file, {read.line, SEV_ERROR,
                          "'" + read.text + "' reads plug-in element " + std::to_string(read.index) +
                              ", which " + cfgFile + " does not write: it always shows 0"});
        return;
    }
    // Several settings may write one element, and each is judged on its own, so one read can give
    // several messages.
    for (const CfgUse &use : *writers) {
        ConfigKey key = use.key;
        if ((read.kind == CAB_LAMP || read.kind == CAB_TWO_STATE) && WritesMoreThanOnOff(c.out.cfg, key))
            c.Add(read.file,
                  {read.line, SEV_ERROR,
                   "'" + read.text + "' shows " + use.label + ", which writes more values than 0 and 1, on " +
                       (read.kind == CAB_LAMP ? "a PilotLamp, lit only at exactly 1"
                                              : "an object of two states, hidden at other values") +
                       ": use a DigitalNumber or a needle"});
        if (read.kind == CAB_DIGITS && !read.digitSuffix && WritesCount(key))
            c.Add(read.file, {read.line, SEV_ERROR,
                              "'" + read.text + "' shows the whole count of " + use.label +
                                  " on a DigitalNumber without a digit suffix: past 9 it picks a "
                                  "frame the image does not have; write 'ats" +
                                  std::to_string(read.index) + "d0' for its last digit"});
        // The reverse of the lamp test above: with two values fuelindicator= passes on a PilotLamp
        // but is wrong on a needle, gauge or formula. With one value it is the other way round.
        if (key == K_fuelindicator && read.kind == CAB_OTHER && FuelIsLamp(c.out.cfg))
            c.Add(read.file, {read.line, SEV_ERROR,
                              "'" + read.text + "' shows " + use.label + " " + GaugeWords(read) +
                                  ", but with a second value (the low-level percentage) "
                                  "fuelindicator= is a lamp of 0 and 1, not the amount: give it "
                                  "one value for a gauge, or show it on a PilotLamp"});
    }
}

/* A panel none of whose images is there (a folder copied without its
 * pictures) is one mistake, not one per element. */
void CheckImages(Checking &c, const Cab &cab)
{
    std::vector<const CabImage *> missing;
    for (const CabImage &image : cab.images)
        if (TrainFindImage(c.folder, image.name).empty())
            missing.push_back(&image);
    if (missing.size() > 1 && missing.size() == cab.images.size()) {
        c.Add(missing[0]->file, {0, SEV_ERROR,
                                 "none of the " + std::to_string(missing.size()) +
                                     " images it names is in the folder (the first, '" +
                                     missing[0]->name + "', on line " +
                                     std::to_string(missing[0]->line) +
                                     "): the simulator shows no panel"});
        return;
    }
    for (const CabImage *image : missing)
        c.Add(image->file, {image->line, SEV_ERROR,
                            "'" + image->name + "', " + image->owner +
                                ", is not in the folder: the simulator shows nothing there"});
}

void CheckCab(Checking &c, const std::string &cfgFile)
{
    Cab cab = ReadCab(c.folder);
    for (const std::string &file : cab.files)
        c.out.filesRead.push_back(file);
    // Faults in the panel files and missing images are reported even without a configuration; what
    // follows needs one to compare with.
    c.out.diagnostics.insert(c.out.diagnostics.end(), cab.diagnostics.begin(), cab.diagnostics.end());
    CheckImages(c, cab);
    if (!c.out.hasCfg)
        return;
    std::map<int64_t, std::vector<CfgUse>> writes = UsesOf(c.out.cfg, SLOT_PANEL);
    std::map<int64_t, bool> shown;
    for (const CabRead &read : cab.reads) {
        auto writers = writes.find(read.index);
        CheckCabRead(c, read, writers == writes.end() ? nullptr : &writers->second, cfgFile);
        // Only the presence of the key counts, not its value. A read marks its element as shown
        // even if CheckCabRead found fault with it, so the loop at the end does not report it
        // again.
        shown[read.index] = true;
    }
    // Without any panel file each written element would be reported as not shown; one message
    // replaces them. The count is of distinct elements, not of settings.
    if (cab.files.empty() && !writes.empty()) {
        c.Add(cfgFile, {0, SEV_ERROR,
                        "the folder has no cab (panel2.cfg, panel.cfg, panel.animated): the " +
                            std::to_string(writes.size()) +
                            " panel elements the plug-in writes are shown nowhere"});
        return;
    }
    for (const auto &entry : writes)
        if (!shown.count(entry.first))
            for (const CfgUse &use : entry.second)
                c.Add(cfgFile, {CfgUseLine(c.out.cfg, use), SEV_ERROR,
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
    // Without sound.cfg the list is empty, and the comparison with the configuration further down
    // still runs: each sound written must then come from a default file.
    SoundCfg sounds = hasSoundCfg ? ParseSoundCfg(bytes) : SoundCfg{};
    if (hasSoundCfg)
        c.Read(path);
    std::string soundFile = hasSoundCfg ? c.Relative(path) : "sound.cfg";
    c.AddAll(soundFile, sounds.diagnostics);
    /* A folder that carries none of its sound files is a skeleton (files
     * named only): checking them one by one would report every one. */
    if (AnyFileExists(c, sounds))
        for (const SoundEntry &e : sounds.plugin)
            if (!e.file.empty() && TrainFindFile(c.folder, e.file).empty())
                c.Add(soundFile, {e.line, SEV_ERROR,
                                  "'" + e.file + "' is not in the folder: sound " +
                                      std::to_string(e.index) + " stays silent"});
    if (!c.out.hasCfg)
        return;
    std::map<int64_t, bool> mapped;
    // An entry counts as mapped even when its file is missing or not named; the loop above has
    // reported a missing file where the folder holds at least some sounds.
    for (const SoundEntry &e : sounds.plugin)
        mapped[e.index] = true;
    for (const auto &entry : UsesOf(c.out.cfg, SLOT_SOUND)) {
        // Null when the index has no default file. A sound is fine if it is mapped or its default
        // file is in the folder; otherwise each setting that uses it gets a message.
        const char *fallback = DefaultPluginSound(entry.first);
        if (mapped.count(entry.first) || (fallback && !TrainFindFile(c.folder, fallback).empty()))
            continue;
        for (const CfgUse &use : entry.second)
            c.Add(cfgFile,
                  {CfgUseLine(c.out.cfg, use), SEV_ERROR,
                   "sound " + std::to_string(entry.first) + " of " + use.label +
                       (hasSoundCfg ? " is not mapped in the [Ats] section of " + soundFile
                                    : std::string(" has no sound: the folder has no sound.cfg")) +
                       (fallback ? std::string(" and holds no ") + fallback : "") +
                       ", so it stays silent"});
    }
}

void CheckPluginCfg(Checking &c, const std::string &cfgFile)
{
    /* A train.dat the simulator rejects still gives what it was meant to. */
    CheckOptions options;
    // Without a train.dat the options keep their own default number of notches.
    if (c.out.hasTrainDat)
        options.powerNotches = c.out.train.powerNotches;
    for (const Diagnostic &d : CheckCfg(c.out.cfg, options))
        c.Add(cfgFile, d);
}

void SortByFile(TrainFolder &out)
{
    std::map<std::string, size_t> order;
    // Ranks files by their first appearance: findings in train.dat, ats.cfg, train.dat give
    // train.dat 0 and ats.cfg 1. A repeated file leaves the map unchanged, so its rank stays.
    for (const TrainDiagnostic &d : out.diagnostics)
        order.emplace(d.file, order.size());
    std::stable_sort(out.diagnostics.begin(), out.diagnostics.end(),
                     [&](const TrainDiagnostic &a, const TrainDiagnostic &b) {
                         size_t fa = order[a.file], fb = order[b.file];
                         return fa != fb ? fa < fb : a.d.line < b.d.line;
                     });
}

} // namespace

// For a run: nothing is mended, so a fault in ats.cfg leaves the result without DLL and
// configuration. Cab, sounds and the values of the configuration are not checked.
TrainFolder ReadTrainFolder(const std::string &folder)
{
    TrainFolder out;
    Checking c{folder, out, false};
    ReadTrainDat(c);
    ReadAtsCfg(c);
    return out;
}

TrainFolder CheckTrainFolder(const std::string &folder)
{
    TrainFolder out;
    Checking c{folder, out, true};
    ReadTrainDat(c);
    ReadAtsCfg(c);
    // Empty without a configuration. CheckCab and CheckSounds still get it, but return before
    // using it in that case.
    std::string cfgFile = out.hasCfg ? c.Relative(out.cfgPath) : "";
    if (out.hasCfg)
        CheckPluginCfg(c, cfgFile);
    // From here on the order of the calls matters just for the order of files in the report, as
    // SortByFile ranks them by their first finding. The reads before it must come first, as these
    // steps use their results.
    CheckCab(c, cfgFile);
    CheckSounds(c, cfgFile);
    for (const TrainDiagnostic &d : CheckTrainXml(folder))
        out.diagnostics.push_back(d);
    SortByFile(out);
    return out;
}

// Names each plug-in element by what shows or plays it. The key is true for a sound and false for
// a panel element, so panel 5 and sound 5 stay apart.
std::map<std::pair<bool, int>, std::string> TrainElementNames(const std::string &folder)
{
    std::map<std::pair<bool, int>, std::string> names;
    auto add = [&](bool sound, int64_t index, const std::string &name) {
        if (index < 0 || index >= 256 || name.empty())
            return;
        std::string &known = names[{sound, int(index)}];
        // An element shown in several places gets their names joined by commas. A name the text
        // already contains is not added again, as when one panel element reads the same index
        // twice.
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
