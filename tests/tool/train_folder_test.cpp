/* atshost check --train over whole folders: the example trains, which
 * must come out clean, and folders with planted mistakes, each of which
 * must be reported at its line and nothing else besides. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "train/folder.h"
#include "train/trainfile.h"

namespace fs = std::filesystem;

namespace {

/* A Windows image header of a machine: enough for the simulator's check,
 * which reads no further. bits 0 writes a file that is no image. */
void WriteImage(const fs::path &path, int bits)
{
    std::string bytes(512, '\0');
    if (bits) {
        bytes[0] = 'M', bytes[1] = 'Z', bytes[60] = char(0x80);
        bytes.replace(0x80, 4, std::string("PE\0\0", 4));
        int machine = bits == 64 ? 0x8664 : 0x14c;
        bytes[0x84] = char(machine & 0xff), bytes[0x85] = char(machine >> 8);
    } else
        bytes = "not a Windows image\n";
    std::ofstream(path, std::ios::binary) << bytes;
}

/* A scratch copy of a folder, removed afterwards. */
struct Scratch {
    fs::path dir;
    explicit Scratch(const fs::path &from)
    {
        dir = fs::temp_directory_path() / ("atshost-train-" + std::to_string(::getpid()) + "-" +
                                           from.filename().string());
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (!from.empty() && fs::exists(from))
            fs::copy(from, dir, fs::copy_options::recursive);
    }
    ~Scratch() { fs::remove_all(dir); }
    void Write(const std::string &name, const std::string &bytes) const
    {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
};

std::string Listing(const TrainFolder &t)
{
    std::string text;
    for (const TrainDiagnostic &d : t.diagnostics)
        text += FormatDiagnostic(d.file, d.d) + "\n";
    return text;
}

bool Matches(const TrainDiagnostic &d, const std::string &expected)
{
    std::string shown = FormatDiagnostic(d.file, d.d);
    size_t severityEnd = expected.find(": ", expected.find(": ") + 2);
    return shown.compare(0, severityEnd, expected, 0, severityEnd) == 0 &&
           shown.find(expected.substr(severityEnd + 2), severityEnd) != std::string::npos;
}

const char *const EXAMPLES[] = {"emu", "diesel", "steam"};

/* An example train folder; a missing one fails the test that reads it. */
::testing::AssertionResult Example(const char *name, fs::path &dir)
{
    dir = fs::path(EXAMPLES_DIR) / name;
    if (!fs::is_regular_file(dir / "train.dat"))
        return ::testing::AssertionFailure() << "no train folder at " << dir;
    return ::testing::AssertionSuccess();
}

} // namespace

/* Installed as the README says (the DLL beside the train's files), each
 * example has nothing to report: every element the plug-in writes is on
 * the cab, every sound it plays is mapped, every file named is there. */
TEST(TrainFolder, ExamplesWithTheDllInstalledAreClean)
{
    for (const char *sample : EXAMPLES) {
        fs::path dir;
        ASSERT_TRUE(Example(sample, dir));
        Scratch folder(dir);
        WriteImage(folder.dir / "Varn_Zad1.dll", 32);
        TrainFolder checked = CheckTrainFolder(folder.dir.string());
        EXPECT_TRUE(checked.hasCfg) << sample;
        EXPECT_TRUE(checked.diagnostics.empty()) << sample << ":\n" << Listing(checked);
    }
}

/* As kept here, the examples are ready for the plug-in but lack its
 * build: a note says so, and nothing is wrong with them. */
TEST(TrainFolder, ExamplesAsKeptLackOnlyTheDll)
{
    for (const char *sample : EXAMPLES) {
        fs::path dir;
        ASSERT_TRUE(Example(sample, dir));
        TrainFolder checked = CheckTrainFolder(dir.string());
        EXPECT_TRUE(checked.hasCfg) << "the configuration is checked all the same";
        ASSERT_EQ(checked.diagnostics.size(), 1u) << Listing(checked);
        EXPECT_TRUE(Matches(checked.diagnostics[0],
                            "ats.cfg:1: note: 'Varn_Zad1.dll' is not installed here yet"))
            << Listing(checked);
    }
}

