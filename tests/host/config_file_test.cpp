/* The configuration file as a user writes it, seen through the cab: the
 * reverser display (a plain value), the door brake and the neutral-reverser
 * brake (choices and signs), the door lamps (a list of two); where the file
 * is looked for and when it is read. */
#include <filesystem>
#include <set>
#include <string>

#include "host_fixture.h"

/* The settings are seen through the reverser display: reverserindex= names
 * the panel element that SetReverser writes. */
class ConfigFile : public HostTest {
protected:
    /* The panel element the driver's forward reverser lights, or -1. */
    int32_t ShownAt()
    {
        host->NewArrays(0, 0);
        Frame(now_ + 20);
        host->SetReverser(1);
        for (int i = 0; i < ATS_ARRAY_SIZE; i++)
            if (Panel(i) == 1)
                return i;
        return -1;
    }
    int32_t StartWith(const std::string &config)
    {
        Start(config);
        return ShownAt();
    }

    /* Every panel element that holds value. */
    std::set<int> PanelHolding(int32_t value) const
    {
        std::set<int> found;
        for (int i = 0; i < ATS_ARRAY_SIZE; i++)
            if (Panel(i) == value)
                found.insert(i);
        return found;
    }

    /* Where the driver's reverser in reverse (shown as 2) appears. */
    std::set<int> ReverserShownAt()
    {
        Frame(now_ + 100, 0.0f, 0.0);
        host->SetReverser(-1);
        Frame(now_ + 100);
        return PanelHolding(2);
    }

    /* The door lamps lit with the doors open on both sides. */
    std::set<int> DoorLampsLit()
    {
        Frame(now_ + 100, 0.0f, 0.0);
        host->SetBeaconData(Beacon(23, 0, 2));
        Frame(now_ + 100);
        return PanelHolding(1);
    }
};
HOST_TEST_SUITE(ConfigFile);

TEST_P(ConfigFile, LinesAsTheFormatReadsThem)
{
    const struct { std::string text; int32_t shown; } cases[] = {
        {"reverserindex=12\n", 12},
        {"reverserindex=12 the reverser lamp\n", 12},
        {"reverserindex=12\r\n", 12},
        {"reverserindex=12", 12},
        {"reverserindex=1,2\n", 1},
        {"reverserindex=-1\n", -1},
        {"reverserindex= 12\n", 0},
        {"reverserindex=\n", 0},
        {"REVERSERINDEX=12\n", -1},
        {" reverserindex=12\n", -1},
        {"reverserindex =12\n", -1},
        {";reverserindex=12\n", -1},
        {"reverser=12\n", -1},
        {"reverserindex=5\nreverserindex=40\n", 40},
        {"; comment\r\n\r\n\nsystem=0\r\nreverserindex=33\r\n", 33},
        {std::string(1500, 'x') + "\nreverserindex=44\n", 44},
        {std::string(1022, 'x') + "reverserindex=45\n", 45},
        {std::string(1021, 'x') + "reverserindex=46\n", -1},
        {"reverserindex=4294967308\n", 12},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartWith(c.text), c.shown) << c.text.substr(0, 60);
}

TEST_P(ConfigFile, NoFileKeepsTheDefaults)
{
    LoadPlugin();
    host->SetVehicleSpec(Spec(8, 5));
    host->Initialize(2);
    EXPECT_EQ(ShownAt(), -1);
    host->DoorOpen();
    EXPECT_EQ(Frame(now_ + 20).brake, 0);
}

TEST_P(ConfigFile, ReadAfreshAtEveryInitialisation)
{
    EXPECT_EQ(StartWith("reverserindex=12\n"), 12);
    WriteConfig("reverserindex=20\ndoorapplybrake=2\n");
    EXPECT_EQ(ShownAt(), 12) << "not before the next initialisation";
    host->Initialize(2);
    EXPECT_EQ(ShownAt(), 20);
    host->DoorOpen();
    EXPECT_EQ(Frame(now_ + 20).brake, 9);
    host->DoorClose();
    std::filesystem::remove(Folder() + "/Varn_Zad1.cfg");
    host->Initialize(2);
    EXPECT_EQ(ShownAt(), -1) << "back to the defaults without the file";
}

