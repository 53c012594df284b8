/* Steam model as the host sees it: cut-off keys, the reverser and power it
 * requests, automatic cut-off, boiler pressure, blowing off, injector and
 * steam use. */
#include "host_fixture.h"

class SteamModel : public HostTest {
protected:
    /* Steam model, cut-off keys unpaced, and the cut-off key timer started
     * so that every later press moves the cut-off. */
    void StartSteam(const std::string &config, int32_t powerNotches = 5)
    {
        Start("traction=1\ncutoffchangespeed=0\ncutoffindicator=60\nboilerpressureindicator=61\n" +
                  config,
              8, powerNotches);
        Frame(1000, 0.0f, 0.0);
        host->KeyDown(99);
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