/* Every folder under tests/trainfolders lists its planted mistakes in
 * FINDINGS.txt; each is reported, and no warning or error beyond them. */
TEST(TrainFolder, PlantedMistakesAreEachReported)
{
    int folders = 0;
    for (const auto &entry : fs::directory_iterator(TEST_TRAINFOLDERS_DIR)) {
        std::ifstream findings(entry.path() / "FINDINGS.txt");
        if (!findings)
            continue;
        folders++;
        Scratch folder(entry.path());
        fs::remove(folder.dir / "FINDINGS.txt");
        std::vector<std::string> expected;
        for (std::string line; std::getline(findings, line);) {
            std::istringstream words(line);
            std::string directive, name;
            int bits = 0;
            if (words >> directive >> name >> bits && directive == "#install")
                WriteImage(folder.dir / name, bits);
            else if (!line.empty() && line[0] != '#')
                expected.push_back(line);
        }
        TrainFolder checked = CheckTrainFolder(folder.dir.string());
        std::string name = entry.path().filename().string();
        for (const TrainDiagnostic &d : checked.diagnostics)
            EXPECT_FALSE(d.file.empty()) << name << ": a finding without its file: " << d.d.message;
        for (const std::string &want : expected) {
            bool found = false;
            for (const TrainDiagnostic &d : checked.diagnostics)
                found = found || Matches(d, want);
            EXPECT_TRUE(found) << name << ": not reported: " << want << "\nreported:\n" << Listing(checked);
        }
        for (const TrainDiagnostic &d : checked.diagnostics) {
            bool wanted = d.d.severity == SEV_NOTE;
            for (const std::string &want : expected)
                wanted = wanted || Matches(d, want);
            EXPECT_TRUE(wanted) << name << ": not planted: " << FormatDiagnostic(d.file, d.d);
        }
    }
    EXPECT_GT(folders, 0) << "no planted folders under " << TEST_TRAINFOLDERS_DIR;
}

/* ats.cfg as the simulator forms the path, and the image it names. A
 * fault in it is reported, and the check goes on as if it were mended:
 * the configuration beside where the DLL should be is checked all the
 * same. "@" in ats.cfg stands for the folder's whole path. */
