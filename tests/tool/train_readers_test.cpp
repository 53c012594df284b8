/* The readers of the train's own files, one at a time: the example trains
 * and a fixture against the values the simulator's rules give them, and
 * faulty lines against what the simulator turns them into. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "train/atscfg.h"
#include "train/cab.h"
#include "train/soundcfg.h"
#include "train/traindat.h"
#include "train/trainfile.h"

namespace fs = std::filesystem;

namespace {

/* A train.dat of the repository's own; a missing file fails the test that
 * reads it, with its path, before any value is looked at. */
::testing::AssertionResult ReadTrain(const std::string &path, TrainDat &train)
{
    std::string bytes;
    if (!TrainReadFile(path, bytes))
        return ::testing::AssertionFailure() << path << " cannot be read";
    train = ParseTrainDat(bytes);
    return ::testing::AssertionSuccess();
}

const std::string EMU = std::string(EXAMPLES_DIR) + "/emu/train.dat";
/* BVE1220000 and the automatic air brake. */
const std::string AIR_BRAKE = std::string(TEST_TRAINFOLDERS_DIR) + "/airbrake/train.dat";

bool Says(const std::vector<Diagnostic> &found, int line, Severity severity, const std::string &words)
{
    for (const Diagnostic &d : found)
        if (d.line == line && d.severity == severity && d.message.find(words) != std::string::npos)
            return true;
    return false;
}

// Text for failure messages, one diagnostic to a line under the placeholder file name "f".
std::string Listing(const std::vector<Diagnostic> &found)
{
    std::string text;
    for (const Diagnostic &d : found)
        text += FormatDiagnostic("f", d) + "\n";
    return text;
}

} // namespace

/* Each notch's curve at 0, 5, 30, 60 and 100 km/h, worked out by hand from
 * the curve's formula: the rise to v1, 1/v up to v2, 1/v^e beyond; the 1.22
 * file's exponents converted first (0.99 at v2 20 gives 1.2479, 0.98 at 40
 * gives 1.9965, 0.95 at 60 gives 4.795, capped at 4). */
TEST(TrainDat, CurvesAsTheFormulaGives)
{
    const struct { const std::string *file; double values[4][5]; } trains[] = {
        {&EMU, {{1.0000, 1.0000, 0.4444, 0.1111, 0.0400},
                {2.0000, 2.0000, 2.0000, 0.6147, 0.1998},
                {2.8000, 2.8000, 2.8000, 1.6526, 0.4850},
                {3.2000, 3.2000, 3.2000, 2.4000, 0.6923}}},
        {&AIR_BRAKE, {{0.8000, 0.7500, 0.2110, 0.0889, 0.0470},
                      {1.0000, 0.9750, 0.6000, 0.2003, 0.0722},
                      {1.2000, 1.1833, 1.1000, 0.5500, 0.0713}}},
    };
    const double speeds[] = {0, 5, 30, 60, 100};
    for (const auto &train : trains) {
        TrainDat t;
        ASSERT_TRUE(ReadTrain(*train.file, t));
        EXPECT_TRUE(t.diagnostics.empty()) << *train.file << "\n" << Listing(t.diagnostics);
        ASSERT_EQ(t.curves.size(), size_t(t.powerNotches)) << *train.file;
        for (size_t n = 0; n < t.curves.size(); n++)
            for (int v = 0; v < 5; v++)
                EXPECT_NEAR(CurveAcceleration(t.curves[n], speeds[v]), train.values[n][v], 0.00005)
                    << *train.file << " P" << n + 1 << " at " << speeds[v] << " km/h";
    }
}

/* The vehicle data: notched brakes as counted, the air brake as 2 notches;
 * B67 is 0.7 of the count rounded; the motor cars pull the trailers, so
 * each carries 1 + (trailers x mass) / (motors x mass) of the curve. */
