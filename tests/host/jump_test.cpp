/* What the cab shows after a jump to a station or a restart: the sequences
 * in which a simulator initialises the plug-in again, reports beacons and
 * handles before the next frame and sets its clock back. The cab starts
 * afresh: every element shows what the initialisation and the events after
 * it wrote, and is dark or stopped otherwise; nothing of the run before
 * comes back, and no sound that played once plays again. */
#include <functional>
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

    /* The simulator's own step after a frame: every sound started once is
     * marked as playing on. */
    void ContinuePlayedSounds()
    {
        for (int i = 0; i < ATS_ARRAY_SIZE; i++)
            if (Sound(i) == SoundPlayOnce)
                host->SetSound(i, 2);
    }

    HandleCommand HostFrame(int32_t time)
    {
        HandleCommand handles = Frame(time);
        ContinuePlayedSounds();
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
 * driver ends it. A later jump shows neither again, nor the indicator that
 * the acknowledgement left showing: the AWS starts afresh. */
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
        EXPECT_EQ(Panel(AWS_LAMP), 0) << until;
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
 * it again: the element is stopped. */
TEST_P(Jump, SoundPlayedOnceBeforeTheFirstFrameIsNotPlayedAgain)
{
    StartOfRun("traction=2\ngearratios=30,20\ngearchangesound=7\n", EMERGENCY_START);
    host->KeyDown(3);
    Frame(36000000);
    ASSERT_EQ(Sound(7), SoundPlayOnce);
    ContinuePlayedSounds();
    HostFramesUntil(36001000);
    for (int32_t station : {35000000, 36500000}) {
        JumpTo(station);
        EXPECT_EQ(Sound(7), SoundStop) << station;
        HostFramesUntil(station + 1000);
    }
}

/* The reverser is not reported after a jump: its display shows neutral,
 * as the plug-in takes the driver's reverser to be, not the position the
 * driver last chose nor the one reported at the start. */
TEST_P(Jump, ReverserDisplayShowsNeutralAfterAJump)
{
    StartOfRun("reverserindex=12\n", SERVICE_START);
    HostFrame(36000000);
    ASSERT_EQ(Panel(12), 1);
    host->SetReverser(0);
    HostFrame(36000100);
    host->SetReverser(-1);
    HostFrame(36000200);
    JumpTo(35000000);
    EXPECT_EQ(Panel(12), 0);
    HostFramesUntil(35010000);
    EXPECT_EQ(Panel(12), 0);
    host->SetReverser(1);
    EXPECT_EQ(Panel(12), 1);
}

/* An initialisation clears the reminder and its lamp, however the driver
 * last left it: set before the first frame or in one, cleared or set
 * again. */
TEST_P(Jump, ReminderLampIsDarkAfterAJump)
{
    for (bool setBeforeFirstFrame : {true, false})
        for (int pressesInFrames : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(setBeforeFirstFrame) + " " + std::to_string(pressesInFrames));
            StartOfRun("reminderkey=9\nreminderindicator=50\n", SERVICE_START);
            if (setBeforeFirstFrame)
                host->KeyDown(9);
            HostFrame(36000000);
            for (int i = 0; i < pressesInFrames; i++) {
                host->KeyDown(9);
                HostFrame(now_ + 100);
            }
            JumpTo(35000000);
            EXPECT_EQ(Panel(50), 0);
            host->SetBrake(0);
            host->SetPower(5);
            EXPECT_EQ(Frame(35000100).power, 5) << "the reminder itself is clear";
            EXPECT_EQ(Panel(50), 0);
        }
}

/* Two initialisations with no frame between them: the second starts
 * afresh too, so only what comes after it is shown. */
TEST_P(Jump, OnlyWritesAfterTheLastInitialisationAreShown)
{
    StartOfRun("reverserindex=12\n", EMERGENCY_START);
    HostFrame(36000000);
    host->Initialize(SERVICE_START);
    host->SetReverser(-1);
    host->Initialize(SERVICE_START);
    HostFrame(35000000);
    EXPECT_EQ(Panel(12), 0) << "written before the last initialisation";
    host->Initialize(SERVICE_START);
    host->SetReverser(-1);
    HostFrame(34000000);
    EXPECT_EQ(Panel(12), 2) << "written after it";
}

/* What a re-initialisation leaves behind, from a device's output that the
 * run before wrote in its frames or events: after the jump (or the
 * restart) every such element is back at the fresh start's value. */