TEST(TrainFolder, AtsCfgAndTheDllItNames)
{
    /* cfgRead: the folder check goes on to the plug-in's configuration;
     * then: the note that says how it went on. */
    const struct { const char *atsCfg, *dll; int bits; const char *want; bool cfgRead; const char *then; } cases[] = {
        {"Varn_Zad1.dll\n", "Varn_Zad1.dll", 32, nullptr, true, nullptr},
        {"Varn_Zad1.dll\r\n\r\n", "Varn_Zad1.dll", 32, nullptr, true, nullptr},
        {"plugin\\VARN_ZAD1.DLL\n", "Plugin/varn_zad1.dll", 32, nullptr, true, nullptr},
        {"@/Varn_Zad1.dll\n", "Varn_Zad1.dll", 32, nullptr, true, nullptr},
        {"@/plugin/Varn_Zad1.dll\n", "Plugin/Varn_Zad1.dll", 32, nullptr, true, nullptr},
        {"/no-such-folder/Varn_Zad1.dll\n", "Varn_Zad1.dll", 32,
         "ats.cfg:1: note: '/no-such-folder/Varn_Zad1.dll' is not installed here yet", false, nullptr},
        {"Varn_Zad1.dll \n", "Varn_Zad1.dll", 32, "ats.cfg:1: error: blanks before or after the name", true,
         "ats.cfg:1: note: the rest is checked as if ats.cfg held only 'Varn_Zad1.dll'"},
        {"Varn_Zad1.dll ; the plug-in\n", "Varn_Zad1.dll", 32, "ats.cfg:1: error: a ';' comment", true,
         "ats.cfg:1: note: the rest is checked as if ats.cfg held only 'Varn_Zad1.dll'"},
        {"Varn_Zad1.dll\nsecond.dll\n", "Varn_Zad1.dll", 32, "ats.cfg:2: error: a second line", true,
         "ats.cfg:1: note: the rest is checked as if ats.cfg held only 'Varn_Zad1.dll'"},
        {"", "Varn_Zad1.dll", 32, "ats.cfg:1: error: names no plug-in", true,
         "ats.cfg:1: note: the rest is checked as if ats.cfg held only 'Varn_Zad1.dll'"},
        {"Other.dll\n", "Varn_Zad1.dll", 32, "ats.cfg:1: error: 'Other.dll' is not in the folder", true,
         "ats.cfg:1: note: Varn_Zad1.cfg is checked as if the DLL were Varn_Zad1.dll"},
        {"plugin\\Other.dll\n", "plugin/Varn_Zad1.dll", 32, "ats.cfg:1: error: 'plugin\\Other.dll' is not in the folder", true,
         "ats.cfg:1: note: plugin/Varn_Zad1.cfg is checked as if the DLL were Varn_Zad1.dll"},
        {"C:\\Trains\\EMU\\Varn_Zad1.dll\n", "Varn_Zad1.dll", 32, "ats.cfg:1: error: 'C:\\Trains\\EMU\\Varn_Zad1.dll' has a drive letter", true,
         "ats.cfg:1: note: the rest is checked as if ats.cfg held only 'Varn_Zad1.dll'"},
        {"plugin\\Varn_Zad1.dll\n", "Varn_Zad1.dll", 32, "ats.cfg:1: note: 'plugin\\Varn_Zad1.dll' is not installed here yet", false, nullptr},
        {"Varn_Zad1.dll\n", "Varn_Zad1.dll", 64, "ats.cfg:1: error: 'Varn_Zad1.dll' is a 64-bit DLL", true, nullptr},
        {"Varn_Zad1.dll\n", "Varn_Zad1.dll", 0, "ats.cfg:1: error: 'Varn_Zad1.dll' is not a Windows DLL", true, nullptr},
        {"Train.dll\n", "Train.dll", 32, "ats.cfg:1: warning: the DLL is named 'Train.dll'", true, nullptr},
    };
    for (const auto &c : cases) {
        Scratch folder(fs::path(TEST_TRAINFOLDERS_DIR) / "cab2d");
        fs::remove(folder.dir / "FINDINGS.txt");
        fs::remove(folder.dir / "Varn_Zad1.cfg");
        fs::remove(folder.dir / "panel2.cfg");
        fs::remove(folder.dir / "sound.cfg");
        std::string atsCfg = c.atsCfg;
        if (atsCfg[0] == '@')
            atsCfg.replace(0, 1, folder.dir.generic_string());
        folder.Write("ats.cfg", atsCfg);
        folder.Write("Varn_Zad1.cfg", "system=1\n");
        fs::create_directories((folder.dir / c.dll).parent_path());
        WriteImage(folder.dir / c.dll, c.bits);
        std::string name = fs::path(c.dll).filename().string();
        folder.Write((fs::path(c.dll).parent_path() / (name.substr(0, name.size() - 3) + "cfg")).string(),
                         "system=1\n");
        TrainFolder checked = CheckTrainFolder(folder.dir.string());
        size_t problems = 0;
        bool found = false, went = false;
        for (const TrainDiagnostic &d : checked.diagnostics) {
            EXPECT_FALSE(d.file.empty()) << c.atsCfg << ": a finding without its file: " << d.d.message;
            if (d.file == "ats.cfg") {
                problems++;
                found = found || (c.want && Matches(d, c.want));
                went = went || (c.then && Matches(d, c.then));
            }
        }
        if (c.want)
            EXPECT_TRUE(found) << c.atsCfg << "\n" << Listing(checked);
        else
            EXPECT_EQ(problems, 0u) << c.atsCfg << "\n" << Listing(checked);
        if (c.then) {
            EXPECT_TRUE(went) << c.atsCfg << "\n" << Listing(checked);
        }
        EXPECT_EQ(checked.hasCfg, c.cfgRead) << c.atsCfg << "\n" << Listing(checked);
        /* A run takes the folder as the simulator does: nothing mended. */
        if (c.then) {
            EXPECT_FALSE(ReadTrainFolder(folder.dir.string()).hasCfg) << c.atsCfg;
        }
    }
}

