/* What the cab shows after a jump to a station or a restart: the sequences
 * in which a simulator initialises the plug-in again, reports beacons and
 * handles before the next frame and sets its clock back. Every element
 * shows what its device last wrote; nothing that was replaced comes back,
 * and no sound that played once plays again. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int32_t FULL_SERVICE = 8;
/* The open-source simulator's modes: on with the service brake, on with
 * the emergency brake, off with the emergency brake. */
const int32_t SERVICE_START = -1, EMERGENCY_START = 0;

class Jump : public HostTest {
protected:
    /* Beacons on the way to a station that change nothing in the cab: a
     * gap and a rain beacon passed at a stand, a door side, a TPWS
     * overspeed sensor set far above the speed. */
    static std::vector<ATS_BEACONDATA> QuietBeacons()
    {
        return {Beacon(20, -1, 30), Beacon(21, -1, 0), Beacon(23, -1, 1), Beacon(44004, 2, 300)};
    }

    /* A run's start as the simulator makes it: data, initialisation, all
     * three handles, the beacons on the way to the first station, and only
     * then the first frame. */
    void StartOfRun(const std::string &config, int32_t mode,
                    const std::vector<ATS_BEACONDATA> &beacons = QuietBeacons())
    {
        WriteConfig(config);
        LoadPlugin();
        host->GetPluginVersion();
        host->SetVehicleSpec(Spec(FULL_SERVICE, 5));
        host->Initialize(mode);
        brake_ = mode == SERVICE_START ? FULL_SERVICE : FULL_SERVICE + 1;
        host->SetPower(0);
        host->SetBrake(brake_);
        host->SetReverser(mode == SERVICE_START ? 1 : 0);
        for (const ATS_BEACONDATA &beacon : beacons)
            host->SetBeaconData(beacon);
    }

    /* A jump: initialisation, the beacons on the way, the brake put at full
     * service and reported only if it changes, the reverser not reported,
     * then the first frame at the station's time, often earlier. The
     * arrays are left as that frame leaves them, before the simulator
     * acts on its sounds. */
    void JumpTo(int32_t time, int32_t mode = SERVICE_START,
                const std::vector<ATS_BEACONDATA> &beacons = QuietBeacons())
    {
        host->Initialize(mode);
        for (const ATS_BEACONDATA &beacon : beacons)
            host->SetBeaconData(beacon);
        if (brake_ != FULL_SERVICE)
            host->SetBrake(brake_ = FULL_SERVICE);
        Frame(time);
    }

    /* A frame, then the simulator's own step: a sound started once is
     * marked as playing on. */
    HandleCommand HostFrame(int32_t time)
    {
        HandleCommand handles = Frame(time);
        host->ContinuePlayedSounds();
        return handles;
    }

    void HostFramesUntil(int32_t time)
    {
        while (now_ + 100 <= time)
            HostFrame(now_ + 100);
    }

    int32_t brake_ = 0;
};
HOST_TEST_SUITE(Jump);

/* A train stop passed before the first frame, reset at the stand, then
 * the train initialised again: the alarm stays stopped, as there is no
 * demand that the reset key could silence. */
TEST_P(Jump, TpwsAlarmResetBeforeAnInitialisationStaysStopped)
{
    WriteConfig("system=2\ntpwswarningsound=4\ntpwsbrakecancel=2\n");
    LoadPlugin();
    host->SetVehicleSpec(Spec(8, 5));
    host->Initialize(1);
    host->SetBeaconData(Beacon(44003, 0, 0));
    Frame(1000);
    ASSERT_EQ(Sound(4), SoundPlayLooping);
    host->KeyDown(0);
    Frame(1100);
    ASSERT_EQ(Sound(4), SoundStop);
    host->Initialize(1);
    Frame(1200);
    EXPECT_EQ(Sound(4), SoundStop);
    RunUntil(60000, 500);
    EXPECT_EQ(Sound(4), SoundStop);
    host->SetBrake(0);
    EXPECT_EQ(Frame(60100).brake, 0) << "no demand either";
}