TEST_P(Jump, NothingOfTheRunBeforeOutlivesAnInitialisation)
{
    const int ALARM = 4, GEAR = 40, AUTO_LAMP = 41, RUNNING = 9, OLD_REVERSER = 12;
    struct Case {
        const char *name;
        std::string config, edited; /* the file before and after the jump */
        std::function<void()> drive;
        bool panel;
        int element;
        int32_t before; /* what the element shows before the jump */
    };
    const Case cases[] = {
        {"TPWS alarm during a trip", "system=2\ntpwswarningsound=4\n", "",
         [this] { host->SetBeaconData(Beacon(44003, 0, 0)); }, false, ALARM,
         SoundPlayLooping},
        {"gear indicator in gear", "traction=2\ngearratios=30,20\ngearindicator=40\n", "",
         [this] { host->KeyDown(3); }, true, GEAR, 1},
        {"automatic lamp", "traction=2\ngearratios=30,20\nautomatic=8\nautomaticindicator=41\n", "",
         [this] { host->KeyDown(8); }, true, AUTO_LAMP, 1},
        {"engine's running sound", "traction=2\ngearratios=30,20\ngearloopsound=9,500\n", "",
         [this] {
             host->KeyDown(3);
             HostFramesUntil(now_ + 1000);
         },
         false, RUNNING, SoundPlayLooping},
        {"reverser display moved by an edited file", "reverserindex=12\n", "reverserindex=13\n",
         [this] { host->SetReverser(-1); }, true, OLD_REVERSER, 2},
    };
    for (const Case &c : cases) {
        for (int32_t mode : {SERVICE_START, EMERGENCY_START}) {
            SCOPED_TRACE(std::string(c.name) + (mode == SERVICE_START ? ", jump" : ", restart"));
            StartOfRun(c.config, EMERGENCY_START);
            HostFrame(36000000);
            c.drive();
            HostFrame(now_ + 100);
            auto shown = [&] { return c.panel ? Panel(c.element) : Sound(c.element); };
            ASSERT_EQ(shown(), c.before);
            if (!c.edited.empty())
                WriteConfig(c.edited);
            JumpTo(35000000, mode);
            EXPECT_EQ(shown(), c.panel ? 0 : SoundStop);
            HostFramesUntil(35010000);
            EXPECT_EQ(shown(), c.panel ? 0 : SoundStop);
        }
    }
}

/* The trip is gone with the initialisation: the reset key finds nothing to
 * reset, and the alarm it would silence stays stopped. */
TEST_P(Jump, TpwsResetAfterAnInitialisationDuringATripFindsNothing)
{
    StartOfRun("system=2\ntpwswarningsound=4\ntpwsindicator=30\n", SERVICE_START);
    HostFrame(36000000);
    host->SetBeaconData(Beacon(44003, 0, 0));
    ASSERT_EQ(HostFrame(36000100).brake, FULL_SERVICE + 1);
    ASSERT_EQ(Sound(4), SoundPlayLooping);
    JumpTo(35000000);
    EXPECT_EQ(Sound(4), SoundStop);
    EXPECT_EQ(Panel(30), 0);
    /* Not reported again, the driver's brake is released as the
     * initialisation's mode says: no demand holds the train. */
    EXPECT_EQ(HostFrame(35000100).brake, 0);
    host->KeyDown(0);
    host->KeyUp(0);
    HostFramesUntil(35100000);
    EXPECT_EQ(Sound(4), SoundStop);
    EXPECT_EQ(Panel(30), 0);
    EXPECT_EQ(HostFrame(now_ + 100).brake, 0);
}

/* A cab with most devices on, driven so that lamps, gauges and sounds all
 * change; then the file is emptied (every device off) and the train
 * initialised again: the host arrays read as after Load. With the file
 * kept, they read as after the first start. */
TEST_P(Jump, EveryElementStartsAfreshAfterADrive)
{
    const std::string cab =
        "system=2\nawsindicator=1\nawswarningsound=1\nawsclearsound=2\ntpwsindicator=2\n"
        "tpwswarningsound=3\nwiperindex=3\nwipersound=4\ndropstartindex=10\nnumberofdrops=20\n"
        "dropsound=5\nklaxonindicator=4,5000\ndoorindicator=5,6\ntravelmetermode=0\n"
        "travelmeter100=7\ntravelmeter10=8\ntravelmeter1=9\nreverserindex=30\nreminderkey=9\n"
        "reminderindicator=31\ntraction=2\ngearratios=30,20\ngearindicator=32\ntachometer=33\n"
        "gearloopsound=6,500\ngearchangesound=7\nvigilance=1\nvigilancelamp=34\n";
    for (bool emptied : {true, false}) {
        SCOPED_TRACE(emptied ? "file emptied" : "file kept");
        location_ = 0;
        StartOfRun(cab, EMERGENCY_START, {});
        HostFrame(36000000);
        std::vector<int32_t> panel(ATS_ARRAY_SIZE, 0), sound(ATS_ARRAY_SIZE, SoundStop);
        if (!emptied) {
            panel.assign(host->Panel(), host->Panel() + ATS_ARRAY_SIZE);
            sound.assign(host->Sound(), host->Sound() + ATS_ARRAY_SIZE);
        }
        host->SetBrake(brake_ = 0);
        host->SetReverser(-1);
        host->KeyDown(3);
        host->SetPower(3);
        host->KeyDown(9);
        host->KeyDown(5);
        host->HornBlow(0);
        host->DoorOpen();
        /* No door-side beacon: the side it gives outlives initialisations. */
        for (const ATS_BEACONDATA &beacon : {Beacon(44001, 0, 0), Beacon(21, 0, 100)})
            host->SetBeaconData(beacon);
        HostFramesUntil(36002000);
        host->DoorClose();
        host->SetBeaconData(Beacon(44003, 0, 0));
        location_ = 1234.5;
        HostFramesUntil(36004000);
        if (emptied)
            WriteConfig("");
        location_ = 0; /* back to the start, where the travel meter read 0 */
        JumpTo(35000000, EMERGENCY_START, {});
        EXPECT_EQ(std::vector<int32_t>(host->Panel(), host->Panel() + ATS_ARRAY_SIZE), panel);
        EXPECT_EQ(std::vector<int32_t>(host->Sound(), host->Sound() + ATS_ARRAY_SIZE), sound);
    }
}

} // namespace