TEST(TrainDat, VehicleDataAndMassesAsTheRulesGive)
{
    TrainDat emu, air;
    ASSERT_TRUE(ReadTrain(EMU, emu));
    ASSERT_TRUE(ReadTrain(AIR_BRAKE, air));
    VehicleSpec e = VehicleSpecOf(emu), a = VehicleSpecOf(air);
    EXPECT_EQ(e.brakeNotches, 7); EXPECT_EQ(e.powerNotches, 4); EXPECT_EQ(e.atsNotch, 1);
    EXPECT_EQ(e.b67Notch, 5); EXPECT_EQ(e.cars, 4);
    EXPECT_FALSE(emu.version122);
    EXPECT_EQ(emu.handleType, 0);
    EXPECT_NEAR(MotorCarMultiplier(emu), 1 + 2 * 30.0 / (2 * 38), 1e-9);
    EXPECT_DOUBLE_EQ(emu.deceleration, 3.2);
    EXPECT_DOUBLE_EQ(emu.emergencyPressure / emu.servicePressure, 1.25);
    EXPECT_EQ(a.brakeNotches, 2); EXPECT_EQ(a.powerNotches, 3); EXPECT_EQ(a.atsNotch, 1);
    EXPECT_EQ(a.b67Notch, 1); EXPECT_EQ(a.cars, 4);
    EXPECT_TRUE(air.version122);
    EXPECT_EQ(air.brakeType, BRAKE_AUTOMATIC_AIR);
    EXPECT_NEAR(MotorCarMultiplier(air), 1 + 3 * 40.0 / 90, 1e-9);
    ASSERT_EQ(air.curves.size(), 3u);
    EXPECT_NEAR(air.curves[0].e, 1.2479, 0.00005);
    EXPECT_DOUBLE_EQ(air.curves[2].e, 4);
    EXPECT_DOUBLE_EQ(air.delayPowerUp, 1.2);
    EXPECT_DOUBLE_EQ(air.delayPowerDown, 0.6);
}

/* The brake notches the plug-in is told: the hold brake takes a notch, and
 * 0.7 of the count is rounded with ties to even. */
TEST(TrainDat, VehicleDataRules)
{
    // In the first row 0.7 of 15 is 10.5, which goes to the even 10 where rounding halves up would
    // give 11. The fifth value under #DEVICE turns the hold brake on: atsNotch moves from 1 to 2,
    // but with a single brake notch it stays at 1. In the last row #BRAKE 2 leaves two brake
    // notches whatever the 9 under #HANDLE says, and the hold brake does not move atsNotch.
    const struct { const char *dat; int brake, ats, b67; } cases[] = {
        {"BVE2000000\n#HANDLE\n0\n5\n15\n", 15, 1, 10},
        {"BVE2000000\n#HANDLE\n0\n5\n5\n#DEVICE\n0\n0\n0\n0\n1\n", 5, 2, 4},
        {"BVE2000000\n#HANDLE\n0\n5\n1\n#DEVICE\n0\n0\n0\n0\n1\n", 1, 1, 1},
        {"BVE2000000\n#HANDLE\n1\n5\n9\n#BRAKE\n2\n#DEVICE\n0\n0\n0\n0\n1\n", 2, 1, 1},
    };
    for (const auto &c : cases) {
        TrainDat t = ParseTrainDat(c.dat);
        VehicleSpec spec = VehicleSpecOf(t);
        EXPECT_EQ(spec.brakeNotches, c.brake) << c.dat;
        EXPECT_EQ(spec.atsNotch, c.ats) << c.dat;
        EXPECT_EQ(spec.b67Notch, c.b67) << c.dat;
    }
}

/* Lines by position: blanks, comments, loose numbers, a trailing comma,
 * repeated sections, case, byte-order marks and CR LF. */
TEST(TrainDat, ReadsAsTheSimulatorReads)
{
    TrainDat t = ParseTrainDat("\xEF\xBB\xBF\r\n  bve2000000  \r\n#handle\r\n1 ; combined\r\n"
                               "4 notches\r\n\r\n0\r\n#Car\r\n34,\r\n2\r\n28\r\n2\r\n"
                               "#ACCELERATION\r\n1,1,10,10,1\r\n\r\n2,2,10,10,1\r\n3,3,10,10,1\r\n"
                               "4,4,10,10,1\r\n#acceleration\r\n1.5,1.0,15,15,1.0\r\n");
    EXPECT_TRUE(t.accepted);
    EXPECT_EQ(t.handleType, 1);
    EXPECT_EQ(t.powerNotches, 4) << "'4 notches' reads 4";
    EXPECT_EQ(t.brakeNotches, 8) << "a blank line uses up its position";
    EXPECT_DOUBLE_EQ(t.motorMass, 34);
    EXPECT_EQ(t.motorCars + t.trailerCars, 4);
    ASSERT_EQ(t.curves.size(), 1u) << "a second #ACCELERATION replaces the first";
    EXPECT_DOUBLE_EQ(t.curves[0].a0, 1.5);
    EXPECT_TRUE(Says(t.diagnostics, 6, SEV_ERROR, "brake notches must be above 0")) << Listing(t.diagnostics);
    EXPECT_TRUE(Says(t.diagnostics, 19, SEV_WARNING, "1 acceleration curve for 4")) << Listing(t.diagnostics);
}

