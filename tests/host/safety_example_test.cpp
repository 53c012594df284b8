/* The example EMU configuration drives the cab as its comments say. */
#include <fstream>
#include <sstream>
#include <string>

#include "host_fixture.h"

namespace {

class SafetyExample : public HostTest {
protected:
    void StartEmu()
    {
        std::ifstream file(std::string(EXAMPLES_DIR) + "/emu/Varn_Zad1.cfg");
        std::stringstream text;
        text << file.rdbuf();
        ASSERT_FALSE(text.str().empty()) << EXAMPLES_DIR << "/emu/Varn_Zad1.cfg cannot be read";
        Start(text.str(), 7, 4, 2);
    }
};
HOST_TEST_SUITE(SafetyExample);

const int32_t EMERGENCY = 8; /* 7 brake notches */

TEST_P(SafetyExample, StartupTestThenAwsAndTpws)
{
    StartEmu();
    Frame(1000, 0.0f, 0);
    host->SetReverser(1);
    EXPECT_EQ(Sound(1), SoundPlayLooping);
    EXPECT_EQ(Panel(5), 1);
    Frame(1020);
    EXPECT_EQ(Panel(3), 1);
    EXPECT_EQ(Panel(4), 1);
    host->KeyDown(0);
    EXPECT_EQ(Panel(2), 1);
    EXPECT_EQ(Panel(1), 1);
    EXPECT_EQ(Sound(1), SoundStop);
    EXPECT_EQ(Sound(2), SoundPlayOnce);
    host->KeyUp(0);
    EXPECT_EQ(Panel(2), 0);

    /* A caution magnet, not acknowledged: the brake after 2.7 s. */
    Frame(2000, 60.0f, 0);
    host->SetBeaconData(Beacon(44000, 2, 0));
    EXPECT_EQ(Frame(4699).brake, 0);
    EXPECT_EQ(Frame(4700).brake, EMERGENCY);

    /* A train stop at danger lights the blinking brake-demand lamp. */
    host->SetBeaconData(Beacon(44003, 0, 0));
    EXPECT_EQ(Sound(3), SoundPlayLooping);
    Frame(5000);
    EXPECT_EQ(Panel(3), 1);
    Frame(5200);
    EXPECT_EQ(Panel(3), 0);
}

TEST_P(SafetyExample, OverrideAndVigilance)
{
    StartEmu();
    Frame(1000, 0.0f, 0);
    host->SetReverser(1);
    host->KeyDown(0); /* ends the start-up test */
    Frame(2000, 40.0f, 0);
    host->KeyDown(3);
    host->SetBeaconData(Beacon(44003, 0, 0));
    EXPECT_EQ(Frame(2020).brake, 0);
    /* No driver activity for 60 s since the override key at 2000: lamp,
     * alarm 2 s later, brake 5 s after that. */
    Frame(61999);
    EXPECT_EQ(Panel(8), 0);
    Frame(62000);
    EXPECT_EQ(Panel(8), 1);
    Frame(64000);
    EXPECT_EQ(Sound(5), SoundPlayLooping);
    EXPECT_EQ(Frame(69000).brake, EMERGENCY);
}

} // namespace