/* Without ats.cfg the simulator uses its built-in systems; a Varn_Zad1.cfg
 * in the folder is still checked, as if ats.cfg named the plug-in. */
TEST(TrainFolder, MissingAtsCfgStillChecksTheConfiguration)
{
    for (bool withCfg : {true, false}) {
        Scratch folder(fs::path(TEST_TRAINFOLDERS_DIR) / "cab2d");
        fs::remove(folder.dir / "FINDINGS.txt");
        fs::remove(folder.dir / "ats.cfg");
        if (!withCfg)
            fs::remove(folder.dir / "Varn_Zad1.cfg");
        TrainFolder checked = CheckTrainFolder(folder.dir.string());
        EXPECT_EQ(checked.hasCfg, withCfg) << Listing(checked);
        bool missing = false, went = false, cfgFindings = false;
        for (const TrainDiagnostic &d : checked.diagnostics) {
            missing = missing || Matches(d, "ats.cfg: warning: missing: the simulator drives the train");
            went = went || Matches(d, "ats.cfg: note: the rest is checked as if ats.cfg named Varn_Zad1.dll");
            cfgFindings = cfgFindings || d.file == "Varn_Zad1.cfg";
        }
        EXPECT_TRUE(missing) << Listing(checked);
        EXPECT_EQ(went, withCfg) << Listing(checked);
        EXPECT_EQ(cfgFindings, withCfg) << "a train without the plug-in needs no configuration:\n"
                                        << Listing(checked);
    }
}

/* The plug-in's configuration: missing, and checked with train.dat's notches. */
TEST(TrainFolder, PluginConfiguration)
{
    Scratch folder(fs::path(TEST_TRAINFOLDERS_DIR) / "cab2d");
    fs::remove(folder.dir / "FINDINGS.txt");
    WriteImage(folder.dir / "Varn_Zad1.dll", 32);
    fs::remove(folder.dir / "Varn_Zad1.cfg");
    TrainFolder missing = CheckTrainFolder(folder.dir.string());
    bool found = false;
    for (const TrainDiagnostic &d : missing.diagnostics)
        found = found || Matches(d, "Varn_Zad1.cfg: error: missing: the plug-in keeps every default");
    EXPECT_TRUE(found) << Listing(missing);
    EXPECT_FALSE(missing.hasCfg);
}

/* The names a run gives elements: the cab element that shows each, the
 * sound file each plays; an element shown twice names both. */
TEST(TrainFolder, ElementNamesFromTheCabAndTheSounds)
{
    fs::path emuDir, dieselDir;
    ASSERT_TRUE(Example("emu", emuDir));
    ASSERT_TRUE(Example("diesel", dieselDir));
    auto emu = TrainElementNames(emuDir.string());
    EXPECT_EQ(emu[std::make_pair(false, 8)], "PilotLamp panel\\lamp_amber.png");
    EXPECT_EQ(emu[std::make_pair(false, 10)], "DigitalNumber panel\\reverser.png");
    EXPECT_EQ(emu[std::make_pair(true, 5)], "sounds\\vigilance.wav");
    EXPECT_EQ(emu.count(std::make_pair(false, 6)), 0u);
    auto diesel = TrainElementNames(dieselDir.string());
    EXPECT_EQ(diesel[std::make_pair(false, 34)], "Needle panel\\needle.png, LinearGauge panel\\bar.png");
    EXPECT_EQ(diesel[std::make_pair(false, 35)], "DigitalNumber panel\\digits.png")
        << "three digits of one element: one name";
    auto cab3d = TrainElementNames((fs::path(TEST_TRAINFOLDERS_DIR) / "cab3d").string());
    EXPECT_EQ(cab3d[std::make_pair(false, 1)], "object Cab/Lamps.animated:4");
}

