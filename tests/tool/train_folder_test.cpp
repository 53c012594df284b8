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

/* ats.cfg as the simulator forms the path, and the image it names. */
TEST(TrainFolder, AtsCfgAndTheDllItNames)
{
    /* cfgRead: the folder check goes on to the plug-in's configuration. */
    const struct { const char *atsCfg, *dll; int bits; const char *want; bool cfgRead; } cases[] = {
        {"Varn_Zad1.dll\n", "Varn_Zad1.dll", 32, nullptr, true},
        {"Varn_Zad1.dll\r\n\r\n", "Varn_Zad1.dll", 32, nullptr, true},
        {"plugin\\VARN_ZAD1.DLL\n", "Plugin/varn_zad1.dll", 32, nullptr, true},
        {"Varn_Zad1.dll \n", "Varn_Zad1.dll", 32, "ats.cfg:1: error: blanks before or after the name", false},
        {"Varn_Zad1.dll ; the plug-in\n", "Varn_Zad1.dll", 32, "ats.cfg:1: error: a ';' comment", false},
        {"Varn_Zad1.dll\nsecond.dll\n", "Varn_Zad1.dll", 32, "ats.cfg:2: error: a second line", false},
        {"", "Varn_Zad1.dll", 32, "ats.cfg:1: error: names no plug-in", false},
        {"Other.dll\n", "Varn_Zad1.dll", 32, "ats.cfg:1: error: 'Other.dll' is not in the folder", false},
        {"plugin\\Varn_Zad1.dll\n", "Varn_Zad1.dll", 32, "ats.cfg:1: note: 'plugin\\Varn_Zad1.dll' is not installed here yet", false},
        {"Varn_Zad1.dll\n", "Varn_Zad1.dll", 64, "ats.cfg:1: error: 'Varn_Zad1.dll' is a 64-bit DLL", true},
        {"Varn_Zad1.dll\n", "Varn_Zad1.dll", 0, "ats.cfg:1: error: 'Varn_Zad1.dll' is not a Windows DLL", true},
        {"Train.dll\n", "Train.dll", 32, "ats.cfg:1: warning: the DLL is named 'Train.dll'", true},
    };
    for (const auto &c : cases) {
        Scratch folder(fs::path(TEST_TRAINFOLDERS_DIR) / "cab2d");
        fs::remove(folder.dir / "FINDINGS.txt");
        fs::remove(folder.dir / "Varn_Zad1.cfg");
        fs::remove(folder.dir / "panel2.cfg");
        fs::remove(folder.dir / "sound.cfg");
        folder.Write("ats.cfg", c.atsCfg);
        folder.Write("Varn_Zad1.cfg", "system=1\n");
        fs::create_directories((folder.dir / c.dll).parent_path());
        WriteImage(folder.dir / c.dll, c.bits);
        std::string name = fs::path(c.dll).filename().string();
        if (name != "Varn_Zad1.dll")
            folder.Write((fs::path(c.dll).parent_path() / (name.substr(0, name.size() - 3) + "cfg")).string(),
                         "system=1\n");
        TrainFolder checked = CheckTrainFolder(folder.dir.string());
        size_t problems = 0;
        bool found = false;
        for (const TrainDiagnostic &d : checked.diagnostics)
            if (d.file == "ats.cfg") {
                problems++;
                found = found || (c.want && Matches(d, c.want));
            }
        if (c.want)
            EXPECT_TRUE(found) << c.atsCfg << "\n" << Listing(checked);
        else
            EXPECT_EQ(problems, 0u) << c.atsCfg << "\n" << Listing(checked);
        EXPECT_EQ(checked.hasCfg, c.cfgRead) << c.atsCfg << "\n" << Listing(checked);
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
        found = found || Matches(d, "Varn_Zad1.cfg: warning: missing: the plug-in keeps every default");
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
