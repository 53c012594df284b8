/* Steam model as the host sees it: cut-off keys and their pacing, the
 * reverser and power requested from the cut-off, the speed and the boiler
 * pressure, automatic cut-off, steam raising, safety valves, the injector
 * and steam use, and the order of these in a frame. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int SPARE_KEY = 15; /* assigned to nothing */

/* The whole cab: 10 cut-off, 11 pressure, 12 water level, 13 injector lamp,
 * 14 tank, 15 filling lamp, 16 ammeter, 17 gear. Key 8 toggles the
 * injector, key 9 automatic mode; cut-off keys unpaced. */
const char *const STEAM_CAB = "traction=1\n"
                              "cutoffchangespeed=0\n"
                              "cutoffindicator=10\n"
                              "boilerpressureindicator=11\n"
                              "boilerwaterlevelindicator=12\n"
                              "injectorindicator=13\n"
                              "injectortogglekey=8\n"
                              "automatic=9\n";
const int INJECTOR_KEY = 8, AUTOMATIC_KEY = 9;

class SteamModel : public HostTest {
protected:
    /* Steam model, cut-off keys unpaced, a first frame at 1000 ms, and the
     * cut-off key timer started so that every later press moves the
     * cut-off; cut-off on element 60, pressure on 61. */
    void StartSteam(const std::string &config, int32_t powerNotches = 5)
    {
        StartWithKeyTimer("traction=1\ncutoffchangespeed=0\ncutoffindicator=60\n"
                          "boilerpressureindicator=61\n" + config,
                          powerNotches, 0.0f);
    }
    /* The same with the whole cab. */
    void StartCab(const std::string &extra, int32_t powerNotches = 5, float speed = 0.0f)
    {
        StartWithKeyTimer(std::string(STEAM_CAB) + extra, powerNotches, speed);
    }
    void StartWithKeyTimer(const std::string &config, int32_t powerNotches, float speed)
    {
        Start(config, 8, powerNotches);
        Frame(1000, speed, 0.0);
        host->KeyDown(SPARE_KEY);
    }
    /* Moves the cut-off by units, one press each. */
    void MoveCutoff(int32_t units)
    {
        for (; units > 0; units--)
            host->KeyDown(5);
        for (; units < 0; units++)
            host->KeyDown(6);
    }
    void Drive(int32_t reverser, int32_t power)
    {
        host->SetReverser(reverser);
        host->SetPower(power);
    }
};
HOST_TEST_SUITE(SteamModel);

TEST_P(SteamModel, CutoffKeysArePacedByTheChangeInterval)
{
    Start("traction=1\ncutoffindicator=60\ncutoffmax=3\ncutoffmin=-2\n");
    Frame(1000);
    struct Step {
        int32_t time;
        int32_t key; /* 0: no key in this frame */
        int32_t shown; /* at the frame after the key */
    } steps[] = {
        {1000, 5, 0},  /* the first press only starts the wait */
        {1020, 5, 0},
        {1039, 5, 0},
        {1040, 5, 1},
        {1060, 6, 1},  /* 20 ms later: ignored */
        {1080, 7, 1},  /* another key finds the interval passed: restarts the wait */
        {1100, 5, 1},
        {1120, 5, 2},
        {1160, 5, 3},
        {1200, 5, 3},  /* at the forward limit */
        {1240, 6, 2},
    };
    for (const Step &step : steps) {
        Frame(step.time);
        host->KeyDown(step.key);
        host->KeyDown(step.key); /* a second press at the same time never counts */
        Frame(step.time + 1);
        EXPECT_EQ(Panel(60), step.shown) << "key " << step.key << " at " << step.time;
    }
}

TEST_P(SteamModel, ReverserAndPowerFollowTheCutoff)
{
    struct Row {
        int32_t driverReverser;
        float speed;
        int32_t cutoff;
        int32_t reverser, power;
    } rows[] = {
        {1, 20.0f, 75, 1, 5},
        {1, 20.0f, 40, 1, 0},   /* 5 - 35 / 8 */
        {1, 50.0f, 55, 1, 5},   /* the best cut-off at 50 km/h */
        {1, 50.0f, 75, 1, 2},   /* 5 - 2.5 */
        {-1, -50.0f, -55, -1, 2},
        {-1, 50.0f, -55, -1, 2}, /* backwards the magnitude of the speed counts */
        {1, -50.0f, 75, 1, 5},   /* forwards a train rolling back is below the base */
        {-1, 20.0f, 75, 1, 5},   /* a forward cut-off overrides the driver's reverse */
        {1, 20.0f, 15, 0, 0},    /* ineffective band */
        {1, 20.0f, 16, 1, 0},
        {1, 20.0f, -15, 0, 0},
    };
    for (const Row &row : rows) {
        StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=0\n");
        MoveCutoff(row.cutoff);
        Drive(row.driverReverser, 5);
        HandleCommand out = Frame(1020, row.speed, 0.0);
        EXPECT_EQ(Panel(60), row.cutoff);
        EXPECT_EQ(out.reverser, row.reverser) << row.cutoff << " at " << row.speed;
        EXPECT_EQ(out.power, row.power) << row.cutoff << " at " << row.speed;
    }
}

TEST_P(SteamModel, RegulatorLimitedByTheAllowance)
{
    StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=0\n");
    MoveCutoff(75);
    host->SetReverser(1);
    struct Row {
        int32_t notch, power;
    } rows[] = {{5, 2}, {4, 1}, {3, 0}, {5, 2}}; /* allowance 2 at 50 km/h */
    for (const Row &row : rows) {
        host->SetPower(row.notch);
        EXPECT_EQ(Frame(now_ + 20, 50.0f, 0.0).power, row.power) << "notch " << row.notch;
    }
}

TEST_P(SteamModel, SmallerOfTheTwoAllowancesLimitsTheRegulator)
{
    /* One full steam-use step at rest: pressure 16000, 3 notches allowed. */
    StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=4000\n");
    MoveCutoff(75);
    Drive(1, 5);
    Frame(1020);
    Frame(2020);
    ASSERT_EQ(Panel(61), 16000);
    struct Row {
        float speed;
        int32_t notch, power;
    } rows[] = {
        {0.0f, 5, 3}, {0.0f, 3, 1}, {0.0f, 2, 0}, /* the pressure allows 3, the cut-off 5 */
        {50.0f, 5, 2}, {50.0f, 4, 1},             /* the cut-off allows 2 */
        {20.0f, 4, 2},
    };
    for (const Row &row : rows) {
        host->SetPower(row.notch);
        EXPECT_EQ(Frame(now_ + 20, row.speed, 0.0).power, row.power) << row.notch << " at " << row.speed;
    }
}

