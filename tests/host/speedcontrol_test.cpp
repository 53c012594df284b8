/* Overspeed control: warning, full service brake, hysteresis down to the
 * safe speed, evaluation on whole-number speed changes. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int INDICATOR = 50, ALARM = 51;
const int32_t FULL_SERVICE = 8, EMERGENCY = 9;

const std::string OVERSPEED = "overspeedcontrol=1\n"
                              "warningspeed=60\n"
                              "overspeed=80\n"
                              "safespeed=40\n"
                              "overspeedindicator=50\n"
                              "overspeedalarm=51\n";

class SpeedControl : public HostTest {};
HOST_TEST_SUITE(SpeedControl);

/* One frame at a speed and the outputs after it. */
struct SpeedStep {
    float speed;
    int32_t indicator, brake;
};

class SpeedSteps : public SpeedControl {
protected:
    void Run(const std::vector<SpeedStep> &steps)
    {
        int32_t time = 1000;
        for (const SpeedStep &step : steps) {
            SCOPED_TRACE(::testing::Message() << "speed " << step.speed);
            HandleCommand out = Frame(time += 20, step.speed, 0);
            EXPECT_EQ(Panel(INDICATOR), step.indicator);
            EXPECT_EQ(Sound(ALARM), step.indicator ? SoundPlayLooping : SoundStop);
            EXPECT_EQ(out.brake, step.brake);
        }
    }
};
HOST_TEST_SUITE(SpeedSteps);

TEST_P(SpeedSteps, WarningBrakeAndHysteresis)
{
    Start(OVERSPEED);
    Run({
        {30.0f, 0, 0},  {59.9f, 0, 0},  {60.0f, 1, 0},  {79.9f, 1, 0},
        {80.0f, 1, FULL_SERVICE},  {90.0f, 1, FULL_SERVICE}, {70.0f, 1, FULL_SERVICE},
        {50.0f, 1, FULL_SERVICE},  {41.0f, 1, FULL_SERVICE}, {40.9f, 0, 0},
        /* a warning alone also holds down to the safe speed */
        {60.5f, 1, 0},  {41.0f, 1, 0},  {40.0f, 0, 0},
        /* a second episode requests and withdraws once more */
        {85.0f, 1, FULL_SERVICE},  {20.0f, 0, 0},  {0.0f, 0, 0},
    });
}

TEST_P(SpeedSteps, BackwardsCountsBySize)
{
    Start(OVERSPEED);
    Run({{-65.0f, 1, 0}, {-80.5f, 1, FULL_SERVICE}, {-45.0f, 1, FULL_SERVICE}, {-39.0f, 0, 0}});
}

TEST_P(SpeedSteps, DefaultWarningSpeedWarnsAboveTheSafeSpeed)
{
    Start("overspeedcontrol=1\nsafespeed=10\noverspeedindicator=50\noverspeedalarm=51\n");
    Run({{5.0f, 0, 0}, {10.9f, 0, 0}, {11.0f, 1, 0}, {999.9f, 1, 0}, {10.0f, 0, 0}});
}

TEST_P(SpeedSteps, WarningInsideTheSafeBandEndsOff)
{
    /* Both thresholds met: the later "off" writes stand. */
    Start(OVERSPEED + "warningspeed=30\nsafespeed=50\n");
    Run({{40.0f, 0, 0}, {51.0f, 1, 0}, {45.0f, 0, 0}});
}

TEST_P(SpeedSteps, OffControlDoesNothing)
{
    Start(OVERSPEED + "overspeedcontrol=0\n");
    Run({{100.0f, 0, 0}, {2000.0f, 0, 0}});
}

TEST_P(SpeedSteps, EvaluatesOnlyWhenTheWholeSpeedChanges)
{
    /* A safe speed below zero leaves every evaluation warning, so the
     * indicator shows whether an evaluation ran. The first one comes with
     * the first whole-number speed other than 0. */
    Start(OVERSPEED + "warningspeed=-1\nsafespeed=-5\n");
    Run({{0.0f, 0, 0}, {0.9f, 0, 0}, {-0.9f, 0, 0}, {1.0f, 1, 0}, {0.0f, 1, 0}});
}

TEST_P(SpeedSteps, BrakeRequestEndsItsEvaluation)
{
    /* With the brake threshold inside the safe band, the evaluation that
     * brakes stops there; the next one finds the safe speed and releases. */
    Start(OVERSPEED + "warningspeed=-1\noverspeed=50\nsafespeed=60\n");
    Run({{55.0f, 1, FULL_SERVICE}, {56.0f, 0, 0}, {57.0f, 1, FULL_SERVICE},
         {57.5f, 1, FULL_SERVICE}, {70.0f, 1, FULL_SERVICE}, {60.0f, 0, 0}});
}

TEST_P(SpeedSteps, ExtremeSpeedsAreHeldInRange)
{
    Start(OVERSPEED);
    Run({{1e30f, 1, FULL_SERVICE}, {-1e30f, 1, FULL_SERVICE}, {3.0e9f, 1, FULL_SERVICE},
         {10.0f, 0, 0}});
}