/* The same alarm through the simulator's sequences: the train stop on the
 * way to the first station, and each way the train is initialised again. */
TEST_P(Jump, TpwsAlarmStaysStoppedAfterEveryKindOfJump)
{
    enum class Next { JumpBack, JumpOn, RestartEmergency, TwoInitialisations };
    for (Next next : {Next::JumpBack, Next::JumpOn, Next::RestartEmergency, Next::TwoInitialisations}) {
        SCOPED_TRACE(static_cast<int>(next));
        std::vector<ATS_BEACONDATA> way = QuietBeacons();
        way.push_back(Beacon(44003, 0, 0));
        StartOfRun("system=2\ntpwswarningsound=4\ntpwsbrakecancel=2\n", SERVICE_START, way);
        HostFrame(36000000);
        ASSERT_EQ(Sound(4), SoundPlayLooping);
        host->KeyDown(0);
        host->KeyUp(0);
        HostFramesUntil(36005000);
        ASSERT_EQ(Sound(4), SoundStop);
        switch (next) {
        case Next::JumpBack: JumpTo(35000000); break;
        case Next::JumpOn: JumpTo(37000000); break;
        case Next::RestartEmergency: JumpTo(30000000, EMERGENCY_START); break;
        case Next::TwoInitialisations:
            host->Initialize(SERVICE_START);
            JumpTo(35000000);
            break;
        }
        EXPECT_EQ(Sound(4), SoundStop);
        HostFramesUntil(now_ + 10000);
        EXPECT_EQ(Sound(4), SoundStop);
    }
}

/* A train stop met on the way of the jump itself sounds as always. */
TEST_P(Jump, TrainStopOnTheWayOfAJumpSounds)
{
    StartOfRun("system=2\ntpwswarningsound=4\ntpwsbrakecancel=2\n", SERVICE_START);
    HostFrame(36000000);
    HostFramesUntil(36001000);
    std::vector<ATS_BEACONDATA> way = QuietBeacons();
    way.push_back(Beacon(44003, 0, 0));
    JumpTo(35000000, SERVICE_START, way);
    EXPECT_EQ(Sound(4), SoundPlayLooping);
    EXPECT_EQ(Frame(35000100).brake, FULL_SERVICE + 1);
}

/* The service-brake start reports the reverser forward before the first
 * frame, which starts the start-up test with its lamps and horn; the
 * driver ends it. A later jump shows neither again. */
TEST_P(Jump, StartupTestLampsAndHornStayOffAfterAJump)
{
    const int AWS_LAMP = 10, DEMAND = 30, OVERRIDE = 31, TEST_LAMP = 32, HORN = 20, BELL = 21;
    StartOfRun("system=2\nstartuptest=2\nawsindicator=10\nawswarningsound=20\n"
               "awsclearsound=21\ntpwsindicator=30\ntpwsindicator2=31\ntpwsindicator3=32\n",
               SERVICE_START);
    HostFrame(36000000);
    ASSERT_EQ(Panel(TEST_LAMP), 1);
    ASSERT_EQ(Sound(HORN), SoundPlayLooping);
    host->KeyDown(0);
    host->KeyUp(0);
    HostFrame(36000100);
    ASSERT_EQ(Panel(TEST_LAMP), 0);
    ASSERT_EQ(Sound(HORN), SoundStop);
    ASSERT_EQ(Sound(BELL), 2) << "played once";
    HostFramesUntil(36010000);
    JumpTo(35000000);
    for (int32_t until : {35000000, 35060000}) {
        HostFramesUntil(until);
        EXPECT_EQ(Panel(TEST_LAMP), 0) << until;
        EXPECT_EQ(Panel(DEMAND), 0) << until;
        EXPECT_EQ(Panel(OVERRIDE), 0) << until;
        EXPECT_EQ(Panel(AWS_LAMP), 1) << until;
        EXPECT_EQ(Sound(HORN), SoundStop) << until;
    }
}