TEST_P(SteamModel, MissedSteamUseStepsFollowOnePerFrame)
{
    StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=100\n");
    MoveCutoff(75);
    Drive(1, 5);
    Frame(1020); /* steam-use timer starts */
    Frame(2020);
    EXPECT_EQ(Panel(61), 19900);
    MoveCutoff(-60);
    RunUntil(6000, 100);
    EXPECT_EQ(Panel(61), 19900) << "ineffective cut-off: no steam used";
    MoveCutoff(60);
    int32_t pressures[] = {19800, 19700, 19600, 19500, 19500};
    for (int32_t pressure : pressures) {
        Frame(now_ + 20);
        EXPECT_EQ(Panel(61), pressure) << now_;
    }
    Frame(7019);
    EXPECT_EQ(Panel(61), 19500);
    Frame(7020);
    EXPECT_EQ(Panel(61), 19400) << "back on the schedule of the first step";
}

TEST_P(SteamModel, AutomaticSetsTheBestCutoff)
{
    StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=0\nautomatic=10\n");
    MoveCutoff(-30);
    host->SetReverser(0);
    host->KeyDown(10);
    Frame(1020, 20.0f, 0.0);
    EXPECT_EQ(Panel(60), -30) << "driver's reverser in neutral";
    struct Row {
        int32_t driverReverser;
        float speed;
        int32_t cutoff;
    } rows[] = {
        {1, 20.0f, 75},   /* not effective forwards: the forward limit */
        {1, 50.0f, 55},
        {1, 100.0f, 16},  /* never into the ineffective band */
        {1, 20.0f, 16},   /* below the base speed nothing moves it */
        {-1, -50.0f, -35},
        {-1, -100.0f, -16},
    };
    for (const Row &row : rows) {
        host->SetReverser(row.driverReverser);
        Frame(now_ + 20, row.speed, 0.0);
        EXPECT_EQ(Panel(60), row.cutoff) << row.driverReverser << " at " << row.speed;
    }
}

TEST_P(SteamModel, PressureAllowanceOverTheWorkingRange)
{
    /* One steam-use step at rest with the regulator and the cut-off full
     * takes the whole regulator use off the pressure of 20000. */
    struct Row {
        int32_t use;
        int32_t pressure, power;
    } rows[] = {
        {4000, 16000, 3}, {8000, 12000, 0}, {1520, 18480, 5}, {1521, 18479, 4},
        {7920, 12080, 1}, {7921, 12079, 0},
    };
    for (const Row &row : rows) {
        StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=" + std::to_string(row.use) + "\n");
        MoveCutoff(75);
        Drive(1, 5);
        EXPECT_EQ(Frame(1020).power, 5);
        EXPECT_EQ(Frame(2019).power, 5);
        EXPECT_EQ(Frame(2020).power, 5) << "the allowance uses the previous frame's pressure";
        EXPECT_EQ(Panel(61), row.pressure);
        EXPECT_EQ(Frame(2040).power, row.power) << "pressure " << row.pressure;
    }
}

/* Notches the default working range (12000 to 20000, five notches) allows:
 * notch n from 12000 + 8000 * ((n - 1) / 5 + 0.01). */
int32_t DefaultRangeAllowance(int32_t pressure)
{
    const int32_t thresholds[] = {12080, 13680, 15280, 16880, 18480};
    int32_t notches = 0;
    for (int32_t threshold : thresholds)
        notches += pressure >= threshold;
    return notches;
}