/* Train folders are named in the author's language: the plug-in finds
 * its file beside it whatever the folder's name. */
TEST_P(ConfigFile, FoundInAFolderOfAnyName)
{
    for (const char *name : {"m27-Übung", "m28-電車", "列車 Ü/é à"}) {
        SCOPED_TRACE(name);
        UseFolderNamed(name);
        EXPECT_EQ(StartWith("reverserindex=12\n"), 12);
    }
}

TEST_P(ConfigFile, LibraryUnderAnotherNameReadsTheExecutablesFile)
{
    WriteConfig("reverserindex=12\n");
    WriteFile(ExecutableConfigPath(), "reverserindex=30\n");
    LoadPlugin("Other.dll");
    host->SetVehicleSpec(Spec(8, 5));
    host->Initialize(2);
    EXPECT_EQ(ShownAt(), 30);
}

/* The file is fetched in chunks of 4 KB: settings on either side of a chunk
 * border, and split by it, are read as in any other place. */
TEST_P(ConfigFile, LargeFileReadAcrossChunkBorders)
{
    for (int shift : {-9, -5, -1, 0, 1, 7}) {
        std::string text;
        while (text.size() < static_cast<size_t>(4096 + shift - 200))
            text += "; " + std::string(97, 'r') + "\n";
        text += ";" + std::string(4096 + shift - text.size() - 2, 's') + "\n";
        EXPECT_EQ(StartWith(text + "reverserindex=17\n"), 17) << shift;
        EXPECT_EQ(StartWith(text + std::string(5000, '\n') + "reverserindex=18"), 18) << shift;
    }
}

static std::string Padded(const std::string &head, size_t width)
{
    return head + std::string(width - head.size(), ' ');
}

