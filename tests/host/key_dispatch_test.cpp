/* Every key reaches every handler: with the default key settings one key can
 * serve two devices at once, and both act. */
#include "host_fixture.h"

class KeyDispatch : public HostTest {};
HOST_TEST_SUITE(KeyDispatch);

TEST_P(KeyDispatch, DefaultKeysFiveAndSixServeWiperAndCutoff)
{
    Start("traction=1\ncutoffchangespeed=0\ncutoffindicator=60\nwiperindex=20\n");
    Frame(1000);
    host->KeyDown(99); /* starts the cut-off keys' pacing */
    host->KeyDown(5);
    Frame(1020);
    EXPECT_EQ(Panel(60), 1) << "cut-off increased";
    RunUntil(1500);
    EXPECT_GT(Panel(20), 0) << "wiper switched on by the same key";
    host->KeyDown(6);
    Frame(1520);
    EXPECT_EQ(Panel(60), 0) << "cut-off decreased";
    RunUntil(5000);
    EXPECT_EQ(Panel(20), 0) << "wiper switched off by the same key and parked";
}

TEST_P(KeyDispatch, DefaultKeyZeroAcknowledgesAwsAndResetsTpws)
{
    Start("system=3\nawsacknowledgekey=0,11\ntpwsindicator=12\n");
    Frame(1000, 0.0f, 100.0);
    host->SetBeaconData(Beacon(44003, 0, 0));
    EXPECT_EQ(Frame(1020).brake, 9) << "train stop at danger";
    host->KeyDown(0);
    EXPECT_EQ(Panel(11), 1) << "the acknowledge button shows pressed";
    host->KeyUp(0);
    EXPECT_EQ(Panel(11), 0);
    RunUntil(62000);
    host->KeyDown(0);
    EXPECT_EQ(Frame(62020).brake, 0) << "the same key resets the train stop after the stop delay";
}
