/* TPWS sensors, the brake demand and its reset rules, the train-stop
 * override, and the start-up test. */
#include <climits>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int AWS_INDICATOR = 10, ACK_BUTTON = 11, DEMAND_LAMP = 30, OVERRIDE_LAMP = 31, TEST_LAMP = 32;
const int HORN = 20, BELL = 21, ALARM = 22;
const int32_t EMERGENCY = 9;
const int32_t RESET_KEY = 1, OVERRIDE_KEY = 3;

/* Blink periods 500 and 400 ms; stop delay 10 s, override lifetime 20 s. */
const std::string TPWS = "system=2\n"
                         "awsindicator=10\n"
                         "awswarningsound=20\n"
                         "awsclearsound=21\n"
                         "tpwsindicator=30,500\n"
                         "tpwsindicator2=31,400\n"
                         "tpwsindicator3=32\n"
                         "tpwswarningsound=22\n"
                         "tpwsresetkey=1\n"
                         "tpwsoverridekey=3\n"
                         "tpwsstopdelay=10\n"
                         "tpwsoverridelifetime=20\n";

/* A lamp element expected to show lamp after the frame at time. */
struct Show {
    int32_t time;
    int32_t lamp;
};

class Tpws : public HostTest {
protected:
    void TrainStop(int32_t signal = 0) { host->SetBeaconData(Beacon(44003, signal, 0)); }
    void ExpectDemand(bool inForce)
    {
        EXPECT_EQ(Frame(now_ + 20).brake, inForce ? EMERGENCY : 0);
        EXPECT_EQ(Sound(ALARM), inForce ? SoundPlayLooping : SoundStop);
    }
    void ExpectLamp(const std::vector<Show> &shows, int index = 7)
    {
        for (const Show &s : shows) {
            SCOPED_TRACE("frame at " + std::to_string(s.time));
            Frame(s.time);
            EXPECT_EQ(Panel(index), s.lamp);
        }
    }
};
HOST_TEST_SUITE(Tpws);

struct SensorCase {
    int32_t system, type, signal, optional;
    float speed;
    bool trips;
};

TEST_P(Tpws, SensorsTripBySystemSignalAndSpeed)
{
    const SensorCase cases[] = {
        {2, 44003, 0, 0, 50.0f, true},     {2, 44003, -1, 0, 50.0f, true},
        {2, 44003, 1, 0, 50.0f, false},    {2, 44003, 0, 0, 0.0f, true},
        {2, 44003, 0, 0, -5.0f, false},    {2, 44002, 0, 60, 60.5f, true},
        {2, 44002, 0, 60, 60.0f, false},   {2, 44002, 1, 60, 100.0f, false},
        {2, 44002, -3, 60, 100.0f, true},  {2, 44004, 5, 60, 60.01f, true},
        {2, 44004, 0, 60, 60.0f, false},   {2, 44004, 0, -1, 0.0f, true},
        {2, 44004, 0, 60, -100.0f, false}, {3, 44003, 0, 0, 50.0f, true},
        {3, 44003, 2, 0, 50.0f, false},    {3, 44002, 0, 60, 100.0f, false},
        {3, 44004, 0, 60, 100.0f, false},  {1, 44003, 0, 0, 50.0f, false},
        {1, 44004, 0, 60, 100.0f, false},  {0, 44003, 0, 0, 50.0f, false},
        {4, 44003, 0, 0, 50.0f, false},    {2, 44005, 0, 0, 50.0f, false},
        {2, 43999, 0, 0, 50.0f, false},
    };
    for (const SensorCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "system " << c.system << " type " << c.type
                                          << " signal " << c.signal << " limit " << c.optional
                                          << " speed " << c.speed);
        Start(TPWS + "system=" + std::to_string(c.system) + "\n");
        Frame(1000, c.speed, 0);
        host->SetBeaconData(Beacon(c.type, c.signal, c.optional));
        EXPECT_EQ(Sound(ALARM), c.trips ? SoundPlayLooping : SoundStop);
        EXPECT_EQ(Frame(1020).brake, c.trips ? EMERGENCY : 0);
        EXPECT_EQ(Panel(DEMAND_LAMP), c.trips ? 1 : 0);
    }
}