TEST_P(SteamModel, PressureAllowanceFollowsAPressureFallingAndRising)
{
    /* Steam raising adds 100 a second; with the regulator full the use
     * takes 1000 off, shut it takes nothing: the pressure falls through
     * every threshold, climbs back through them in small steps and falls
     * again. Each frame's allowance follows the pressure the frame before
     * left, whatever the pressures before it were. */
    StartSteam("boilerwatertosteamrate=6000\nregulatorpressureuse=1000\n");
    MoveCutoff(75);
    Drive(1, 5);
    std::vector<int32_t> allowances;
    int32_t phases[][2] = {{5, 12}, {0, 110}, {5, 12}};
    for (const auto &phase : phases) {
        for (int32_t second = 0; second < phase[1]; second++) {
            Drive(1, phase[0]);
            Frame(now_ + 980);
            int32_t pressure = Panel(61);
            Drive(1, 5);
            int32_t power = Frame(now_ + 20).power;
            EXPECT_EQ(power, DefaultRangeAllowance(pressure)) << "pressure " << pressure << " at " << now_;
            if (allowances.empty() || allowances.back() != power)
                allowances.push_back(power);
        }
    }
    std::vector<int32_t> expected = {5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(allowances, expected) << "the drive no longer crosses every threshold both ways";
}

TEST_P(SteamModel, PressureAllowanceAfterANewWorkingRange)
{
    /* Down to 16400 (three notches), then a range of 12000 to 16400: the
     * same pressure is now the top of the range, and allows all five. */
    StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=1200\n");
    MoveCutoff(75);
    Drive(1, 5);
    for (int32_t second = 0; second < 10 && Panel(61) > 16400; second++)
        Frame(now_ + 1000);
    ASSERT_EQ(Panel(61), 16400);
    ASSERT_EQ(Frame(now_ + 20).power, 3);
    WriteConfig("traction=1\ncutoffchangespeed=0\nboilerpressureindicator=61\n"
                "boilerwatertosteamrate=0\nregulatorpressureuse=0\nboilermaxpressure=16400\n");
    host->Initialize(2);
    host->KeyDown(SPARE_KEY);
    MoveCutoff(75);
    Drive(1, 5);
    Frame(now_ + 20);
    EXPECT_EQ(Panel(61), 16400);
    EXPECT_EQ(Frame(now_ + 20).power, 5);
}

TEST_P(SteamModel, SteamUseByRegulatorSpeedAndCutoff)
{
    struct Row {
        int32_t notch, cutoff, driverReverser;
        float speed;
        int32_t use;
    } rows[] = {
        {5, 55, 1, 50.0f, 70},    /* 3 x 32 x 55 / 75 = 70.4 */
        {0, 55, 1, 50.0f, 0},
        {2, 75, 1, 0.0f, 12},     /* 32 x 2 / 5 = 12.8 */
        {5, -55, -1, -50.0f, 70}, /* backwards against the forward limit too */
        {5, 10, 1, 50.0f, 0},     /* ineffective band: no steam used */
        {4, 75, 1, 21.0f, 46},    /* 46 / 25 x 25: a whole result stays whole */
        {4, 75, 1, 28.0f, 53},
        {5, 50, 1, 10.0f, 29},    /* 1.4 x 32 x 50 / 75 = 29.87 */
        {4, 75, 1, 4.0f, 29},     /* 29 / 25 x 25, which a float takes to 28.999 */
    };
    for (const Row &row : rows) {
        StartSteam("boilerwatertosteamrate=0\n");
        MoveCutoff(row.cutoff);
        Drive(row.driverReverser, row.notch);
        Frame(1020, row.speed, 0.0);
        Frame(2019);
        EXPECT_EQ(Panel(61), 20000);
        Frame(2020);
        EXPECT_EQ(Panel(61), 20000 - row.use) << "notch " << row.notch << ", cut-off " << row.cutoff;
        Frame(3020);
        EXPECT_EQ(Panel(61), 20000 - 2 * row.use);
    }
}

TEST_P(SteamModel, SteamRaisingAtMostAHundredStepsAFrame)
{
    Start("traction=1\nboilerwaterlevelindicator=62\nboilerpressureindicator=61\n");
    Frame(1000);
    struct Row {
        int32_t time, water, pressure;
    } rows[] = {
        {1100, 15998, 20002}, /* one step every 40 ms */
        {1200, 15995, 20005},
        {10000, 15895, 20105}, /* after a pause: a hundred, the rest later */
        {10001, 15795, 20205},
        {10002, 15777, 20223}, /* caught up */
        {10039, 15777, 20223},
        {10040, 15776, 20224},
    };
    for (const Row &row : rows) {
        Frame(row.time);
        EXPECT_EQ(Panel(62), row.water) << row.time;
        EXPECT_EQ(Panel(61), row.pressure) << row.time;
    }
}

TEST_P(SteamModel, SafetyValvesBlowOffBetweenTwoPressures)
{
    Start("traction=1\nboilerblowoffpressure=20003\nboilerpressureindicator=61\n");
    Frame(1000);
    /* One raising step per frame; blowing off each step loses 3 overall. */
    int32_t pressures[] = {20001, 20002, 20003, 20004, 20001, 19998, 19999, 20000, 20001};
    for (int32_t pressure : pressures) {
        Frame(now_ + 40);
        EXPECT_EQ(Panel(61), pressure) << now_;
    }
}

TEST_P(SteamModel, BlowingOffFromTheTopOfTheRangeAfterAPause)
{
    /* The valves open at the first frame; after the pause the first of the
     * hundred steps cannot add its unit to the highest pressure, so it
     * loses 4, every later one 3. */
    Start("traction=1\nboilermaxpressure=2147483647\nboilerblowoffpressure=100\n"
          "boilerpressureindicator=61\nboilerwaterlevelindicator=62\n");
    Frame(1000);
    Frame(1020);
    EXPECT_EQ(Panel(61), 2147483647);
    Frame(20000);
    EXPECT_EQ(Panel(62), 16000 - 100);
    EXPECT_EQ(Panel(61), 2147483647 - 4 - 3 * 99);
}

TEST_P(SteamModel, InjectorFeedsTheBoilerFromTheTank)
{
    Start("traction=1\nboilerwatertosteamrate=60000\nboilerblowoffpressure=100000\n"
          "injectortogglekey=9\ninjectorindicator=63\nfuelstartamount=160\nfuelcapacity=1000\n"
          "fuelindicator=64\nboilerwaterlevelindicator=62\nboilerpressureindicator=61\n");
    Frame(1000);
    EXPECT_EQ(Panel(64), 160);
    Frame(2000);
    host->KeyDown(9);
    EXPECT_EQ(Panel(63), 1);
    struct Row {
        int32_t time, water, pressure, tank;
    } rows[] = {
        /* A hundred raising steps in every frame; the water gauge moves with
         * them only. */
        {2999, 15800, 20200, 160},
        {3000, 15700, 20275, 60}, /* injector: tank -100, water +100, pressure -25 */
        {4000, 15700, 20350, 0},  /* 60 left: the tank empties, the water still gains 100 */
        {5000, 15700, 20450, 0},  /* empty tank: no step */
    };
    for (const Row &row : rows) {
        Frame(row.time);
        EXPECT_EQ(Panel(62), row.water) << row.time;
        EXPECT_EQ(Panel(61), row.pressure) << row.time;
        EXPECT_EQ(Panel(64), row.tank) << row.time;
    }
    host->KeyDown(9);
    EXPECT_EQ(Panel(63), 0);
}

TEST_P(SteamModel, AutomaticInjectorByWaterLevel)
{
    /* Full level 800: on below 100, off above 200. */
    Start("traction=1\nautomatic=10\nboilermaxwaterlevel=800\nboilerwatertosteamrate=60000\n"
          "boilerblowoffpressure=100000\ninjectorrate=350\ninjectortogglekey=9\ninjectorindicator=63\n"
          "fuelstartamount=10000\nfuelcapacity=10000\nboilerwaterlevelindicator=62\n");
    Frame(1000);
    host->KeyDown(10);
    struct Row {
        int32_t time, water, lamp;
    } rows[] = {
        {1700, 100, 0}, /* 100 steps a frame */
        {1800, 0, 1},
        {2799, 0, 1},   /* dry: nothing raised */
        {2800, 0, 1},   /* injector step: 350 in, not shown until raised */
        {2820, 250, 0},
        {2840, 150, 0},
        {2860, 50, 1},
    };
    for (const Row &row : rows) {
        RunUntil(row.time, 100);
        EXPECT_EQ(Panel(62), row.water) << row.time;
        EXPECT_EQ(Panel(63), row.lamp) << row.time;
    }
    host->KeyDown(9);
    EXPECT_EQ(Panel(63), 0) << "the key works in automatic mode";
    Frame(2880);
    EXPECT_EQ(Panel(63), 1) << "and the water level switches it back";
}

/* --- cut-off keys --------------------------------------------------- */

TEST_P(SteamModel, CutoffKeyTimerRestartsAtInitialisationTime)
{
    Start(std::string(STEAM_CAB) + "cutoffchangespeed=40\n");
    Frame(1000);
    Frame(5000);
    host->Initialize(2);
    Frame(5100);
    host->KeyDown(5); /* 100 ms after the initialisation: counts at once */
    Frame(5101);
    EXPECT_EQ(Panel(10), 1);
}

TEST_P(SteamModel, CutoffKeysKeepCutoffBetweenLimits)
{
    struct Case {
        const char *config;
        int key;
        int presses;
        int32_t shown;
    };
    const Case cases[] = {
        {"cutoffmax=3\n", 5, 5, 3},
        {"cutoffmin=-2\n", 6, 5, -2},
        {"", 5, 80, 75},
        {"", 6, 60, -55},
        {"cutoffmin=5\ncutoffmax=10\n", SPARE_KEY, 1, 5},   /* any key applies the limits */
        {"cutoffmax=-5\n", SPARE_KEY, 1, -5},
        {"cutoffincreasekey=7\ncutoffdecreasekey=7\n", 7, 3, 3}, /* increase is tested first */
        {"cutoffincreasekey=-1\n", -1, 3, 0},                /* -1 is no key */
        {"cutoffdecreasekey=-1\n", -1, 3, 0},
    };
    for (const Case &c : cases) {
        StartCab(c.config);
        for (int press = 0; press < c.presses; press++)
            host->KeyDown(c.key);
        Frame(1020);
        EXPECT_EQ(Panel(10), c.shown) << c.config << " key " << c.key;
    }
}

/* --- direction and power -------------------------------------------- */

TEST_P(SteamModel, CutoffGivesDirectionAndItsPowerRequest)
{
    struct Case {
        const char *config;
        int cutoff;
        int driverReverser;
        int32_t reverser;
        int32_t power;
    };
    const Case cases[] = {
        {"", 75, 1, 1, 5},
        {"", 75, 0, 0, 5},   /* the driver's neutral wins; the power is still allowed */
        {"", -15, -1, 0, 0},
        {"", -16, -1, -1, 0},
        {"", -55, -1, -1, 5},
        {"", -55, 1, 1, 5},
        {"", 0, 1, 0, 0},
        {"cutoffdeviation=0\n", 75, 1, 0, 0},
        {"cutoffdeviation=0\n", -55, -1, 0, 0},
        {"cutoffineffective=0\n", 1, 1, 1, 0},
        {"cutoffineffective=0\n", -1, -1, -1, 0},
    };
    for (const Case &c : cases) {
        StartCab(c.config);
        MoveCutoff(c.cutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(5);
        HandleCommand out = Frame(1020);
        EXPECT_EQ(Panel(10), c.cutoff) << c.config << c.cutoff;
        EXPECT_EQ(out.reverser, c.reverser) << c.config << c.cutoff << " driver " << c.driverReverser;
        EXPECT_EQ(out.power, c.power) << c.config << c.cutoff << " driver " << c.driverReverser;
    }
}

TEST_P(SteamModel, PowerFollowsDistanceFromBestCutoff)
{
    struct Case {
        const char *config;
        int cutoff;
        float speed;
        int driverReverser;
        int driverPower;
        int32_t power;
    };
    const Case cases[] = {
        {"", 70, 20.0f, 1, 5, 4},   /* 5 - 5/8: the distance is not divided on integers */
        {"", 55, 50.5f, 1, 5, 4},   /* best 54.5 */
        {"", 75, 30.0f, 1, 5, 5},   /* at the base speed the best is still the limit */
        {"", 75, 30.5f, 1, 5, 4},   /* best 74.5 */
        {"", -35, -50.0f, -1, 5, 5},
        {"", -55, -30.0f, -1, 5, 5},
        {"", 75, 20.0f, 1, 3, 3},   /* full allowance: the driver's own notch */
        {"", 75, 50.0f, 1, 3, 0},   /* allowance 2: 2 + 3 - 5 */
        {"", 75, 50.0f, 1, 4, 1},
        {"", 75, 50.0f, 1, 0, 0},
        {"cutoffratio=15\n", 45, 50.0f, 1, 5, 5},
        {"cutoffratio=15\n", 55, 50.0f, 1, 5, 3}, /* 5 - 10/8 */
        {"cutoffratiobase=0\n", 75, 10.0f, 1, 5, 3}, /* best 65 */
        {"cutoffdeviation=4\n", 75, 50.0f, 1, 5, 0},
        {"cutoffdeviation=4\n", 65, 50.0f, 1, 5, 2}, /* 5 - 2.5 */
        {"cutoffratio=2147483647\n", 75, 50.0f, 1, 5, 0},
    };
    for (const Case &c : cases) {
        StartCab(c.config);
        MoveCutoff(c.cutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(c.driverPower);
        HandleCommand out = Frame(1020, c.speed, 0.0);
        EXPECT_EQ(out.power, c.power)
            << c.config << "cut-off " << c.cutoff << " at " << c.speed << " notch " << c.driverPower;
    }
}

/* Steam use takes the pressure down a known amount per second; the
 * allowance of each frame comes from the pressure of the frame before. */
TEST_P(SteamModel, PressureAllowsNotchesFromPreviousFramesPressure)
{
    struct Case {
        int32_t notches;
        int32_t minimum, maximum, use;
        std::vector<std::pair<int32_t, int32_t>> pressureAndPower;
    };
    const Case cases[] = {
        {5, 12000, 20000, 1000,
         {{20000, 5}, {19000, 5}, {18000, 4}, {17000, 4}, {16000, 3}, {15000, 2},
          {14000, 2}, {13000, 1}, {12000, 0}, {11000, 0}}},
        {5, 0, 10000, 1900, {{10000, 5}, {8100, 5}, {6200, 4}, {4300, 3}, {2400, 2}, {500, 1}, {0, 0}}},
        {5, 0, 10000, 1901, {{10000, 5}, {8099, 4}}},
        {3, 0, 300, 97, {{300, 3}, {203, 3}, {106, 2}, {9, 1}, {0, 0}}},
    };
    for (const Case &c : cases) {
        StartCab("boilerwatertosteamrate=0\nboilerminpressure=" + std::to_string(c.minimum) +
                  "\nboilermaxpressure=" + std::to_string(c.maximum) +
                  "\nregulatorpressureuse=" + std::to_string(c.use) + "\n",
              c.notches);
        MoveCutoff(75);
        host->SetReverser(1);
        host->SetPower(c.notches);
        HandleCommand out = Frame(1020); /* starts the steam-use timer */
        EXPECT_EQ(Panel(11), c.pressureAndPower[0].first);
        EXPECT_EQ(out.power, c.pressureAndPower[0].second);
        for (size_t k = 1; k < c.pressureAndPower.size(); k++) {
            int32_t stepTime = 1020 + 1000 * static_cast<int32_t>(k);
            out = Frame(stepTime);
            EXPECT_EQ(Panel(11), c.pressureAndPower[k].first) << c.maximum << " step " << k;
            EXPECT_EQ(out.power, c.pressureAndPower[k - 1].second)
                << c.maximum << " step " << k << ": still the previous frame's pressure";
            out = Frame(stepTime + 20);
            EXPECT_EQ(out.power, c.pressureAndPower[k].second)
                << c.maximum << " pressure " << c.pressureAndPower[k].first;
        }
    }
}

TEST_P(SteamModel, InvertedPressureLimitsGiveNoPower)
{
    StartCab("boilerminpressure=20000\nboilermaxpressure=12000\nboilerwatertosteamrate=60000\n");
    MoveCutoff(75);
    host->SetReverser(1);
    host->SetPower(5);
    for (int32_t time = 1100; time <= 10000; time += 100)
        EXPECT_EQ(Frame(time).power, 0) << time;
    EXPECT_EQ(Panel(11), 12000 + 9000 - 8 * 32) << "raised through both limits, less the steam used";
}

TEST_P(SteamModel, ReverserRequestMovesWithCutoffDirection)
{
    struct Step {
        int cutoffChange;
        int32_t reverser, shown; /* effective reverser and its panel element */
    };
    const Step steps[] = {{-16, -1, 2}, {32, 1, 1}, {-16, 0, 0}, {-16, -1, 2}, {16, 0, 0}, {16, 1, 1}};
    StartCab("effectivervrindex=18\n");
    host->SetReverser(-1);
    host->SetPower(5);
    int32_t time = 1000;
    for (const Step &step : steps) {
        MoveCutoff(step.cutoffChange);
        HandleCommand out = Frame(time += 20);
        EXPECT_EQ(out.reverser, step.reverser) << "cut-off " << Panel(10);
        EXPECT_EQ(Panel(18), step.shown) << "cut-off " << Panel(10);
    }
}

/* --- automatic cut-off ---------------------------------------------- */

TEST_P(SteamModel, AutomaticCutoffFollowsDriversDirectionAndSpeed)
{
    struct Case {
        const char *config;
        bool automatic;
        int startCutoff;
        int driverReverser;
        float speed;
        int32_t cutoff1, power1; /* first frame */
        int32_t cutoff2, power2; /* the frame after */
    };
    const Case cases[] = {
        {"", true, 0, 1, 0.0f, 75, 5, 75, 5},
        {"", true, 0, 0, 0.0f, 0, 0, 0, 0},       /* driver's neutral: nothing set */
        {"", true, 0, -1, 0.0f, -55, 5, -55, 5},
        {"", true, -30, 1, 0.0f, 75, 5, 75, 5},
        {"", true, 15, 1, 0.0f, 75, 5, 75, 5},
        {"", true, 16, 1, 0.0f, 16, 0, 16, 0},    /* already effective forwards */
        {"", true, 16, -1, 0.0f, -55, 5, -55, 5},
        {"", true, -15, -1, 0.0f, -55, 5, -55, 5},
        {"", true, -16, -1, 0.0f, -16, 0, -16, 0},
        {"", true, 20, 1, 10.0f, 20, 0, 20, 0},   /* slow: the cut-off is left alone */
        {"", true, 0, 1, 50.0f, 55, 2, 55, 5},    /* allowance from 75, then set to 55 */
        {"", true, 0, 1, 50.5f, 54, 2, 54, 4},
        {"", true, 0, 1, 100.0f, 16, 0, 16, 3},   /* best 5: no nearer than 16 */
        {"", true, 0, -1, -50.0f, -35, 2, -35, 5},
        {"", true, 0, -1, -50.5f, -34, 2, -34, 4},
        {"", true, 0, -1, -100.0f, -16, 0, -16, 1},
        {"", true, 75, 1, -50.0f, 75, 5, 75, 5},  /* rolling back: counts as slow */
        {"", true, -55, -1, 50.0f, -35, 2, -35, 5},
        {"", false, 75, 1, 50.0f, 75, 2, 75, 2},
        {"cutoffdeviation=0\n", true, 0, 1, 50.0f, 75, 0, 75, 0},
        {"cutoffratio=2147483647\n", true, 0, 1, 50.0f, 16, 0, 16, 0},
        {"cutoffratio=2147483647\n", true, 0, -1, 50.0f, -16, 0, -16, 0},
        /* Beyond a float's units: the band's edge 16777219 and the best
         * cut-off 16777219.5 both round to the nearest float, 16777220,
         * so the best is not beyond the edge. */
        {"cutoffmax=16777220\ncutoffineffective=16777218\n", true, 0, 1, 30.5f, 16777219, 5, 16777219, 5},
    };
    for (const Case &c : cases) {
        StartCab(c.config);
        MoveCutoff(c.startCutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(5);
        if (c.automatic)
            host->KeyDown(AUTOMATIC_KEY);
        HandleCommand out = Frame(1020, c.speed, 0.0);
        EXPECT_EQ(Panel(10), c.cutoff1) << c.config << c.startCutoff << " at " << c.speed;
        EXPECT_EQ(out.power, c.power1) << c.config << c.startCutoff << " at " << c.speed;
        out = Frame(1040);
        EXPECT_EQ(Panel(10), c.cutoff2) << c.config << c.startCutoff << " at " << c.speed;
        EXPECT_EQ(out.power, c.power2) << c.config << c.startCutoff << " at " << c.speed;
    }
}

TEST_P(SteamModel, AutomaticKeyTogglesAutomaticCutoff)
{
    StartCab("");
    host->SetReverser(1);
    host->KeyDown(AUTOMATIC_KEY);
    Frame(1020);
    EXPECT_EQ(Panel(10), 75);
    host->KeyDown(AUTOMATIC_KEY); /* off again */
    MoveCutoff(-75);
    Frame(1040);
    EXPECT_EQ(Panel(10), 0);
}

/* --- steam raising and safety valves -------------------------------- */

TEST_P(SteamModel, WaterGaugeIsFirstWrittenByARaisingStep)
{
    struct Step {
        int32_t time, pressure, water;
    };
    const Step steps[] = {
        {1000, 20000, 0}, /* the water gauge is first written by a raising step */
        {1039, 20000, 0},
        {1040, 20001, 15999},
        {1079, 20001, 15999},
        {1080, 20002, 15998},
    };
    Start(STEAM_CAB);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(11), step.pressure) << step.time;
        EXPECT_EQ(Panel(12), step.water) << step.time;
    }
}

TEST_P(SteamModel, RaisingIntervalComesFromRatePerMinute)
{
    struct Case {
        int32_t rate, time, pressure;
    };
    const Case cases[] = {
        {1500, 1080, 20002},
        {7000, 1080, 20010}, /* 60000 / 7000 = 8 ms */
        {60001, 1001, 20100}, /* interval 0: a hundred steps every frame */
        {-5, 1001, 20100},
    };
    for (const Case &c : cases) {
        Start(std::string(STEAM_CAB) + "boilerwatertosteamrate=" + std::to_string(c.rate) + "\n");
        Frame(1000);
        Frame(c.time);
        EXPECT_EQ(Panel(11), c.pressure) << "rate " << c.rate;
    }
}

TEST_P(SteamModel, SafetyValvesBlowOffAboveLimitUntilBelowWorkingPressure)
{
    struct Step {
        int32_t time, pressure;
    };
    const Step steps[] = {
        {1050, 20050}, /* at the blow-off pressure: closed */
        {1051, 20051}, /* above it: blowing off from the next step */
        {1052, 20048},
        {1053, 20045},
        {1063, 20015},
        {1068, 20000}, /* at the working pressure: still blowing off */
        {1069, 19997}, /* below it: closed */
        {1070, 19998},
        {1071, 19999},
    };
    Start(std::string(STEAM_CAB) + "boilerwatertosteamrate=60000\nboilerblowoffpressure=20050\n");
    Frame(1000);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(11), step.pressure) << step.time;
    }
    EXPECT_EQ(Panel(12), 16000 - 71);
}