TEST(TrainDat, HeadersAndMissingSections)
{
    // An error does not by itself refuse the train: an unknown version or a negative value is
    // reported while accepted stays true. Among these cases only an empty file and one that opens
    // with #PERFORMANCE are refused, whereas opening with #HANDLE costs just a warning. The same
    // text appears twice, once for the missing #ACCELERATION and once for the missing #CAR, as one
    // file can give several diagnostics.
    const struct { const char *dat; bool accepted; int line; Severity severity; const char *says; } cases[] = {
        {"", false, 0, SEV_ERROR, "empty"},
        {"\n\n", false, 0, SEV_ERROR, "empty"},
        {"#HANDLE\n0\n4\n7\n", true, 1, SEV_WARNING, "no version line"},
        {"BVE4000000\n", true, 1, SEV_ERROR, "unknown BVE version"},
        {"#PERFORMANCE\n", false, 1, SEV_ERROR, "does not take the folder as a train"},
        {"OPENBVE1534\n", true, 0, SEV_ERROR, "no #HANDLE"},
        {"BVE2000000\n#HANDLE\n0\n4\n7\n", true, 0, SEV_WARNING, "no #ACCELERATION"},
        {"BVE2000000\n#HANDLE\n0\n4\n7\n#ACCELERATION\n1,1,10\n", true, 7, SEV_ERROR, "needs five values"},
        {"BVE2000000\n#PERFORMANCE\n-2\n", true, 3, SEV_ERROR, "a negative value is rejected"},
        {"BVE2000000\n#PERFORMANCE\n1\n0.3\n0\n-0.1\n", true, 6, SEV_ERROR, "a negative value is rejected"},
        {"BVE2000000\n#CAR\n30\n1\n0\n2\n", true, 0, SEV_ERROR, "trailer cars without a mass"},
        {"BVE2000000\n#HANDLE\n0\n4\n7\n", true, 0, SEV_WARNING, "no #CAR section"},
    };
    for (const auto &c : cases) {
        TrainDat t = ParseTrainDat(c.dat);
        EXPECT_EQ(t.accepted, c.accepted) << c.dat;
        EXPECT_TRUE(Says(t.diagnostics, c.line, c.severity, c.says)) << c.dat << "\n" << Listing(t.diagnostics);
    }
    // The counterpart to the faulty files: four curves for four notches, and a #CAR section that
    // stops after the motor cars. Leaving the trailer lines out altogether is accepted silently,
    // unlike the case above that asks for 2 trailer cars with mass 0.
    TrainDat open = ParseTrainDat("OPENBVE1534\n#HANDLE\n0\n4\n7\n#ACCELERATION\n1,1,10,10,1\n"
                                  "1,1,10,10,1\n1,1,10,10,1\n1,1,10,10,1\n#CAR\n30\n1\n");
    EXPECT_TRUE(open.diagnostics.empty()) << Listing(open.diagnostics);
}

/* The version is the first line with anything left once comments are
 * removed: a file may open with comment lines, and a train.dat the
 * simulator rejects still gives its notches for the rest of the check. */
TEST(TrainDat, HeaderAfterComments)
{
    const struct { const char *dat; bool accepted; int errorLine; int powerNotches; } cases[] = {
        {"; a railcar\nBVE2000000\n#HANDLE\n0\n3\n4\n", true, -1, 3},
        {";\n\n  ; built 1962\r\nbve2000000 ; version 2\r\n#HANDLE\n0\n3\n4\n", true, -1, 3},
        {"BVE2000000,\n#HANDLE\n0\n5\n4\n", true, -1, 5},
        {"; a railcar\n#HANDLE\n0\n3\n4\n", true, -1, 3},
        {"; a railcar\nVERSION 2.0\n#HANDLE\n0\n3\n4\n", false, 2, 3},
        {"; a railcar\n\nBVE9000000\n#HANDLE\n0\n3\n4\n", true, 3, 3},
        {"; only a comment\n;\n", false, 0, 8},
    };
    for (const auto &c : cases) {
        TrainDat t = ParseTrainDat(c.dat);
        EXPECT_EQ(t.accepted, c.accepted) << c.dat;
        EXPECT_EQ(t.powerNotches, c.powerNotches) << c.dat;
        int errorLine = -1;
        for (const Diagnostic &d : t.diagnostics)
            if (d.severity == SEV_ERROR)
                errorLine = d.line;
        EXPECT_EQ(errorLine, c.errorLine) << c.dat << "\n" << Listing(t.diagnostics);
    }
    EXPECT_TRUE(Says(ParseTrainDat("; only a comment\n").diagnostics, 0, SEV_ERROR, "nothing but comments"));
}