/* Notch counts, the defaults and the ends of the integer range. */
TEST_P(SpeedSteps, Thresholds)
{
    const struct {
        const char *name;
        std::string config;
        int32_t brakeNotches;
        std::vector<SpeedStep> steps;
    } cases[] = {
        {"the full service notch follows the notch count", OVERSPEED, 4,
         {{90.0f, 1, 4}, {10.0f, 0, 0}}},
        {"defaults: the brake comes at 1000 and not before",
         "overspeedcontrol=1\noverspeedindicator=50\noverspeedalarm=51\n", 8,
         {{999.9f, 1, 0}, {1000.0f, 1, FULL_SERVICE}, {0.0f, 0, 0}}},
        {"speeds beyond the integer range count as the largest",
         OVERSPEED + "warningspeed=2147483647\noverspeed=2147483647\nsafespeed=0\n", 8,
         {{2e9f, 0, 0}, {3e9f, 1, FULL_SERVICE}, {0.5f, 0, 0}, {-3e9f, 1, FULL_SERVICE},
          {-1e30f, 1, FULL_SERVICE}, {-0.5f, 0, 0}}},
        {"any value other than 0 switches it on", OVERSPEED + "overspeedcontrol=-4\n", 8,
         {{70.0f, 1, 0}, {100.0f, 1, FULL_SERVICE}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config, c.brakeNotches);
        Run(c.steps);
    }
}

TEST_P(SpeedControl, FullServiceGivesWayToAnEmergency)
{
    Start(OVERSPEED + "system=2\ntpwsbrakecancel=2\ntpwsresetkey=1\n");
    EXPECT_EQ(Frame(1000, 90.0f, 0).brake, FULL_SERVICE);
    host->SetBeaconData(Beacon(44003, 0, 0));
    EXPECT_EQ(Frame(1020).brake, EMERGENCY);
    host->KeyDown(1);
    EXPECT_EQ(Frame(1040).brake, FULL_SERVICE);
    EXPECT_EQ(Frame(1060, 30.0f, 0).brake, 0);
}

TEST_P(SpeedControl, InitialisationStartsAfresh)
{
    Start(OVERSPEED);
    EXPECT_EQ(Frame(1000, 90.0f, 0).brake, FULL_SERVICE);
    host->Initialize(2);
    /* The request went with the arbitration's restart; at the same speed the
     * first evaluation brakes again, once. */
    EXPECT_EQ(Frame(1020, 90.0f, 0).brake, FULL_SERVICE);
    EXPECT_EQ(Frame(1040, 30.0f, 0).brake, 0);
}

TEST_P(SpeedControl, ForwardEvaluatesOnChangeBackwardEveryFrame)
{
    /* The reverser display shares the indicator's element and clears it
     * before each frame, so the element shows whether an evaluation ran. */
    Start(OVERSPEED + "reverserindex=50\n");
    const struct {
        float speed;
        int32_t shown;
    } frames[] = {{65.0f, 1}, {65.7f, 0}, {-65.2f, 1}, {-65.9f, 1}, {65.3f, 0}, {66.0f, 1}};
    int32_t time = 1000;
    for (const auto &f : frames) {
        SCOPED_TRACE(f.speed);
        host->SetReverser(0);
        ASSERT_EQ(Panel(50), 0);
        Frame(time += 20, f.speed, 0);
        EXPECT_EQ(Panel(INDICATOR), f.shown);
    }
}

TEST_P(SpeedControl, InitialisationWritesNothing)
{
    /* The reverser display and the TPWS alarm write the indicator's and the
     * alarm's elements between the initialisation and the first frame; they
     * keep those values. */
    Start(OVERSPEED + "reverserindex=50\nsystem=2\ntpwswarningsound=51\n");
    host->Initialize(2);
    host->SetReverser(1);
    host->SetBeaconData(Beacon(44003, 0, 0));
    Frame(1000, 0.0f, 0);
    EXPECT_EQ(Panel(INDICATOR), 1);
    EXPECT_EQ(Sound(ALARM), SoundPlayLooping);
}

TEST_P(SpeedControl, IndicatorAndAlarmOutsideTheArraysWriteNothing)
{
    for (const char *indices : {"overspeedindicator=256\noverspeedalarm=-3\n",
                                "overspeedindicator=-2\noverspeedalarm=70000\n"}) {
        SCOPED_TRACE(indices);
        Start(OVERSPEED + indices);
        EXPECT_EQ(Frame(1000, 90.0f, 0).brake, FULL_SERVICE);
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            ASSERT_EQ(Panel(i), 0) << "panel " << i;
            ASSERT_EQ(Sound(i), SoundStop) << "sound " << i;
        }
        EXPECT_EQ(Frame(1020, 30.0f, 0).brake, 0);
    }
}

} // namespace