TEST_P(SteamModel, DryBoilerSpendsDueStepsWithoutEffect)
{
    Start(std::string(STEAM_CAB) +
          "boilermaxwaterlevel=2\ninjectorrate=4\nfuelcapacity=1000\nfuelstartamount=1000\n");
    Frame(1000);
    host->KeyDown(INJECTOR_KEY);
    Frame(1120);
    EXPECT_EQ(Panel(11), 20002);
    EXPECT_EQ(Panel(12), 0);
    RunUntil(1980);
    EXPECT_EQ(Panel(11), 20002);
    Frame(2000); /* injector: 4 water for 1 pressure */
    EXPECT_EQ(Panel(11), 20001);
    Frame(2020);
    EXPECT_EQ(Panel(11), 20001) << "no steps were saved up while dry";
    Frame(2040);
    EXPECT_EQ(Panel(11), 20002);
    EXPECT_EQ(Panel(12), 3);
}

/* --- injector -------------------------------------------------------- */

TEST_P(SteamModel, InjectorMovesWaterFromTankAtPressureCost)
{
    struct Step {
        int32_t time, pressure, water, tank;
    };
    const Step steps[] = {
        {2039, 20025, 15975, 1000},
        {2040, 20001, 15974, 900}, /* the water gauge was written before the injector step */
        {2080, 20002, 16073, 900},
        {3040, 20026, 16049, 900}, /* the boiler is above its level: no step */
        {5039, 20075, 16000, 900},
        {5040, 20051, 15999, 800}, /* below it again: the step due since 3040 */
        {5041, 20051, 15999, 800},
    };
    Start(std::string(STEAM_CAB) + "fuelcapacity=1000\nfuelstartamount=1000\nfuelindicator=14\n");
    Frame(1000);
    Frame(1040);
    EXPECT_EQ(Panel(13), 0);
    host->KeyDown(INJECTOR_KEY);
    EXPECT_EQ(Panel(13), 1);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(11), step.pressure) << step.time;
        EXPECT_EQ(Panel(12), step.water) << step.time;
        EXPECT_EQ(Panel(14), step.tank) << step.time;
    }
    host->KeyDown(INJECTOR_KEY);
    EXPECT_EQ(Panel(13), 0);
}

