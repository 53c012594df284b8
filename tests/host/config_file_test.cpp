#include "host_fixture.h"

#include <filesystem>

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
