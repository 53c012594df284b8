/* What the driver tries and the devices refuse: on every backend the
 * refused action changes nothing, and where the plug-in lists its notes
 * (the native library) each refusal is noted once, with its figure, and
 * nothing that was accepted is. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int32_t EMERGENCY = 9;
const int32_t ACK_KEY = 0, RESET_KEY = 1, OVERRIDE_KEY = 7, GEAR_UP = 3, GEAR_DOWN = 4;
const int GEAR_LAMP = 33;

const std::string DEVICES = "system=2\n"
                            "awsacknowledgekey=0\n"
                            "awsdelay=2000\n"
                            "tpwsresetkey=1\n"
                            "tpwsoverridekey=7\n"
                            "tpwsstopdelay=5\n"
                            "doorpowerlock=1\n"
                            "reversercontrol=1\n"
                            "traction=2\n"
                            "gearratios=20,10\n"
                            "gearindicator=33\n"
                            "gearupkey=3\n"
                            "geardownkey=4\n";

class Refusals : public HostTest {
protected:
    /* The notes since the last call; false where the plug-in keeps none. */
    bool Noted(std::vector<AtsRefusal> &notes) { return host->Refusals(notes); }

    /* The single refusal the last calls noted, where notes are kept. */
    void ExpectNoted(int32_t reason, int32_t value = 0, int32_t of = 0)
    {
        std::vector<AtsRefusal> notes;
        if (!Noted(notes))
            return;
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].reason, reason);
        EXPECT_EQ(notes[0].value, value);
        EXPECT_EQ(notes[0].of, of);
    }
    void ExpectNothingNoted()
    {
        std::vector<AtsRefusal> notes;
        if (Noted(notes)) {
            EXPECT_TRUE(notes.empty()) << "first noted: reason " << notes[0].reason;
        }
    }

    /* A TPWS train stop at danger at speed, then a stand from stopAt ms. */
    void TripAndStop(int32_t stopAt)
    {
        Frame(1000, 60, 0);
        host->SetBeaconData(Beacon(44003, 0, 0));
        ASSERT_EQ(Frame(1020, 60, 10).brake, EMERGENCY);
        Frame(stopAt, 0, 100);
    }
};
HOST_TEST_SUITE(Refusals);

TEST_P(Refusals, TpwsResetBeforeTheStopDelayTellsHowLongIsLeft)
{
    Start(DEVICES);
    ExpectNothingNoted();
    Frame(500, 60, 0);
    host->SetBeaconData(Beacon(44003, 0, 0));
    Frame(520, 60, 5);
    Keys({RESET_KEY});
    ExpectNoted(ATS_REFUSED_TPWS_RESET_MOVING);
    TripAndStop(10000);
    Frame(11100);
    Keys({RESET_KEY});
    ExpectNoted(ATS_REFUSED_TPWS_RESET_EARLY, 3900);
    EXPECT_EQ(Frame(11120).brake, EMERGENCY) << "the refused reset changed nothing";
    Frame(15000);
    Keys({RESET_KEY});
    ExpectNothingNoted();
    EXPECT_EQ(Frame(15020).brake, 0);
}

TEST_P(Refusals, AwsAcknowledgeWithNothingToAcknowledgeOrWhileTheBrakeMoves)
{
    Start(DEVICES);
    Frame(1000, 60, 0);
    Keys({ACK_KEY});
    ExpectNoted(ATS_REFUSED_AWS_NO_WARNING);
    host->SetBeaconData(Beacon(44001, 0, 0));
    Frame(4000, 60, 50);
    ASSERT_EQ(Frame(4020, 60, 51).brake, EMERGENCY);
    Keys({ACK_KEY});
    ExpectNoted(ATS_REFUSED_AWS_BRAKE_MOVING);
    EXPECT_EQ(Frame(4040, 60, 52).brake, EMERGENCY);
    Frame(9000, 0, 100);
    Keys({ACK_KEY});
    ExpectNothingNoted();
    EXPECT_EQ(Frame(9020).brake, 0);
}

TEST_P(Refusals, AKeyThatResetsTpwsAndAcknowledgesAwsNotesOnlyWhatItRefused)
{
    /* One key for both, as the defaults have it: a reset refused for its
     * stop delay is that refusal alone, not an AWS acknowledge refused too. */
    Start(DEVICES + "tpwsresetkey=0\n");
    TripAndStop(10000);
    Frame(12000);
    Keys({ACK_KEY});
    ExpectNoted(ATS_REFUSED_TPWS_RESET_EARLY, 3000);
}

TEST_P(Refusals, OverrideWithADemandInForce)
{
    Start(DEVICES);
    TripAndStop(10000);
    Keys({OVERRIDE_KEY});
    ExpectNoted(ATS_REFUSED_TPWS_OVERRIDE, 1);
}

TEST_P(Refusals, GearChangesOnlyWithThePowerAtZeroAndWithinTheGearbox)
{
    Start(DEVICES);
    Frame(100);
    Keys({GEAR_DOWN});
    ExpectNoted(ATS_REFUSED_GEAR_AT_END, 0, 2);
    Keys({GEAR_UP, GEAR_UP});
    ExpectNothingNoted();
    Keys({GEAR_UP});
    ExpectNoted(ATS_REFUSED_GEAR_AT_END, 2, 2);
    Drive(1, 3, 0);
    Keys({GEAR_DOWN});
    ExpectNoted(ATS_REFUSED_GEAR_POWER_ON, 3);
    Frame(200);
    EXPECT_EQ(Panel(GEAR_LAMP), 2) << "the refused change left the gear";
}

TEST_P(Refusals, PowerWithTheDoorsOpenAndTheReverserWhileMoving)
{
    Start(DEVICES);
    Drive(1, 0, 0);
    Frame(100);
    host->DoorOpen();
    host->SetPower(2);
    ExpectNoted(ATS_REFUSED_POWER_DOORS_OPEN, 2);
    EXPECT_EQ(Frame(120).power, 0);
    host->SetPower(0);
    host->DoorClose();
    ExpectNothingNoted();
    Frame(200, 30, 10);
    host->SetReverser(-1);
    ExpectNoted(ATS_REFUSED_REVERSER_MOVING, -1);
    EXPECT_EQ(Frame(220, 30, 11).reverser, 1);
    host->SetReverser(0);
    ExpectNothingNoted();
}

TEST_P(Refusals, TheLatestSixteenAreKeptAndEachIsToldOnce)
{
    Start(DEVICES);
    Frame(100);
    for (int i = 0; i < 20; i++)
        Keys({GEAR_DOWN});
    std::vector<AtsRefusal> notes;
    if (!Noted(notes))
        GTEST_SKIP() << "this backend keeps no notes";
    ASSERT_EQ(notes.size(), 16u);
    for (size_t i = 1; i < notes.size(); i++)
        EXPECT_EQ(notes[i].serial, notes[i - 1].serial + 1);
    Keys({GEAR_DOWN});
    ASSERT_TRUE(Noted(notes));
    ASSERT_EQ(notes.size(), 1u) << "only the new one";
    EXPECT_EQ(notes[0].reason, ATS_REFUSED_GEAR_AT_END);
}

} // namespace