TEST_P(Tpws, DemandLampBlinksUntilTheFirstResetPress)
{
    Start(TPWS);
    Frame(1000, 50.0f, 0);
    TrainStop();
    const struct {
        int32_t time, lamp;
    } blinking[] = {{1020, 1}, {1499, 1}, {1500, 0}, {1999, 0}, {2000, 1}, {2400, 1}};
    for (const auto &step : blinking) {
        Frame(step.time);
        EXPECT_EQ(Panel(DEMAND_LAMP), step.lamp) << "at " << step.time;
    }
    /* A reset while moving only makes the lamp steady. */
    host->KeyDown(RESET_KEY);
    for (int32_t time : {2420, 2500, 3000, 3500, 4000}) {
        Frame(time);
        EXPECT_EQ(Panel(DEMAND_LAMP), 1) << "at " << time;
    }
    EXPECT_EQ(Sound(ALARM), SoundPlayLooping);
    EXPECT_EQ(Frame(4020).brake, EMERGENCY);
}

TEST_P(Tpws, LampWithoutBlinkPeriodIsSteady)
{
    Start(TPWS + "tpwsindicator=30\n");
    Frame(1000, 50.0f, 0);
    TrainStop();
    for (int32_t time : {1020, 1500, 2000, 2500})
        EXPECT_EQ((Frame(time), Panel(DEMAND_LAMP)), 1) << "at " << time;
}

/* With tpwsbrakecancel=0 a reset releases only at a stand, once the stop
 * delay (10 s) has passed since the first frame at a stand after the trip.
 * Each step is a frame, then a trip or a reset press if marked; after a
 * press, whether the demand is released. */
struct StopStep {
    int32_t time;
    float speed;
    bool trip, reset, released;
};