TEST_P(ConfigFile, PlainValues)
{
    struct Case {
        const char *name;
        std::string file;
        std::set<int> shown;
    } cases[] = {
        {"first letter in capitals", "Reverserindex=12\n", {}},
        {"no equals sign", "reverserindex\n", {}},
        {"other text first", "xreverserindex=12\n", {}},
        {"byte above 127 first", "\xe9reverserindex=12\n", {}},
        {"byte 255 is an ordinary byte", "reverserindex=11\xff\n\xff\nreverserindex=12\n", {12}},
        {"carriage return alone ends no line", "reverserindex=11\rreverserindex=12\n", {11}},
        {"zero byte ends the value", std::string("reverserindex=1\0" "2\n", 17), {1}},
        {"semicolon after the value", "reverserindex=12;note\n", {12}},
        {"letters after the value", "reverserindex=12abc\n", {12}},
        {"byte above 127 after the value", "reverserindex=12\xe9\n", {12}},
        {"plus sign", "reverserindex=+12\n", {0}},
        {"blank inside the number", "reverserindex=1 2\n", {1}},
        {"leading zeros", "reverserindex=0012\n", {12}},
        {"list, first value counts", "reverserindex=12,13\n", {12}},
        {"empty first element", "reverserindex=,12\n", {0}},
        {"key and a blank", "reverserindex= \n", {0}},
        {"negative", "reverserindex=-12\n", {}},
        {"minus inside the number", "reverserindex=1-2\n", {}},
        {"minus after the number", "reverserindex=12-\n", {12}},
        {"minus alone", "reverserindex=-\n", {0}},
        {"two minus signs", "reverserindex=--12\n", {}},
        {"last line empty", "reverserindex=12\nreverserindex=\n", {0}},
        {"empty lines skipped", "\n\r\n\nreverserindex=12\n", {12}},
        {"empty line between", "reverserindex=11\n\nreverserindex=12\n", {12}},
        {"carriage return line between", "reverserindex=11\r\n\r\nreverserindex=12\r\n", {12}},
        {"wraps far above 32 bits", "reverserindex=12884902088\n", {200}},
        {"wraps below 32 bits", "reverserindex=-4294967284\n", {12}},
        /* A line is cut after 1022 characters: what follows is a line of its
         * own and may hold a key. */
        {"key at character 1023 of a long line",
         Padded("reverserindex=11", 1022) + "reverserindex=12\n", {12}},
        {"key at character 1022 of a long line",
         Padded("reverserindex=11", 1021) + "reverserindex=12\n", {11}},
        {"line of exactly 1022 characters",
         Padded("reverserindex=11", 1022) + "\nreverserindex=12\n", {12}},
        {"line of 1500 characters",
         Padded("reverserindex=11", 1022) + Padded("reverserindex=12", 478) + "\n", {12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.file);
        EXPECT_EQ(ReverserShownAt(), c.shown);
    }
}

/* Signs and wrapping of choices: 1 is full service, any other non-zero
 * value the emergency brake. */
TEST_P(ConfigFile, ChoicesAsRead)
{
    struct Case {
        std::string file;
        int32_t neutralBrake; /* at the initialisation, reverser in neutral */
        int32_t doorBrake;    /* doors open, reverser forward */
    } cases[] = {
        {"neutralrvrbrake=1\n", 8, 0},
        {"neutralrvrbrake=2\n", 9, 0},
        {"neutralrvrbrake=-1\n", 9, 0},
        {"neutralrvrbrake=-0\n", 0, 0},
        {"neutralrvrbrake=1-0\n", 9, 0},
        {"neutralrvrbrake=4294967297\n", 8, 0},
        {"neutralrvrbrake=4294967296\n", 0, 0},
        {"neutralrvrbrake=\n", 0, 0},
        {"neutralrvrbrake=1\nneutralrvrbrake=0\n", 0, 0},
        {"doorapplybrake=1\n", 0, 8},
        {"doorapplybrake=2\n", 0, 9},
        {"doorapplybrake=2,1\n", 0, 9},
        {"doorapplybrake=,2\n", 0, 0},
        {"doorapplybrake=4294967298\n", 0, 9},
        {"doorapplybrake=-2\n", 0, 0},
        {"doorapplybrake=1\r\nneutralrvrbrake=2\r\n", 9, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Start(c.file);
        EXPECT_EQ(Frame(100, 0.0f, 0.0).brake, c.neutralBrake);
        host->SetReverser(1);
        host->DoorOpen();
        EXPECT_EQ(Frame(200).brake, c.doorBrake);
    }
}

/* Lists: every element in file order, an empty element is 0, a later line
 * replaces the whole list. */
TEST_P(ConfigFile, Lists)
{
    struct Case {
        const char *name;
        std::string file;
        std::set<int> lit;
    } cases[] = {
        {"two values", "doorindicator=50,51\n", {50, 51}},
        {"one value", "doorindicator=50\n", {50}},
        {"three values", "doorindicator=50,51,52\n", {50, 51}},
        {"empty second element", "doorindicator=50,,51\n", {0, 50}},
        {"trailing comma", "doorindicator=50,\n", {0, 50}},
        {"negative second value", "doorindicator=50,-51\n", {50}},
        {"sign of one element only", "doorindicator=-0,51\n", {0, 51}},
        {"second value wraps", "doorindicator=50,4294967347\n", {50, 51}},
        {"blank ends the list", "doorindicator=50 ,51\n", {50}},
        {"carriage return ends the list", "doorindicator=50,51\r\n", {50, 51}},
        {"later line replaces the list", "doorindicator=50,51\ndoorindicator=60\n", {60}},
        {"later line lengthens the list", "doorindicator=50\ndoorindicator=60,61\n", {60, 61}},
        {"first value none", "doorindicator=-1,51\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.file);
        EXPECT_EQ(DoorLampsLit(), c.lit);
    }
}