TEST_P(SteamModel, InjectorKeyWorksInEveryTractionModel)
{
    for (const char *traction : {"traction=0\n", "traction=2\n", "traction=1\n"}) {
        Start(std::string(STEAM_CAB) + traction);
        Frame(1000);
        host->KeyDown(INJECTOR_KEY);
        EXPECT_EQ(Panel(13), 1) << traction;
        host->KeyDown(INJECTOR_KEY);
        EXPECT_EQ(Panel(13), 0) << traction;
    }
}

TEST_P(SteamModel, AutomaticInjectorSwitchesAtEighthAndQuarterOfLevel)
{
    struct Case {
        int32_t rate;
        int32_t lampAfter; /* the frame after the first injector step */
    };
    const Case cases[] = {{100, 0}, {22, 0}, {21, 1}};
    for (const Case &c : cases) {
        Start(std::string(STEAM_CAB) + "boilerwatertosteamrate=6000\nboilermaxwaterlevel=80\n"
                                    "fuelcapacity=1000\nfuelstartamount=1000\ninjectorrate=" +
              std::to_string(c.rate) + "\n");
        Frame(1000);
        host->KeyDown(AUTOMATIC_KEY);
        RunUntil(1700, 10);
        EXPECT_EQ(Panel(12), 10);
        EXPECT_EQ(Panel(13), 0) << "not below an eighth yet";
        Frame(1710);
        EXPECT_EQ(Panel(13), 1);
        RunUntil(2700, 10);
        EXPECT_EQ(Panel(12), 0);
        Frame(2709);
        EXPECT_EQ(Panel(12), 0) << "the injector waits 1000 ms from switching on";
        Frame(2710);
        EXPECT_EQ(Panel(13), 1);
        Frame(2720);
        EXPECT_EQ(Panel(12), c.rate - 1);
        EXPECT_EQ(Panel(13), c.lampAfter) << "rate " << c.rate;
    }
}