/* The path is the file with CR and LF removed and nothing else trimmed. */
TEST(AtsCfg, PathAsTheSimulatorFormsIt)
{
    // Line ends are removed wherever they stand, so two lines join into one name, while a trailing
    // blank stays part of it. A remark also stays in a short path; in the very long one the text
    // from the semicolon on is cut, but the blank before it is kept. A leading byte-order mark is
    // dropped.
    const struct { std::string bytes, path; } cases[] = {
        {"Varn_Zad1.dll\r\n", "Varn_Zad1.dll"},
        {"Varn_Zad1.dll\n\n\n", "Varn_Zad1.dll"},
        {"Varn_Zad1.dll \n", "Varn_Zad1.dll "},
        {"a.dll\nb.dll\n", "a.dllb.dll"},
        {"plug.dll ; x\n", "plug.dll ; x"},
        {std::string(270, 'x') + ".dll ; long\n", std::string(270, 'x') + ".dll "},
        {"\xEF\xBB\xBFVarn_Zad1.dll\n", "Varn_Zad1.dll"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseAtsCfg(c.bytes).path, c.path) << c.bytes;
}

/* How a Subject, a Function and a postfix formula read plug-in elements. */
TEST(Cab, SubjectsAsTheSimulatorReadsThem)
{
    const struct { const char *subject; int64_t index; bool suffix; const char *warns; } cases[] = {
        {"ats20", 20, false, nullptr},
        {"ats 20", 20, false, nullptr},
        {"ATS07", 7, false, nullptr},
        {"Ats19", 19, false, nullptr},
        {"ats14d0", 14, true, nullptr},
        {"ats35d2", 35, true, nullptr},
        {"atss8", 0, false, "no whole number after 'ats'"},
        {"ats", 0, false, "no whole number after 'ats'"},
        {"atsd1", 0, true, "no whole number"},
        {"ats256", 256, false, "built-in safety systems"},
        {"atc", 271, false, "built-in safety systems"},
        {"ats300", 300, false, "outside the plug-in's 256 elements"},
        {"ats-1", -1, false, "outside the plug-in's 256 elements"},
        {"kmphd1", -2, true, nullptr},
        {"doorl1", -2, false, nullptr},
        {"pilotlamp", -2, false, "unknown subject"},
        {"kmh", -2, false, "shows it as 'true'"},
    };
    for (const auto &c : cases) {
        Cab cab;
        CabParsePanel2("panel2.cfg", std::string("[This]\nDaytimeImage = a.bmp\n[PilotLamp]\nSubject = ") + c.subject +
                                          "\nDaytimeImage = l.bmp\n", cab);
        if (c.index == -2)
            EXPECT_TRUE(cab.reads.empty()) << c.subject;
        else {
            ASSERT_EQ(cab.reads.size(), 1u) << c.subject;
            EXPECT_EQ(cab.reads[0].index, c.index) << c.subject;
            EXPECT_EQ(cab.reads[0].digitSuffix, c.suffix) << c.subject;
            EXPECT_EQ(cab.reads[0].line, 4);
            EXPECT_EQ(cab.reads[0].kind, CAB_LAMP);
        }
        bool warned = false;
        for (const TrainDiagnostic &d : cab.diagnostics)
            warned = warned || (c.warns && d.d.message.find(c.warns) != std::string::npos && d.d.line == 4);
        EXPECT_EQ(warned, c.warns != nullptr) << c.subject;
        if (!c.warns) {
            EXPECT_TRUE(cab.diagnostics.empty()) << c.subject;
        }
    }
}

TEST(Cab, FormulasAndSectionNames)
{
    Cab cab;
    CabParsePanel2("p", "Version 1.0\n[ Digital Gauge ]\nFunction = pluginState[35] / 10\n"
                        "[DIGITALNUMBER]\nsub ject = ats33\nDaytime Image = d.bmp\n", cab);
    ASSERT_EQ(cab.reads.size(), 2u);
    ASSERT_EQ(cab.diagnostics.size(), 1u);
    EXPECT_NE(cab.diagnostics[0].d.message.find("no [This] section"), std::string::npos);
    Cab noImage;
    CabParsePanel2("p", "[This]\nResolution = 1024\n", noImage);
    ASSERT_EQ(noImage.diagnostics.size(), 1u);
    EXPECT_EQ(noImage.diagnostics[0].d.line, 1);
    EXPECT_NE(noImage.diagnostics[0].d.message.find("no DaytimeImage"), std::string::npos);
    EXPECT_EQ(cab.reads[0].index, 35);
    EXPECT_EQ(cab.reads[1].index, 33);
    EXPECT_EQ(cab.reads[1].kind, CAB_DIGITS);
    Cab animated;
    std::vector<std::string> includes;
    CabParseAnimated("a", "[include]\nlamps.animated\n[object]\nstates = a.csv, b.csv\n"
                          "statefunction = PLUGINSTATE [ 4 ]\nrotatezfunctionrpn = 7 ats 2 *\n"
                          "translatexfunction = pluginState[1 + 2]\n", animated, includes);
    ASSERT_EQ(includes.size(), 1u);
    EXPECT_EQ(includes[0], "lamps.animated");
    ASSERT_EQ(animated.reads.size(), 2u);
    EXPECT_EQ(animated.reads[0].index, 4);
    EXPECT_EQ(animated.reads[0].kind, CAB_TWO_STATE);
    EXPECT_EQ(animated.reads[1].index, 7);
    ASSERT_EQ(animated.diagnostics.size(), 1u);
    EXPECT_NE(animated.diagnostics[0].d.message.find("computed index"), std::string::npos);
}

TEST(SoundCfg, PluginSectionAndWhatIsDropped)
{
    SoundCfg s = ParseSoundCfg("Version 1.0\n[Plugin]\n1 = a.wav\n2 = b.wav ; bell\n2 = c.wav\n"
                               "-1 = d.wav\n300 = e.wav\n[ATS]\n4 =\n[Run]\n0 = run.wav\n"
                               "[Brake]\n7 = f.wav\n[Nonsense]\n");
    ASSERT_EQ(s.plugin.size(), 4u);
    EXPECT_EQ(s.plugin[1].index, 2);
    EXPECT_EQ(s.plugin[1].file, "c.wav") << "the last of an index wins";
    EXPECT_EQ(s.plugin[1].line, 5);
    EXPECT_TRUE(Says(s.diagnostics, 5, SEV_WARNING, "already given on line 4"));
    EXPECT_TRUE(Says(s.diagnostics, 6, SEV_ERROR, "negative index"));
    EXPECT_TRUE(Says(s.diagnostics, 7, SEV_WARNING, "only 256 elements"));
    EXPECT_TRUE(Says(s.diagnostics, 9, SEV_WARNING, "no file for index 4"));
    EXPECT_TRUE(Says(s.diagnostics, 13, SEV_WARNING, "drops it"));
    EXPECT_TRUE(Says(s.diagnostics, 14, SEV_WARNING, "unknown section"));
    // The exact total shows that the [Run] entry and the remark behind b.wav are accepted without
    // a word.
    EXPECT_EQ(s.diagnostics.size(), 6u) << Listing(s.diagnostics);
}

/* File names as the simulator finds them on a case-sensitive disk. */
TEST(TrainFile, FindsFilesIgnoringCase)
{
    // The process id keeps test runs at the same time apart; the removal that follows clears what
    // an earlier run with the same id may have left behind. The checks below are EXPECT, so a
    // failing one still reaches the clean-up at the end.
    fs::path dir = fs::temp_directory_path() / ("atshost-find-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Sounds" / "ATS");
    std::ofstream(dir / "Sounds" / "ATS" / "Horn.WAV") << "x";
    std::ofstream(dir / "panel2.cfg") << "x";
    std::string base = (dir / "Sounds").string();
    // Backslashes separate folders, and each part of the path is matched without regard to case.
    // The result carries the spelling found on disk.
    EXPECT_EQ(TrainFindFile(dir.string(), "sounds\\ats\\horn.wav"), (dir / "Sounds/ATS/Horn.WAV").string());
    EXPECT_EQ(TrainFindFile(dir.string(), "missing.wav ?? Sounds/ATS/Horn.WAV"), (dir / "Sounds/ATS/Horn.WAV").string());
    EXPECT_EQ(TrainFindFile(base, "..\\PANEL2.CFG"), (dir / "panel2.cfg").string());
    // Three dots climb two folders, here from Sounds/ATS to the top, where two dots climb one.
    EXPECT_EQ(TrainFindFile((dir / "Sounds" / "ATS").string(), "...\\panel2.cfg"), (dir / "panel2.cfg").string());
    EXPECT_EQ(TrainFindFile(dir.string(), "Sounds"), "") << "a folder is no file";
    // A drive letter, a character such as '|' and an empty name all end in an empty result, even
    // though panel2.cfg itself exists.
    EXPECT_EQ(TrainFindFile(dir.string(), "C:\\panel2.cfg"), "");
    EXPECT_EQ(TrainFindFile(dir.string(), "panel2.cfg|x"), "");
    EXPECT_EQ(TrainFindFile(dir.string(), ""), "");
    fs::remove_all(dir);
}