TEST_P(Jump, HornLampGoesOutAfterAnInitialisation)
{
    WriteConfig("klaxonindicator=60,2000\n");
    LoadPlugin();
    host->SetVehicleSpec(Spec(8, 5));
    host->Initialize(2);
    host->HornBlow(0);
    Frame(1000);
    ASSERT_EQ(Panel(60), 1);
    Frame(3000);
    ASSERT_EQ(Panel(60), 0);
    host->Initialize(2);
    Frame(4000);
    EXPECT_EQ(Panel(60), 0);
    RunUntil(60000, 1000);
    EXPECT_EQ(Panel(60), 0);
}

/* A gear change before the first frame starts its sound once; the
 * simulator plays it and marks it as playing on. A jump must not start
 * it again. */
TEST_P(Jump, SoundPlayedOnceBeforeTheFirstFrameIsNotPlayedAgain)
{
    StartOfRun("traction=2\ngearratios=30,20\ngearchangesound=7\n", EMERGENCY_START);
    host->KeyDown(3);
    Frame(36000000);
    ASSERT_EQ(Sound(7), SoundPlayOnce);
    host->ContinuePlayedSounds();
    HostFramesUntil(36001000);
    for (int32_t station : {35000000, 36500000}) {
        JumpTo(station);
        EXPECT_EQ(Sound(7), 2) << station;
        HostFramesUntil(station + 1000);
    }
}

/* The reverser is not reported after a jump: its display keeps the last
 * position the driver chose, not the one reported at the start. */
TEST_P(Jump, ReverserDisplayKeepsTheDriversLastPosition)
{
    StartOfRun("reverserindex=12\n", SERVICE_START);
    HostFrame(36000000);
    ASSERT_EQ(Panel(12), 1);
    host->SetReverser(0);
    HostFrame(36000100);
    host->SetReverser(-1);
    HostFrame(36000200);
    JumpTo(35000000);
    EXPECT_EQ(Panel(12), 2);
    HostFramesUntil(35010000);
    EXPECT_EQ(Panel(12), 2);
}

/* The reminder is cleared by an initialisation, and its lamp keeps the
 * value it last had: dark when the driver last cleared it, even if it was
 * set before the first frame; lit when the driver last set it. */
TEST_P(Jump, ReminderLampKeepsItsLastValue)
{
    const struct {
        bool setBeforeFirstFrame;
        int pressesInFrames;
        int32_t lamp;
    } cases[] = {{true, 1, 0}, {true, 2, 1}, {false, 1, 1}, {false, 2, 0}, {true, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.setBeforeFirstFrame) + " " + std::to_string(c.pressesInFrames));
        StartOfRun("reminderkey=9\nreminderindicator=50\n", SERVICE_START);
        if (c.setBeforeFirstFrame)
            host->KeyDown(9);
        HostFrame(36000000);
        for (int i = 0; i < c.pressesInFrames; i++) {
            host->KeyDown(9);
            HostFrame(now_ + 100);
        }
        JumpTo(35000000);
        EXPECT_EQ(Panel(50), c.lamp);
        host->SetBrake(0);
        host->SetPower(5);
        EXPECT_EQ(Frame(35000100).power, 5) << "the reminder itself is clear";
        EXPECT_EQ(Panel(50), c.lamp);
    }
}

/* An event between two initialisations with no frame between them is
 * still what its device last wrote. */
TEST_P(Jump, WriteBetweenTwoInitialisationsIsShown)
{
    StartOfRun("reverserindex=12\n", EMERGENCY_START);
    HostFrame(36000000);
    host->Initialize(SERVICE_START);
    host->SetReverser(-1);
    host->Initialize(SERVICE_START);
    HostFrame(35000000);
    EXPECT_EQ(Panel(12), 2);
}

} // namespace