/* --- steam use ------------------------------------------------------- */

TEST_P(SteamModel, SteamUseScalesWithRegulatorCutoffAndSpeed)
{
    struct Case {
        const char *config;
        int32_t notches;
        int driverPower;
        int cutoff;
        int driverReverser;
        float speed;
        int32_t use;
    };
    const Case cases[] = {
        {"", 5, 5, -55, -1, 0.0f, 23},  /* 32 * 55 / 75 = 23.5 */
        {"", 5, 5, 75, 1, 12.5f, 48},
        {"", 5, 5, 75, 1, 10.0f, 44},   /* 1.4 * 32 = 44.8 */
        {"regulatorpressureuse=30\n", 3, 1, 75, 1, 0.0f, 10},
        {"cutoffmax=0\ncutoffineffective=0\n", 5, 5, -5, -1, 50.0f, 96},
        {"cutoffmax=-75\ncutoffmin=-75\n", 5, 5, -75, -1, 0.0f, 32},
        {"", 0, 0, 75, 1, 0.0f, 0},
        {"regulatorpressureuse=2147483647\n", 5, 5, 75, 1, 0.0f, 2147483647},
        {"regulatorpressureuse=-100\n", 5, 5, 75, 1, 0.0f, -100},
    };
    for (const Case &c : cases) {
        StartCab(std::string("boilerwatertosteamrate=0\n") + c.config, c.notches);
        MoveCutoff(c.cutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(c.driverPower);
        Frame(1020, c.speed, 0.0);
        EXPECT_EQ(Panel(11), 20000);
        Frame(2019);
        EXPECT_EQ(Panel(11), 20000);
        int64_t expected = 20000;
        for (int32_t time : {2020, 3020}) {
            expected -= c.use;
            if (expected < 0)
                expected = 0;
            Frame(time);
            EXPECT_EQ(Panel(11), expected) << c.config << "notch " << c.driverPower << "/" << c.notches
                                           << " cut-off " << c.cutoff << " at " << c.speed;
        }
    }
}

TEST_P(SteamModel, BoilerTimersRestartFromInitialisationTime)
{
    Start(std::string(STEAM_CAB) + "boilerwatertosteamrate=0\n");
    Frame(1000);
    Frame(5000);
    host->Initialize(2);
    MoveCutoff(75); /* the key timer restarted at 5000 as well */
    host->SetReverser(1);
    host->SetPower(5);
    Frame(6000);
    EXPECT_EQ(Panel(10), 75);
    EXPECT_EQ(Panel(11), 19968) << "steam use due 1000 ms after the initialisation";

    Start(STEAM_CAB);
    Frame(1000);
    Frame(5000);
    MoveCutoff(30); /* undone by the initialisation */
    host->Initialize(2);
    Frame(5039);
    EXPECT_EQ(Panel(11), 20000);
    EXPECT_EQ(Panel(10), 0);
    Frame(5040);
    EXPECT_EQ(Panel(11), 20001);
}

TEST_P(SteamModel, SteamUseSeesThisFramesAutomaticCutoff)
{
    Start(std::string(STEAM_CAB) + "boilerwatertosteamrate=0\n");
    Frame(1000);
    host->Initialize(2); /* the steam-use timer now runs from 1000 */
    host->SetReverser(1);
    host->SetPower(5);
    host->KeyDown(AUTOMATIC_KEY);
    Frame(2000, 50.0f, 0.0);
    EXPECT_EQ(Panel(10), 55);
    EXPECT_EQ(Panel(11), 20000 - 70) << "used with the cut-off set to 55 in this frame";
}

TEST_P(SteamModel, InjectorWaitsForPressure)
{
    StartCab("regulatorpressureuse=2147483647\nfuelcapacity=1000\nfuelstartamount=1000\n"
          "fuelindicator=14\n");
    MoveCutoff(75);
    host->SetReverser(1);
    host->SetPower(5);
    Frame(1020); /* steam use from here on: every second empties the boiler */
    Frame(1025);
    host->KeyDown(INJECTOR_KEY);
    Frame(2000);
    Frame(2020);
    EXPECT_EQ(Panel(11), 0);
    EXPECT_EQ(Panel(14), 1000);
    Frame(2030); /* injector step due, no pressure */
    EXPECT_EQ(Panel(14), 1000);
    Frame(2040); /* one raising step: pressure 1 */
    EXPECT_EQ(Panel(14), 900);
    EXPECT_EQ(Panel(11), 0);
}

TEST_P(SteamModel, InjectorTimerRestartsAtEveryToggle)
{
    struct Step {
        int32_t time;
        bool toggle; /* after the frame */
        int32_t tank;
    };
    const Step steps[] = {
        {1040, true, 1000}, {1500, true, 1000}, {1800, true, 1000}, /* on, off, on again */
        {2040, false, 1000}, {2799, false, 1000}, {2800, false, 900},
    };
    Start(std::string(STEAM_CAB) + "fuelcapacity=1000\nfuelstartamount=1000\nfuelindicator=14\n");
    Frame(1000);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(14), step.tank) << step.time;
        if (step.toggle)
            host->KeyDown(INJECTOR_KEY);
    }
}