TEST_P(Tpws, ResetAtStandstillWaitsForTheStopDelay)
{
    const struct {
        const char *name;
        std::vector<StopStep> steps;
    } cases[] = {
        {"moving between stands does not restart the delay",
         {{1000, 50.0f, true, false, false}, {2000, 30.0f, false, true, false},
          {5000, 0.0f, false, false, false}, {6000, 2.0f, false, false, false},
          {7000, 0.0f, false, false, false}, {14999, 0.0f, false, true, false},
          {15000, 0.0f, false, true, true}}},
        {"a stand before the trip does not count",
         {{1000, 0.0f, false, false, false}, {2000, 50.0f, true, false, false},
          {30000, 0.0f, false, false, false}, {39999, 0.0f, false, true, false},
          {40000, 0.0f, false, true, true}}},
        {"a trip at a stand waits for a frame to see the stand",
         {{100000, 0.0f, true, true, false}, {100020, 0.0f, false, false, false},
          {110019, 0.0f, false, true, false}, {110020, 0.0f, false, true, true}}},
        {"a press while moving after the delay does nothing",
         {{1000, 50.0f, true, false, false}, {5000, 0.0f, false, false, false},
          {20000, 3.0f, false, true, false}, {21000, 0.0f, false, true, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(TPWS + "tpwsbrakecancel=0\n");
        bool tripped = false;
        for (const StopStep &step : c.steps) {
            SCOPED_TRACE(step.time);
            EXPECT_EQ(Frame(step.time, step.speed, 0).brake, tripped ? EMERGENCY : 0);
            if (step.trip) {
                TrainStop();
                tripped = true;
            }
            if (step.reset) {
                host->KeyDown(RESET_KEY);
                EXPECT_EQ(Sound(ALARM), step.released ? SoundStop : SoundPlayLooping);
            }
        }
        ExpectDemand(false);
        Frame(now_ + 20);
        EXPECT_EQ(Panel(DEMAND_LAMP), 0);
    }
}

TEST_P(Tpws, ResetWhileMovingArmsReleaseAfterTheStopDelay)
{
    Start(TPWS + "tpwsbrakecancel=1\n");
    Frame(1000, 50.0f, 0);
    TrainStop();
    Frame(2000, 30.0f, 0);
    host->KeyDown(RESET_KEY);
    EXPECT_EQ(Sound(ALARM), SoundStop);
    EXPECT_EQ(Frame(3000).brake, EMERGENCY);
    EXPECT_EQ(Panel(DEMAND_LAMP), 1);
    EXPECT_EQ(Frame(5000, 0.0f, 0).brake, EMERGENCY);
    EXPECT_EQ(Frame(6000, 2.0f, 0).brake, EMERGENCY);
    EXPECT_EQ(Frame(14999, 0.0f, 0).brake, EMERGENCY);
    EXPECT_EQ(Frame(15000, 0.0f, 0).brake, 0);
    /* The lamp goes out in the following frame. */
    EXPECT_EQ(Panel(DEMAND_LAMP), 1);
    Frame(15020);
    EXPECT_EQ(Panel(DEMAND_LAMP), 0);
}

TEST_P(Tpws, ArmedReleaseWaitsForAStandAfterTheDelay)
{
    Start(TPWS + "tpwsbrakecancel=1\n");
    Frame(1000, 50.0f, 0);
    TrainStop();
    host->KeyDown(RESET_KEY);
    Frame(5000, 0.0f, 0);
    EXPECT_EQ(Frame(16000, 10.0f, 0).brake, EMERGENCY);
    EXPECT_EQ(Frame(16020, 0.0f, 0).brake, 0);
}

TEST_P(Tpws, StopDelayWithoutResetKeepsTheDemand)
{
    for (int32_t cancel : {0, 1}) {
        SCOPED_TRACE(cancel);
        Start(TPWS + "tpwsbrakecancel=" + std::to_string(cancel) + "\n");
        Frame(1000, 50.0f, 0);
        TrainStop();
        Frame(2000, 0.0f, 0);
        EXPECT_EQ(RunUntil(60000, 1000).brake, EMERGENCY);
        EXPECT_EQ(Sound(ALARM), SoundPlayLooping);
    }
}

TEST_P(Tpws, OtherCancelRuleReleasesAtOnce)
{
    for (int32_t cancel : {2, -1}) {
        SCOPED_TRACE(cancel);
        Start(TPWS + "tpwsbrakecancel=" + std::to_string(cancel) + "\n");
        Frame(1000, 50.0f, 0);
        TrainStop();
        Frame(1500);
        host->KeyDown(RESET_KEY);
        EXPECT_EQ(Sound(ALARM), SoundStop);
        ExpectDemand(false);
        EXPECT_EQ(Panel(DEMAND_LAMP), 0);
    }
}

TEST_P(Tpws, BeaconsDuringADemandPlaceNoSecondRequest)
{
    Start(TPWS + "tpwsbrakecancel=2\n");
    Frame(1000, 50.0f, 0);
    TrainStop();
    Frame(1100);
    TrainStop();
    host->SetBeaconData(Beacon(44004, 0, 10));
    /* The AWS still reacts. */
    host->SetBeaconData(Beacon(44001, 0, 0));
    EXPECT_EQ(Sound(HORN), SoundPlayLooping);
    host->KeyDown(RESET_KEY);
    EXPECT_EQ(Frame(1200).brake, 0);
}

TEST_P(Tpws, ResetKeyWithoutADemandDoesNothing)
{
    Start(TPWS + "tpwsbrakecancel=2\n");
    Frame(1000, 0.0f, 0);
    host->KeyDown(RESET_KEY);
    Frame(1020);
    EXPECT_EQ(Panel(DEMAND_LAMP), 0);
    /* No withdrawal was counted: a trip still brakes. */
    TrainStop();
    EXPECT_EQ(Frame(1040).brake, EMERGENCY);
}

TEST_P(Tpws, OverrideKeyEngagesAndCancels)
{
    Start(TPWS);
    Frame(1000, 50.0f, 0);
    host->KeyDown(OVERRIDE_KEY);
    const struct {
        int32_t time, lamp;
    } blinking[] = {{1020, 1}, {1399, 1}, {1400, 0}, {1799, 0}, {1800, 1}};
    for (const auto &step : blinking) {
        Frame(step.time);
        EXPECT_EQ(Panel(OVERRIDE_LAMP), step.lamp) << "at " << step.time;
    }
    host->KeyDown(OVERRIDE_KEY);
    for (int32_t time : {1820, 2200, 2600}) {
        Frame(time);
        EXPECT_EQ(Panel(OVERRIDE_LAMP), 0) << "at " << time;
    }
    TrainStop();
    ExpectDemand(true);
}

TEST_P(Tpws, OverrideLetsOneTrainStopPass)
{
    for (int32_t system : {2, 3}) {
        for (int32_t signal : {0, 3}) {
            SCOPED_TRACE(::testing::Message() << "system " << system << " signal " << signal);
            Start(TPWS + "system=" + std::to_string(system) + "\n");
            Frame(1000, 50.0f, 0);
            host->KeyDown(OVERRIDE_KEY);
            Frame(2000);
            TrainStop(signal);
            ExpectDemand(false);
            Frame(now_ + 20);
            EXPECT_EQ(Panel(OVERRIDE_LAMP), 0);
            /* Used up: the next train stop at danger trips. */
            TrainStop();
            ExpectDemand(true);
        }
    }
}

TEST_P(Tpws, OverrideBlindsTheOverspeedSensors)
{
    Start(TPWS);
    Frame(1000, 120.0f, 0);
    host->KeyDown(OVERRIDE_KEY);
    host->SetBeaconData(Beacon(44004, 0, 50));
    host->SetBeaconData(Beacon(44002, 0, 50));
    ExpectDemand(false);
    /* Still engaged: the train stop is absorbed too. */
    TrainStop();
    ExpectDemand(false);
    host->SetBeaconData(Beacon(44004, 0, 50));
    ExpectDemand(true);
}

TEST_P(Tpws, OverrideLapsesAfterItsLifetime)
{
    /* Engaged at 1000 with a 20 s lifetime: the frame at 21000 ends it. */
    const struct {
        int32_t lastFrame;
        bool engaged;
    } cases[] = {{20999, true}, {21000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lastFrame);
        Start(TPWS);
        Frame(1000, 50.0f, 0);
        host->KeyDown(OVERRIDE_KEY);
        Frame(10000);
        Frame(c.lastFrame, 0.0f, 0); /* it lapses at any speed */
        TrainStop();
        ExpectDemand(!c.engaged);
        EXPECT_EQ(Panel(OVERRIDE_LAMP), 0);
    }
}

TEST_P(Tpws, UnassignedKeysIgnoreKeyCodeMinusOne)
{
    Start(TPWS + "awsacknowledgekey=-1,11\ntpwsresetkey=-1\ntpwsoverridekey=-1\n"
                 "tpwsbrakecancel=2\n");
    Frame(1000, 50.0f, 0);
    host->KeyDown(-1);
    Frame(1020);
    EXPECT_EQ(Panel(OVERRIDE_LAMP), 0);
    host->SetBeaconData(Beacon(44001, 0, 0));
    TrainStop();
    host->KeyDown(-1);
    EXPECT_EQ(Panel(ACK_BUTTON), 0);
    EXPECT_EQ(Sound(HORN), SoundPlayLooping);
    EXPECT_EQ(Sound(ALARM), SoundPlayLooping);
    EXPECT_EQ(Frame(1040).brake, EMERGENCY);
}

TEST_P(Tpws, OverrideKeyIgnoredDuringADemand)
{
    Start(TPWS + "tpwsbrakecancel=2\n");
    Frame(1000, 50.0f, 0);
    TrainStop();
    host->KeyDown(OVERRIDE_KEY);
    Frame(1020);
    EXPECT_EQ(Panel(OVERRIDE_LAMP), 0);
    host->KeyDown(RESET_KEY);
    ExpectDemand(false);
    TrainStop();
    ExpectDemand(true);
}

/* One key bound to several functions performs them in turn, each seeing
 * what the earlier one did. */
TEST_P(Tpws, SharedKeyActsInTurn)
{
    const struct {
        const char *name, *config;
        bool trip, overrideEngaged;
    } cases[] = {
        {"acknowledgement ends the test, then the override engages",
         "awsacknowledgekey=3\nstartuptest=1\n", false, true},
        {"reset releases at once, then the override engages",
         "tpwsresetkey=3\ntpwsbrakecancel=2\n", true, true},
        {"reset arms the release; the demand keeps the override off",
         "tpwsresetkey=3\ntpwsbrakecancel=1\n", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(TPWS + c.config);
        Frame(1000, 50.0f, 0);
        if (c.trip)
            TrainStop();
        else
            host->SetReverser(1);
        host->KeyDown(OVERRIDE_KEY);
        Frame(1020);
        EXPECT_EQ(Panel(OVERRIDE_LAMP), c.overrideEngaged ? 1 : 0);
    }
}

TEST_P(Tpws, FrameStepRunsForEverySystemButZero)
{
    for (int32_t system : {0, 1, 3, 4, -1}) {
        SCOPED_TRACE(system);
        Start(TPWS + "system=" + std::to_string(system) + "\n");
        Frame(1000, 50.0f, 0);
        host->KeyDown(OVERRIDE_KEY);
        Frame(1020);
        EXPECT_EQ(Panel(OVERRIDE_LAMP), system != 0 ? 1 : 0);
    }
}

/* Delays in seconds beyond what the millisecond clock can hold: a long one
 * never ends, a negative one ends at the first test. The clock runs to two
 * thousand million ms, 1999998 s after the delay starts. */
TEST_P(Tpws, DelaysInSecondsSaturateOnTheClock)
{
    const struct {
        int32_t seconds;
        bool ended;
    } cases[] = {{1999998, true},      {1999999, false},    {2147484, false},
                 {2147483647, false},  {-2147484, true},    {-2147483647 - 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string seconds = std::to_string(c.seconds);

        Start(TPWS + "tpwsstopdelay=" + seconds + "\n");
        Frame(1000, 50.0f, 0);
        TrainStop();
        Frame(2000, 0.0f, 0);
        Frame(2000000000);
        host->KeyDown(RESET_KEY);
        EXPECT_EQ(Sound(ALARM), c.ended ? SoundStop : SoundPlayLooping) << "stop delay";

        Start(TPWS + "tpwsoverridelifetime=" + seconds + "\n");
        Frame(2000, 50.0f, 0);
        host->KeyDown(OVERRIDE_KEY);
        Frame(2000000000);
        TrainStop();
        EXPECT_EQ(Sound(ALARM), c.ended ? SoundPlayLooping : SoundStop) << "override lifetime";
    }
}

/* A new initialisation forgets brakes, demand, override and test without
 * withdrawing anything: every device works afresh afterwards. */
TEST_P(Tpws, InitialisationStartsEveryDeviceAfresh)
{
    Start(TPWS + "startuptest=1\nawsbrakecancel=2\ntpwsbrakecancel=2\n");
    Frame(1000, 50.0f, 0);
    host->SetBeaconData(Beacon(44001, 0, 0));
    ASSERT_EQ(Frame(4000).brake, EMERGENCY);
    TrainStop();
    host->SetReverser(1); /* the test runs */
    host->Initialize(2);
    EXPECT_EQ(Frame(4020).brake, 0);
    /* Nothing is in force, so these presses must withdraw nothing. */
    host->KeyDown(0);
    host->KeyDown(RESET_KEY);
    host->SetReverser(0);
    host->SetReverser(1);
    EXPECT_EQ(Sound(HORN), SoundPlayLooping) << "the test is pending again";
    host->KeyDown(0);
    TrainStop();
    EXPECT_EQ(Frame(4040).brake, EMERGENCY);
    host->KeyDown(RESET_KEY);
    host->SetBeaconData(Beacon(44001, 0, 0));
    EXPECT_EQ(Frame(7039).brake, 0);
    EXPECT_EQ(Frame(7040).brake, EMERGENCY);
    host->KeyDown(0);
    host->KeyDown(OVERRIDE_KEY);
    host->Initialize(2);
    Frame(7060);
    TrainStop();
    EXPECT_EQ(Frame(7080).brake, EMERGENCY) << "the override went with the old run";
}

/* Indices outside the host's 256 elements drive nothing, and nothing else
 * is written in their place. */
TEST_P(Tpws, IndicesOutsideTheArraysWriteNothing)
{
    const std::string everyIndex = "system=2\nstartuptest=2\ntpwsoverridekey=3\n"
                                   "awsindicatorappear=1\nawsacknowledgekey=0,@\n"
                                   "awsindicator=@\nawswarningsound=@\nawsclearsound=@\n"
                                   "tpwsindicator=@,100\ntpwsindicator2=@,100\n"
                                   "tpwsindicator3=@\ntpwswarningsound=@\n";
    for (const std::string index : {"256", "-2", "2147483647", "-2147483648"}) {
        SCOPED_TRACE(index);
        std::string config;
        for (char ch : everyIndex)
            config += ch == '@' ? index : std::string(1, ch);
        Start(config);
        Frame(1000, 0.0f, 0);
        host->SetReverser(1);
        Frame(1020);
        host->KeyDown(0);
        host->KeyDown(3);
        Frame(1040, 50.0f, 0);
        host->SetBeaconData(Beacon(44001, 0, 0));
        host->SetBeaconData(Beacon(44000, 5, 0));
        host->KeyDown(3);
        TrainStop();
        Frame(1300);
        host->KeyDown(0);
        host->KeyUp(0);
        EXPECT_EQ(Frame(1320).brake, EMERGENCY);
        for (int i = 0; i < 256; i++) {
            ASSERT_EQ(Panel(i), 0) << "panel " << i;
            ASSERT_EQ(Sound(i), SoundStop) << "sound " << i;
        }
    }
}

TEST_P(Tpws, DefaultKeyAcknowledgesAwsAndResetsTpwsAtOnce)
{
    Start("system=2\nawswarningsound=20\ntpwswarningsound=22\n"
          "awsbrakecancel=2\ntpwsbrakecancel=2\n");
    Frame(1000, 80.0f, 0);
    host->SetBeaconData(Beacon(44001, 0, 0));
    EXPECT_EQ(Frame(4000).brake, EMERGENCY);
    TrainStop();
    host->KeyDown(0);
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Sound(ALARM), SoundStop);
    EXPECT_EQ(Frame(4020).brake, 0);
}

/* The start-up test: what the reverser starts and the acknowledgement
 * ends, by startuptest=. The test state is 8 bits wide: -255 leaves it
 * pending, -254 running from the start, -256 off. */
struct StartupCase {
    int32_t setting;
    bool pending, lampTest, endedByAck;
};

TEST_P(Tpws, StartupTestBySetting)
{
    const StartupCase cases[] = {
        {0, false, false, false},   {1, true, false, true},     {2, true, true, true},
        {3, true, false, true},     {-1, false, false, false},  {-255, true, false, true},
        {-254, false, false, true}, {-256, false, false, false},
    };
    for (const StartupCase &c : cases) {
        SCOPED_TRACE(c.setting);
        Start(TPWS + "startuptest=" + std::to_string(c.setting) + "\n");
        Frame(1000, 0.0f, 0);
        host->SetReverser(1);
        EXPECT_EQ(Sound(HORN), c.pending ? SoundPlayLooping : SoundStop);
        EXPECT_EQ(Panel(TEST_LAMP), c.lampTest ? 1 : 0);
        for (int32_t time : {1020, 1500, 2000, 2500}) {
            Frame(time);
            EXPECT_EQ(Panel(DEMAND_LAMP), c.lampTest ? 1 : 0) << "at " << time;
            EXPECT_EQ(Panel(OVERRIDE_LAMP), c.lampTest ? 1 : 0) << "at " << time;
        }
        host->KeyDown(0);
        EXPECT_EQ(Panel(AWS_INDICATOR), c.endedByAck ? 1 : 0);
        EXPECT_EQ(Sound(HORN), SoundStop);
        EXPECT_EQ(Sound(BELL), c.lampTest ? SoundPlayOnce : SoundStop);
        EXPECT_EQ(Panel(TEST_LAMP), 0);
        Frame(2520);
        EXPECT_EQ(Panel(DEMAND_LAMP), 0);
        EXPECT_EQ(Panel(OVERRIDE_LAMP), 0);
        /* A second move off neutral starts nothing. */
        host->SetReverser(0);
        host->SetReverser(-1);
        EXPECT_EQ(Sound(HORN), SoundStop);
    }
}

TEST_P(Tpws, StartupTestStartsOnlyOffNeutral)
{
    Start(TPWS + "startuptest=1\n");
    Frame(1000, 0.0f, 0);
    host->SetReverser(0);
    EXPECT_EQ(Sound(HORN), SoundStop);
    host->SetReverser(-1);
    EXPECT_EQ(Sound(HORN), SoundPlayLooping);
}

TEST_P(Tpws, OverrideKeyWaitsForTheEndOfTheStartupTest)
{
    /* A negative startuptest= leaves the test state off zero for good. */
    for (int32_t setting : {1, 2, -1}) {
        SCOPED_TRACE(setting);
        Start(TPWS + "startuptest=" + std::to_string(setting) + "\n");
        Frame(1000, 10.0f, 0);
        host->KeyDown(OVERRIDE_KEY); /* pending */
        host->SetReverser(1);
        host->KeyDown(OVERRIDE_KEY); /* running */
        host->KeyDown(0);
        TrainStop();
        ExpectDemand(true);
    }
    Start(TPWS + "startuptest=1\n");
    Frame(1000, 10.0f, 0);
    host->SetReverser(1);
    host->KeyDown(0);
    host->KeyDown(OVERRIDE_KEY); /* test over */
    TrainStop();
    ExpectDemand(false);
}

TEST_P(Tpws, AcknowledgementDuringTheTestLeavesACountdownRunning)
{
    Start(TPWS + "startuptest=1\n");
    Frame(1000, 50.0f, 0);
    host->SetBeaconData(Beacon(44001, 0, 0));
    host->SetReverser(1);
    Frame(2000);
    host->KeyDown(0);
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Panel(AWS_INDICATOR), 1);
    EXPECT_EQ(Frame(3999).brake, 0);
    EXPECT_EQ(Frame(4000).brake, EMERGENCY);
}

TEST_P(Tpws, StartupTestRunsWithoutAnySystem)
{
    Start(TPWS + "system=0\nstartuptest=2\n");
    Frame(1000, 0.0f, 0);
    host->SetReverser(1);
    EXPECT_EQ(Sound(HORN), SoundPlayLooping);
    EXPECT_EQ(Panel(TEST_LAMP), 1);
    Frame(1020);
    /* Without the frame step the two indicator lamps are not shown. */
    EXPECT_EQ(Panel(DEMAND_LAMP), 0);
    EXPECT_EQ(Panel(OVERRIDE_LAMP), 0);
    host->KeyDown(0);
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Sound(BELL), SoundPlayOnce);
    EXPECT_EQ(Panel(TEST_LAMP), 0);
}

/* The interval timer and the blinking lamps, seen through the brake-demand
 * and train-stop override lamps: the clock's edge cases, catching up after a
 * pause, blink periods of every kind, and when the lamp element is written. */

/* Brake-demand lamp at panel 7; a train-stop beacon at danger trips it. */
const char *const DEMAND_CONFIG = "system=2\ntpwsbrakecancel=0\ntpwsresetkey=8\n";

TEST_P(Tpws, BrakeDemandLampBlinks)
{
    struct Case {
        const char *name;
        const char *lamp;
        int32_t tripTime; /* of the frame before the beacon */
        std::vector<Show> shows;
    } cases[] = {
        {"each firing is due one period after the last was due",
         "7,500",
         1000,
         {{1300, 1}, {1600, 0}, {1900, 0}, {2200, 1}, {2500, 0}, {2800, 0}, {3100, 1}}},
        {"after a pause one firing per frame until caught up",
         "7,500",
         1000,
         {{3100, 0}, {3101, 1}, {3102, 0}, {3103, 1}, {3104, 1}, {3499, 1}, {3500, 0}}},
        {"the clock going back fires nothing until due again",
         "7,500",
         1000,
         {{1200, 1}, {800, 1}, {100, 1}, {1499, 1}, {1500, 0}}},
        {"a period of 0 changes the lamp in every frame",
         "7,0",
         1000,
         {{1000, 0}, {1020, 1}, {1040, 0}, {1040, 1}}},
        {"a negative period changes the lamp in every frame",
         "7,-100",
         1000,
         {{1020, 0}, {1040, 1}, {1060, 0}}},
        {"a third value changes nothing", "7,500,100", 1000, {{1499, 1}, {1500, 0}, {2000, 1}}},
        {"the clock wraps like a 32-bit number",
         "7,500",
         INT32_MAX - 600,
         {{INT32_MAX - 101, 1},
          {INT32_MAX - 100, 0},
          {INT32_MIN + 398, 0},
          {INT32_MIN + 399, 1},
          {INT32_MIN + 898, 1},
          {INT32_MIN + 899, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string(DEMAND_CONFIG) + "tpwsindicator=" + c.lamp + "\n");
        Frame(c.tripTime, 50, 0);
        host->SetBeaconData(Beacon(44003, 0, 0));
        /* The lamp reaches the panel in the next frame. */
        EXPECT_EQ(Panel(7), 0);
        ExpectLamp(c.shows);
        Unload();
    }
}

/* A trip before the first frame starts the blink timer at clock 0, which is
 * "not started": the first frame starts it, and a first frame at clock 0
 * leaves it unstarted for one more frame. */
TEST_P(Tpws, BlinkTimerStartedAtClockZero)
{
    struct Case {
        const char *name;
        std::vector<Show> shows;
    } cases[] = {
        {"first frame at 1000", {{1000, 1}, {1499, 1}, {1500, 0}, {2000, 1}}},
        {"first frame at 0", {{0, 1}, {100, 1}, {599, 1}, {600, 0}, {1100, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string(DEMAND_CONFIG) + "tpwsindicator=7,500\n");
        host->SetBeaconData(Beacon(44003, 0, 0));
        speed_ = 50;
        ExpectLamp(c.shows);
        Unload();
    }
}

/* A reset press while moving and while the lamp is dark lights it
 * steadily at once, in the next frame. */
TEST_P(Tpws, ResetPressLightsADarkLamp)
{
    Start(std::string(DEMAND_CONFIG) + "tpwsindicator=7,500\n");
    Frame(1000, 50, 0);
    host->SetBeaconData(Beacon(44003, 0, 0));
    ExpectLamp({{1700, 0}});
    host->KeyDown(8);
    ExpectLamp({{1720, 1}, {2000, 1}, {2500, 1}, {3000, 1}});
}

/* The lamp element is written in every frame, also while nothing changes:
 * after the host switches arrays, the next frame shows the lamp again; and a
 * new lamp writes 0 over whatever another writer left in its element. */
TEST_P(Tpws, LampWrittenInEveryFrame)
{
    Start(std::string(DEMAND_CONFIG) + "tpwsindicator=7\n");
    Frame(1000, 50, 0);
    host->SetBeaconData(Beacon(44003, 0, 0));
    ExpectLamp({{1020, 1}});
    host->NewArrays(0, 0);
    ExpectLamp({{1040, 1}});
    Unload();

    struct Case {
        const char *system;
        int32_t lamp;
    } cases[] = {{"system=2\n", 0}, {"system=3\n", 0}, {"system=5\n", 0}, {"system=0\n", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system);
        /* The driver's reverser shares the element and writes 2 for reverse. */
        Start(std::string(c.system) + "tpwsindicator=7,500\ntpwsindicator2=7,300\n"
                                      "reverserindex=7\n");
        host->SetReverser(-1);
        ExpectLamp({{1000, c.lamp}});
        Unload();
    }
}

} // namespace