namespace {

/* A folder of train.dat, ats.cfg, the DLL and the given configuration and
 * panel2.cfg; its findings in panel2.cfg. */
std::vector<TrainDiagnostic> PanelFindings(const Scratch &folder, const std::string &cfg,
                                           const std::string &panel)
{
    folder.Write("train.dat", "BVE2000000\n#HANDLE\n0\n1\n7\n#ACCELERATION\n1,1,10,10,1\n#CAR\n30\n1\n");
    folder.Write("ats.cfg", "Varn_Zad1.dll\n");
    WriteImage(folder.dir / "Varn_Zad1.dll", 32);
    folder.Write("Varn_Zad1.cfg", cfg);
    folder.Write("panel2.cfg", panel);
    std::vector<TrainDiagnostic> found;
    for (const TrainDiagnostic &d : CheckTrainFolder(folder.dir.string()).diagnostics)
        if (d.file == "panel2.cfg")
            found.push_back(d);
    return found;
}

std::string Listing(const std::vector<TrainDiagnostic> &found)
{
    std::string text;
    for (const TrainDiagnostic &d : found)
        text += FormatDiagnostic(d.file, d.d) + "\n";
    return text;
}

} // namespace

/* Every image the panel names is looked for as the simulator looks:
 * relative to the folder, any case, '\' or '/', a bare name with .bmp. */