/* New host arrays get the private contents; only what a frame writes
 * shows its current value at once. */
TEST_P(SteamModel, CutoffAndPressureAreWrittenEveryFrame)
{
    StartCab("");
    MoveCutoff(75);
    host->SetReverser(1);
    host->SetPower(5);
    host->KeyDown(INJECTOR_KEY);
    Frame(1040);
    EXPECT_EQ(Panel(12), 15999);
    EXPECT_EQ(Panel(13), 1);
    host->NewArrays(7, 7);
    Frame(1060); /* no raising step in this frame */
    EXPECT_EQ(Panel(10), 75);
    EXPECT_EQ(Panel(11), 20001);
    EXPECT_EQ(Panel(12), 0) << "the water gauge follows raising steps only";
    EXPECT_EQ(Panel(13), 0) << "the lamp is written when the injector switches";
    Frame(1080);
    EXPECT_EQ(Panel(12), 15998);
}

/* --- frame and key orders ------------------------------------ */

TEST_P(SteamModel, AmmeterShowsThisFramesSteamRequest)
{
    StartCab("ammeter=16\nammetervalues=0,10,20,30,40,50\n");
    MoveCutoff(75);
    host->SetReverser(1);
    host->SetPower(5);
    HandleCommand out = Frame(1020, 50.0f, 0.0);
    EXPECT_EQ(out.power, 2);
    EXPECT_EQ(Panel(16), 20);
    MoveCutoff(-20);
    out = Frame(1040);
    EXPECT_EQ(out.power, 5);
    EXPECT_EQ(Panel(16), 50);
    MoveCutoff(-45);
    out = Frame(1060);
    EXPECT_EQ(out.reverser, 0);
    EXPECT_EQ(Panel(16), 0);
}

TEST_P(SteamModel, KeyShownToSeveralTractionFunctionsPerformsEach)
{
    StartCab("injectortogglekey=5\ngearindicator=17\n");
    host->KeyDown(5);
    EXPECT_EQ(Panel(13), 1);
    host->KeyDown(3); /* gear up, driver's power at 0 */
    EXPECT_EQ(Panel(17), 1);
    Frame(1020);
    EXPECT_EQ(Panel(10), 1);
    MoveCutoff(74);
    host->SetReverser(1);
    host->SetPower(5);
    host->KeyDown(3); /* top gear, power taken: ignored */
    EXPECT_EQ(Panel(17), 1);
    HandleCommand out = Frame(1040);
    EXPECT_EQ(Panel(10), 75);
    EXPECT_EQ(out.power, 5) << "the gearbox limits nothing in the steam model";
}

/* --- settings at their limits ---------------------------------------- */

TEST_P(SteamModel, IndicesOutsidePanelWriteNothing)
{
    StartCab("cutoffindicator=300\nboilerpressureindicator=510\nboilerwaterlevelindicator=-2\n"
          "injectorindicator=1000\n");
    MoveCutoff(5);
    host->KeyDown(INJECTOR_KEY);
    RunUntil(3000);
    for (int index : {44, 254, 232, 0})
        EXPECT_EQ(Panel(index), 0) << index;
}

TEST_P(SteamModel, BoilerQuantitiesSaturateAtTopOfRange)
{
    Start(std::string(STEAM_CAB) +
          "boilermaxpressure=2147483647\nboilerblowoffpressure=2147483647\n"
          "boilermaxwaterlevel=2147483647\nfuelcapacity=1000\nfuelstartamount=1000\n");
    Frame(1000);
    Frame(1040);
    EXPECT_EQ(Panel(11), 2147483647);
    EXPECT_EQ(Panel(12), 2147483646);
    host->KeyDown(INJECTOR_KEY);
    Frame(2040);
    Frame(2080);
    EXPECT_EQ(Panel(12), 2147483646) << "the injector filled up to the top, not past it";
    EXPECT_EQ(Panel(11), 2147483647 - 25 + 1);
}

TEST_P(SteamModel, NoPowerNotchesRequestNoPower)
{
    for (int driverPower : {0, 3}) { /* 3: a notch the arbitration refuses */
        StartCab("", 0);
        MoveCutoff(75);
        host->SetReverser(1);
        host->SetPower(driverPower);
        for (int32_t time = 1020; time <= 3020; time += 1000) {
            HandleCommand out = Frame(time);
            EXPECT_EQ(out.power, 0) << driverPower;
            EXPECT_EQ(out.reverser, 1) << driverPower;
        }
    }
}

/* --- settings by default and as set --------------------------------- */

/* The bottom of the pressure range, by default and as set: at or below it
 * no notch; a range of one unit above it gives full power at once; the
 * first notch a hundredth of the range above it. One steam-use step at
 * rest takes the whole regulator use off the starting pressure. */
TEST_P(SteamModel, MinimumPressureByDefaultAndAsSet)
{
    struct Row {
        const char *config;
        int32_t use;
        int32_t pressure, power;
    } rows[] = {
        {"boilermaxpressure=12000\n", 0, 12000, 0},
        {"boilermaxpressure=12001\n", 0, 12001, 5},
        {"boilermaxpressure=12100\n", 100, 12000, 0},
        {"boilermaxpressure=12100\n", 99, 12001, 1},
        {"boilerminpressure=15000\n", 4950, 15050, 1},
        {"boilerminpressure=15000\n", 4951, 15049, 0},
        {"boilerminpressure=19999\n", 0, 20000, 5},
        {"boilerminpressure=20000\n", 0, 20000, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.config) + "use " + std::to_string(row.use));
        StartSteam(std::string("boilerwatertosteamrate=0\nregulatorpressureuse=") +
                   std::to_string(row.use) + "\n" + row.config);
        MoveCutoff(75);
        Drive(1, 5);
        Frame(1020);
        Frame(2020);
        EXPECT_EQ(Panel(61), row.pressure);
        EXPECT_EQ(Frame(2040).power, row.power);
    }
}

/* The safety valves open one unit above the blow-off pressure, by default
 * and as set, never at it; from then on each raising step loses 3 until
 * the pressure is below the working pressure. One raising step a frame. */
TEST_P(SteamModel, BlowOffPressureByDefaultAndAsSet)
{
    struct Row {
        const char *config;
        int32_t peak, trough;
    } rows[] = {{"", 21001, 20989},
                {"boilerblowoffpressure=20995\n", 20996, 20987},
                {"boilerblowoffpressure=21010\n", 21011, 20987}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.config);
        Start(std::string("traction=1\nboilerwatertosteamrate=60000\nboilermaxpressure=20990\n"
                          "boilerpressureindicator=61\n") +
              row.config);
        Frame(1000);
        int32_t peak = 0;
        while (Panel(61) >= peak && now_ < 1100) {
            peak = Panel(61);
            Frame(now_ + 1);
        }
        EXPECT_EQ(peak, row.peak);
        EXPECT_EQ(Panel(61), row.peak - 3);
        while (Panel(61) >= 20990 && now_ < 1100)
            Frame(now_ + 1);
        EXPECT_EQ(Panel(61), row.trough);
        Frame(now_ + 1);
        EXPECT_EQ(Panel(61), row.trough + 1) << "the valves closed";
    }
}

/* One injector step moves the rate from the tank into the boiler and
 * costs a quarter of it, whole units, in pressure; by default 100. A
 * single raising step first makes room in the boiler; the water gauge
 * moves only with raising, the tank and pressure gauges at once. */
TEST_P(SteamModel, InjectorRateByDefaultAndAsSet)
{
    struct Row {
        const char *config;
        int32_t rate;
    } rows[] = {{"", 100},
                {"injectorrate=1\n", 1},
                {"injectorrate=3\n", 3},
                {"injectorrate=4\n", 4},
                {"injectorrate=7\n", 7},
                {"injectorrate=8\n", 8},
                {"injectorrate=103\n", 103},
                {"injectorrate=104\n", 104}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.config);
        Start(std::string("traction=1\nboilerwatertosteamrate=1\ninjectortogglekey=9\n"
                          "fuelstartamount=10000\nfuelcapacity=10000\nfuelindicator=64\n"
                          "boilerpressureindicator=61\n") +
              row.config);
        Frame(1000);
        RunUntil(61000, 1000);
        ASSERT_EQ(Panel(61), 20001);
        host->KeyDown(9);
        Frame(61999);
        ASSERT_EQ(Panel(64), 10000);
        Frame(62000);
        EXPECT_EQ(Panel(64), 10000 - row.rate);
        EXPECT_EQ(Panel(61), 20001 - row.rate / 4);
        Frame(63000);
        EXPECT_EQ(Panel(64), 10000 - row.rate) << "the boiler is full again";
    }
}

/* At or below the base speed the best cut-off is the whole-number limit:
 * the allowance P - |limit - cut-off| / deviation is worked exactly, also
 * for settings beyond what a float holds to the unit. */
TEST_P(SteamModel, CutoffAllowanceAtLowSpeedIsExact)
{
    struct Row {
        const char *config;
        int32_t cutoff, reverser;
        int32_t power;
    } rows[] = {
        {"cutoffmax=16777237\ncutoffdeviation=16777216\n", 20, 1, 3}, /* 5 - 1.00000006 */
        {"cutoffmax=16777236\ncutoffdeviation=16777216\n", 20, 1, 4}, /* 5 - 1 */
        {"cutoffmin=-16777237\ncutoffdeviation=16777216\n", -20, -1, 3},
        {"", 40, 1, 0}, /* 5 - 35 / 8 */
        {"", 67, 1, 4}, /* 5 - 8 / 8 */
        {"", 66, 1, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.config);
        StartSteam(std::string("boilerwatertosteamrate=0\nregulatorpressureuse=0\n") + row.config);
        MoveCutoff(row.cutoff);
        Drive(row.reverser, 5);
        EXPECT_EQ(Frame(1020, 20.0f * row.reverser, 0.0).power, row.power);
    }
}

/* The regulator's share of the full use, rpu x notch / P, is whole where
 * the quotient is: 90 x 7 / 10 is 63, where 90 x 0.7 in float is 62.999. */
TEST_P(SteamModel, RegulatorShareOfTheUseIsExact)
{
    struct Row {
        int32_t use, notches, notch, share;
    } rows[] = {{90, 10, 7, 63}, {55, 11, 3, 15}, {32, 5, 2, 12}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.use) + " x " + std::to_string(row.notch) + " / " +
                     std::to_string(row.notches));
        StartSteam("boilerwatertosteamrate=0\nregulatorpressureuse=" + std::to_string(row.use) + "\n",
                   row.notches);
        MoveCutoff(75);
        Drive(1, row.notch);
        Frame(1020);
        Frame(2020);
        EXPECT_EQ(Panel(61), 20000 - row.share);
    }
}

} // namespace