TEST(TrainFolder, PanelImagesThatAreMissing)
{
    const struct { const char *panel; const char *want; } cases[] = {
        {"[This]\nDaytimeImage = cab.bmp\n", nullptr},
        {"[This]\nDaytimeImage = CAB.BMP\nNighttimeImage = Lamps\\Night.bmp\n", nullptr},
        {"[This]\nDaytimeImage = cab\n", nullptr},
        {"[This]\nDaytimeImage = day.bmp\n",
         "panel2.cfg:2: error: 'day.bmp', the DaytimeImage of [This], is not in the folder"},
        {"[This]\nDaytimeImage = cab.bmp\nNighttimeImage = night.bmp\n",
         "panel2.cfg:3: error: 'night.bmp', the NighttimeImage of [This], is not in the folder"},
        {"[This]\nDaytimeImage = cab.bmp\n[PilotLamp]\nSubject = true\nDaytimeImage = lamps/aws.bmp\n",
         "panel2.cfg:5: error: 'lamps/aws.bmp', the DaytimeImage of this PilotLamp, is not in the folder"},
        {"[This]\nDaytimeImage = cab.bmp\n[Needle]\nSubject = kmph\nDaytimeImage = cab.bmp\n"
         "NighttimeImage = needle_n.bmp\n",
         "panel2.cfg:6: error: 'needle_n.bmp', the NighttimeImage of this Needle, is not in the folder"},
        {"[This]\nDaytimeImage = cab.bmp\n[DigitalNumber]\nSubject = kmph\nDaytimeImage = digits\n",
         "panel2.cfg:5: error: 'digits', the DaytimeImage of this DigitalNumber, is not in the folder"},
        {"[This]\nDaytimeImage = cab.bmp\n[LinearGauge]\nSubject = kmph\n",
         "panel2.cfg:3: error: this LinearGauge has no DaytimeImage: the simulator skips the element"},
        {"[This]\nDaytimeImage = cab.bmp\n[DigitalGauge]\nSubject = kmph\n", nullptr},
        {"[This]\nDaytimeImage = day.bmp\n[PilotLamp]\nDaytimeImage = lamp.bmp\n",
         "panel2.cfg: error: none of the 2 images it names is in the folder (the first, 'day.bmp', on line 2)"},
    };
    for (const auto &c : cases) {
        Scratch folder("");
        folder.Write("cab.bmp", "");
        folder.Write("lamps/night.BMP", "");
        std::vector<TrainDiagnostic> found = PanelFindings(folder, "", c.panel);
        if (!c.want) {
            EXPECT_TRUE(found.empty()) << c.panel << "\n" << Listing(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.panel << "\n" << Listing(found);
        EXPECT_TRUE(Matches(found[0], c.want)) << c.panel << "\n" << Listing(found);
    }
}

/* With a second value fuelindicator= writes only 0 and 1 (the low-level
 * lamp): an element that shows an amount is then wrong, a lamp is right. */
TEST(TrainFolder, FuelLampOnAGauge)
{
    const char *const oneValue = "traction=2\nfuelcapacity=800\nfuelindicator=20\n";
    const char *const withPercent = "traction=2\nfuelcapacity=800\nfuelindicator=20,15\n";
    const struct { const char *cfg, *element, *subject; bool flagged; } cases[] = {
        {withPercent, "Needle", "Subject = ats20", true},
        {withPercent, "LinearGauge", "Subject = ats20", true},
        {withPercent, "DigitalGauge", "Function = pluginState[20] * 0.1", true},
        {withPercent, "PilotLamp", "Subject = ats20", false},
        {oneValue, "Needle", "Subject = ats20", false},
        {withPercent, "Needle", "Subject = kmph", false},
    };
    for (const auto &c : cases) {
        Scratch folder("");
        folder.Write("cab.bmp", "");
        std::string panel = std::string("[This]\nDaytimeImage = cab.bmp\n[") + c.element + "]\n" +
                            c.subject + "\nDaytimeImage = cab.bmp\n";
        bool flagged = false;
        std::vector<TrainDiagnostic> found = PanelFindings(folder, c.cfg, panel);
        for (const TrainDiagnostic &d : found)
            flagged = flagged || Matches(d, std::string("panel2.cfg:4: error: '") + std::string(c.subject).substr(std::string(c.subject).find('=') + 2) +
                                                "' shows fuelindicator= on a " + c.element);
        EXPECT_EQ(flagged, c.flagged) << c.cfg << panel << Listing(found);
        EXPECT_EQ(found.size(), size_t(c.flagged)) << "nothing else:\n" << c.cfg << panel << Listing(found);
    }
    Scratch folder("");
    folder.Write("Varn_Zad1.cfg", withPercent);
    folder.Write("panel.animated", "[Object]\nStates = a.csv\nRotateZFunction = pluginState[20] * 0.1\n"
                                   "[Object]\nStates = on.csv, off.csv\nStateFunction = pluginState[20]\n");
    PanelFindings(folder, withPercent, "");
    fs::remove(folder.dir / "panel2.cfg");
    std::vector<std::string> flagged;
    for (const TrainDiagnostic &d : CheckTrainFolder(folder.dir.string()).diagnostics)
        if (d.d.message.find("fuelindicator=") != std::string::npos)
            flagged.push_back(FormatDiagnostic(d.file, d.d));
    ASSERT_EQ(flagged.size(), 1u) << "a rotation shows an amount, two states show a lamp";
    EXPECT_EQ(flagged[0].compare(0, 27, "panel.animated:3: error: 'p"), 0) << flagged[0];
    EXPECT_NE(flagged[0].find("in an animated object's formula"), std::string::npos) << flagged[0];
}

/* What was read, for the summary line: the files in the order read, the
 * configuration with its count of settings; a missing file is not read. */
TEST(TrainFolder, FilesRead)
{
    Scratch folder(fs::path(TEST_TRAINFOLDERS_DIR) / "cab3d");
    TrainFolder checked = CheckTrainFolder(folder.dir.string());
    std::vector<std::string> want = {"train.dat", "ats.cfg", "Varn_Zad1.cfg (8 settings)",
                                     "panel.animated", "Cab/Lamps.animated"};
    EXPECT_EQ(checked.filesRead, want);
    fs::remove(folder.dir / "ats.cfg");
    fs::remove(folder.dir / "Varn_Zad1.cfg");
    want = {"train.dat", "panel.animated", "Cab/Lamps.animated"};
    EXPECT_EQ(CheckTrainFolder(folder.dir.string()).filesRead, want);
}
