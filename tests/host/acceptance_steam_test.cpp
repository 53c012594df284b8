/* Steam model seen from the host: cut-off keys and their pacing, the
 * direction and power requests made from the cut-off, the speed and the
 * boiler pressure, automatic cut-off, steam raising, safety valves, the
 * injector and steam use, and the order of these in a frame. */
#include "host_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

/* Panels: 10 cut-off, 11 pressure, 12 water level, 13 injector lamp,
 * 14 tank, 15 filling lamp, 16 ammeter, 17 gear. Key 8 toggles the
 * injector, key 9 automatic mode; cut-off keys pace at every press. */
const char *const kSteam = "traction=1\n"
                           "cutoffchangespeed=0\n"
                           "cutoffindicator=10\n"
                           "boilerpressureindicator=11\n"
                           "boilerwaterlevelindicator=12\n"
                           "injectorindicator=13\n"
                           "injectortogglekey=8\n"
                           "automatic=9\n";
// Both numbers repeat injectortogglekey and automatic from kSteam, so they must change together. A
// test that appends its own injectortogglekey can no longer use kInjectorKey.
const int kInjectorKey = 8;
const int kAutomaticKey = 9;
const int kSpareKey = 15; // assigned to nothing

} // namespace

class AcceptanceSteam : public HostTest {
protected:
    /* Starts the steam model, runs a first frame at 1000 ms and presses a
     * spare key, which starts the cut-off key timer: every later press
     * then moves the cut-off. */
    void Begin(const std::string &extra, int32_t powerNotches = 5, float speed = 0.0f)
    {
        // The extra lines come after kSteam. Tests rely on a later line replacing an earlier one
        // with the same name, as with cutoffchangespeed=40 or traction=0.
        Start(std::string(kSteam) + extra, 8, powerNotches);
        Frame(1000, speed, 0.0);
        // Without this press the first press of Cut would be spent on starting the timer, and the
        // cut-off would end one unit short.
        host->KeyDown(kSpareKey);
    }
    /* Moves the cut-off by the given number of key presses. */
    void Cut(int units)
    {
        // Key 5 raises and key 6 lowers the cut-off by one. No frame runs between the presses, so
        // this works only with cutoffchangespeed=0, where no waiting time is needed.
        for (int press = 0; press < std::abs(units); press++)
            host->KeyDown(units > 0 ? 5 : 6);
    }
};
HOST_TEST_SUITE(AcceptanceSteam);

/* --- cut-off keys --------------------------------------------------- */

TEST_P(AcceptanceSteam, CutoffKeyTimerRestartsAtInitialisationTime)
{
    // Uses Start instead of Begin on purpose: no spare key is pressed, so only the initialisation
    // can have started the key timer.
    Start(std::string(kSteam) + "cutoffchangespeed=40\n");
    Frame(1000);
    Frame(5000);
    // The timer must now run from 5000, the time of the last frame. The press at 5100 is then past
    // the 40 ms pace and moves the cut-off to 1; with an unstarted timer it would still be 0.
    host->Initialize(2);
    Frame(5100);
    host->KeyDown(5); // 100 ms after the initialisation: counts at once
    Frame(5101);
    EXPECT_EQ(Panel(10), 1);
}

TEST_P(AcceptanceSteam, CutoffKeysKeepCutoffBetweenLimits)
{
    struct Case {
        const char *config;
        int key;
        int presses;
        int32_t shown;
    };
    // The default limits are 75 and -55, so 80 presses up stop at 75 and 60 presses down stop at
    // -55. Limits that leave out 0 pull the cut-off in at a key press, even when that key moves
    // nothing.
    const Case cases[] = {
        {"cutoffmax=3\n", 5, 5, 3},
        {"cutoffmin=-2\n", 6, 5, -2},
        {"", 5, 80, 75},
        {"", 6, 60, -55},
        {"cutoffmin=5\ncutoffmax=10\n", kSpareKey, 1, 5},   // any key applies the limits
        {"cutoffmax=-5\n", kSpareKey, 1, -5},
        {"cutoffincreasekey=7\ncutoffdecreasekey=7\n", 7, 3, 3}, // increase is tested first
        {"cutoffincreasekey=-1\n", -1, 3, 0},                // -1 is no key
        {"cutoffdecreasekey=-1\n", -1, 3, 0},
    };
    for (const Case &c : cases) {
        Begin(c.config);
        for (int press = 0; press < c.presses; press++)
            host->KeyDown(c.key);
        // Keys change only the internal cut-off; its gauge is written by a frame, so one must run
        // before the panel is read.
        Frame(1020);
        EXPECT_EQ(Panel(10), c.shown) << c.config << " key " << c.key;
    }
}

/* --- direction and power -------------------------------------------- */

TEST_P(AcceptanceSteam, CutoffGivesDirectionAndItsPowerRequest)
{
    struct Case {
        const char *config;
        int cutoff;
        int driverReverser;
        int32_t reverser;
        int32_t power;
    };
    // A cut-off from -15 to 15 gives no direction, hence 0 at -15 and -1 at -16. When driver and
    // cut-off disagree, neutral wins over both directions and forwards wins over reverse: cut-off
    // -55 with the driver at 1 gives 1. The power depends on the distance from the best cut-off
    // instead, so -16 has a direction but no power, being 39 away from -55.
    const Case cases[] = {
        {"", 75, 1, 1, 5},
        {"", 75, 0, 0, 5},   // the driver's neutral wins; the power is still allowed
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
        Begin(c.config);
        Cut(c.cutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(5);
        HandleCommand out = Frame(1020);
        EXPECT_EQ(Panel(10), c.cutoff) << c.config << c.cutoff;
        EXPECT_EQ(out.reverser, c.reverser) << c.config << c.cutoff << " driver " << c.driverReverser;
        EXPECT_EQ(out.power, c.power) << c.config << c.cutoff << " driver " << c.driverReverser;
    }
}

TEST_P(AcceptanceSteam, PowerFollowsDistanceFromBestCutoff)
{
    struct Case {
        const char *config;
        int cutoff;
        float speed;
        int driverReverser;
        int driverPower;
        int32_t power;
    };
    // The best cut-off is the limit up to speed 30 and then moves towards 0 by one unit for each
    // unit of speed; cutoffratio counts in tenths, so 15 at speed 50 gives 75 - 30 = 45. The
    // allowance is 5 less the distance divided by cutoffdeviation, rounded down: cut-off 75 at
    // speed 50 is 20 away, 5 - 20/8 = 2.5, so 2. A lower driver's notch loses as many notches as
    // the allowance is short of 5, and the result stops at 0.
    const Case cases[] = {
        {"", 70, 20.0f, 1, 5, 4},   // 5 - 5/8: the distance is not divided on integers
        {"", 55, 50.5f, 1, 5, 4},   // best 54.5
        {"", 75, 30.0f, 1, 5, 5},   // at the base speed the best is still the limit
        {"", 75, 30.5f, 1, 5, 4},   // best 74.5
        {"", -35, -50.0f, -1, 5, 5},
        {"", -55, -30.0f, -1, 5, 5},
        {"", 75, 20.0f, 1, 3, 3},   // full allowance: the driver's own notch
        {"", 75, 50.0f, 1, 3, 0},   // allowance 2: 2 + 3 - 5
        {"", 75, 50.0f, 1, 4, 1},
        {"", 75, 50.0f, 1, 0, 0},
        {"cutoffratio=15\n", 45, 50.0f, 1, 5, 5},
        {"cutoffratio=15\n", 55, 50.0f, 1, 5, 3}, // 5 - 10/8
        {"cutoffratiobase=0\n", 75, 10.0f, 1, 5, 3}, // best 65
        {"cutoffdeviation=4\n", 75, 50.0f, 1, 5, 0},
        {"cutoffdeviation=4\n", 65, 50.0f, 1, 5, 2}, // 5 - 2.5
        {"cutoffratio=2147483647\n", 75, 50.0f, 1, 5, 0},
    };
    for (const Case &c : cases) {
        Begin(c.config);
        Cut(c.cutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(c.driverPower);
        HandleCommand out = Frame(1020, c.speed, 0.0);
        EXPECT_EQ(out.power, c.power)
            << c.config << "cut-off " << c.cutoff << " at " << c.speed << " notch " << c.driverPower;
    }
}

/* Steam use takes the pressure down a known amount per second; the
 * allowance of each frame comes from the pressure of the frame before. */
TEST_P(AcceptanceSteam, PressureAllowsNotchesFromPreviousFramesPressure)
{
    struct Case {
        int32_t notches;
        int32_t minimum, maximum, use;
        std::vector<std::pair<int32_t, int32_t>> pressureAndPower;
    };
    // Each notch needs one percent of the pressure range more than the plain division into equal
    // steps. With five notches over 0 to 10000 the fifth starts at 8000 + 100, so 8100 still gives
    // 5 and 8099 gives 4; with three notches over 300 the third starts at 203. At or below the
    // minimum nothing is allowed.
    const Case cases[] = {
        {5, 12000, 20000, 1000,
         {{20000, 5}, {19000, 5}, {18000, 4}, {17000, 4}, {16000, 3}, {15000, 2},
          {14000, 2}, {13000, 1}, {12000, 0}, {11000, 0}}},
        {5, 0, 10000, 1900, {{10000, 5}, {8100, 5}, {6200, 4}, {4300, 3}, {2400, 2}, {500, 1}, {0, 0}}},
        {5, 0, 10000, 1901, {{10000, 5}, {8099, 4}}},
        {3, 0, 300, 97, {{300, 3}, {203, 3}, {106, 2}, {9, 1}, {0, 0}}},
    };
    for (const Case &c : cases) {
        // Rate 0 switches steam raising off, so the pressure changes by the steam use alone and
        // the listed values are exact.
        Begin("boilerwatertosteamrate=0\nboilerminpressure=" + std::to_string(c.minimum) +
                  "\nboilermaxpressure=" + std::to_string(c.maximum) +
                  "\nregulatorpressureuse=" + std::to_string(c.use) + "\n",
              c.notches);
        Cut(75);
        host->SetReverser(1);
        // Steam use follows the driver's notch, not the limited one. The notch stays at the top
        // here, so the pressure falls by the same amount every second although the effective power
        // drops.
        host->SetPower(c.notches);
        HandleCommand out = Frame(1020); // starts the steam-use timer
        EXPECT_EQ(Panel(11), c.pressureAndPower[0].first);
        EXPECT_EQ(out.power, c.pressureAndPower[0].second);
        for (size_t k = 1; k < c.pressureAndPower.size(); k++) {
            int32_t stepTime = 1020 + 1000 * static_cast<int32_t>(k);
            out = Frame(stepTime);
            EXPECT_EQ(Panel(11), c.pressureAndPower[k].first) << c.maximum << " step " << k;
            EXPECT_EQ(out.power, c.pressureAndPower[k - 1].second)
                << c.maximum << " step " << k << ": still the previous frame's pressure";
            // Only 20 ms later no further steam use is due: the pressure stands still, and the
            // allowance belonging to it can be checked.
            out = Frame(stepTime + 20);
            EXPECT_EQ(out.power, c.pressureAndPower[k].second)
                << c.maximum << " pressure " << c.pressureAndPower[k].first;
        }
    }
}

TEST_P(AcceptanceSteam, InvertedPressureLimitsGiveNoPower)
{
    Begin("boilerminpressure=20000\nboilermaxpressure=12000\nboilerwatertosteamrate=60000\n");
    Cut(75);
    host->SetReverser(1);
    host->SetPower(5);
    // At 60000 steps a minute every millisecond raises the pressure by 1, so the 9000 ms from 1000
    // to 10000 add 9000. Steam use starts counting at the first frame here, 1100, and falls due
    // eight times, from 2100 to 9100, at 32 each.
    for (int32_t time = 1100; time <= 10000; time += 100)
        EXPECT_EQ(Frame(time).power, 0) << time;
    EXPECT_EQ(Panel(11), 12000 + 9000 - 8 * 32) << "raised through both limits, less the steam used";
}

TEST_P(AcceptanceSteam, ReverserRequestMovesWithCutoffDirection)
{
    struct Step {
        int cutoffChange;
        int32_t reverser, shown; // effective reverser and its panel element
    };
    // The changes add up to cut-offs of -16, 16, 0, -16, 0 and 16. The driver stays at -1
    // throughout, so the steps at 16 show forwards winning over his reverse, and those at 0 show
    // neutral winning. The panel element shows reverse as 2.
    const Step steps[] = {{-16, -1, 2}, {32, 1, 1}, {-16, 0, 0}, {-16, -1, 2}, {16, 0, 0}, {16, 1, 1}};
    Begin("effectivervrindex=18\n");
    host->SetReverser(-1);
    host->SetPower(5);
    int32_t time = 1000;
    for (const Step &step : steps) {
        Cut(step.cutoffChange);
        HandleCommand out = Frame(time += 20);
        EXPECT_EQ(out.reverser, step.reverser) << "cut-off " << Panel(10);
        EXPECT_EQ(Panel(18), step.shown) << "cut-off " << Panel(10);
    }
}

/* --- automatic cut-off ---------------------------------------------- */

TEST_P(AcceptanceSteam, AutomaticCutoffFollowsDriversDirectionAndSpeed)
{
    struct Case {
        const char *config;
        bool automatic;
        int startCutoff;
        int driverReverser;
        float speed;
        int32_t cutoff1, power1; // first frame
        int32_t cutoff2, power2; // the frame after
    };
    // In the first frame an ineffective or opposite cut-off goes to the limit of the driver's
    // direction, the power is worked out from there, and only then is the cut-off moved to the
    // best value. At speed 50 from 0 it goes to 75, allows 2 and ends at 55, so the next frame
    // allows 5. At speed 100 the best is 5, but the cut-off stops at 16, the first effective
    // value: 11 away, 5 - 11/8, so 3. Fractions are dropped: 54.5 becomes 54.
    const Case cases[] = {
        {"", true, 0, 1, 0.0f, 75, 5, 75, 5},
        {"", true, 0, 0, 0.0f, 0, 0, 0, 0},       // driver's neutral: nothing set
        {"", true, 0, -1, 0.0f, -55, 5, -55, 5},
        {"", true, -30, 1, 0.0f, 75, 5, 75, 5},
        {"", true, 15, 1, 0.0f, 75, 5, 75, 5},
        {"", true, 16, 1, 0.0f, 16, 0, 16, 0},    // already effective forwards
        {"", true, 16, -1, 0.0f, -55, 5, -55, 5},
        {"", true, -15, -1, 0.0f, -55, 5, -55, 5},
        {"", true, -16, -1, 0.0f, -16, 0, -16, 0},
        {"", true, 20, 1, 10.0f, 20, 0, 20, 0},   // slow: the cut-off is left alone
        {"", true, 0, 1, 50.0f, 55, 2, 55, 5},    // allowance from 75, then set to 55
        {"", true, 0, 1, 50.5f, 54, 2, 54, 4},
        {"", true, 0, 1, 100.0f, 16, 0, 16, 3},   // best 5: no nearer than 16
        {"", true, 0, -1, -50.0f, -35, 2, -35, 5},
        {"", true, 0, -1, -50.5f, -34, 2, -34, 4},
        {"", true, 0, -1, -100.0f, -16, 0, -16, 1},
        {"", true, 75, 1, -50.0f, 75, 5, 75, 5},  // rolling back: counts as slow
        {"", true, -55, -1, 50.0f, -35, 2, -35, 5},
        {"", false, 75, 1, 50.0f, 75, 2, 75, 2},
        {"cutoffdeviation=0\n", true, 0, 1, 50.0f, 75, 0, 75, 0},
        {"cutoffratio=2147483647\n", true, 0, 1, 50.0f, 16, 0, 16, 0},
        {"cutoffratio=2147483647\n", true, 0, -1, 50.0f, -16, 0, -16, 0},
    };
    for (const Case &c : cases) {
        Begin(c.config);
        Cut(c.startCutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(5);
        if (c.automatic)
            host->KeyDown(kAutomaticKey);
        HandleCommand out = Frame(1020, c.speed, 0.0);
        EXPECT_EQ(Panel(10), c.cutoff1) << c.config << c.startCutoff << " at " << c.speed;
        EXPECT_EQ(out.power, c.power1) << c.config << c.startCutoff << " at " << c.speed;
        // The expected values need the speed of the first frame to be still in force: cut-off 55
        // earns 5 notches at speed 50 but only 2 at standstill.
        out = Frame(1040);
        EXPECT_EQ(Panel(10), c.cutoff2) << c.config << c.startCutoff << " at " << c.speed;
        EXPECT_EQ(out.power, c.power2) << c.config << c.startCutoff << " at " << c.speed;
    }
}

TEST_P(AcceptanceSteam, AutomaticKeyTogglesAutomaticCutoff)
{
    Begin("");
    host->SetReverser(1);
    host->KeyDown(kAutomaticKey);
    Frame(1020);
    EXPECT_EQ(Panel(10), 75);
    host->KeyDown(kAutomaticKey); // off again
    // Brings the cut-off back to 0 by hand. If automatic mode were still on, the next frame would
    // put it at 75 again because the driver is set forwards.
    Cut(-75);
    Frame(1040);
    EXPECT_EQ(Panel(10), 0);
}

/* --- steam raising and safety valves -------------------------------- */

TEST_P(AcceptanceSteam, WaterGaugeIsFirstWrittenByARaisingStep)
{
    struct Step {
        int32_t time, pressure, water;
    };
    // The default rate gives one step every 40 ms, and each step turns 1 water into 1 pressure.
    // The pressure gauge is written from the first frame on, while the water gauge still reads 0
    // although the boiler holds 16000.
    const Step steps[] = {
        {1000, 20000, 0}, // the water gauge is first written by a raising step
        {1039, 20000, 0},
        {1040, 20001, 15999},
        {1079, 20001, 15999},
        {1080, 20002, 15998},
    };
    Start(kSteam);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(11), step.pressure) << step.time;
        EXPECT_EQ(Panel(12), step.water) << step.time;
    }
}

TEST_P(AcceptanceSteam, RaisingIntervalComesFromRatePerMinute)
{
    struct Case {
        int32_t rate, time, pressure;
    };
    // The interval is 60000 divided by the rate, in whole milliseconds: 1500 gives 40 ms and two
    // steps in 80 ms, 7000 gives 8 ms and ten steps. When the interval is zero or negative the
    // steps of a frame stop at a hundred, so even 1 ms raises the pressure by 100.
    const Case cases[] = {
        {1500, 1080, 20002},
        {7000, 1080, 20010}, // 60000 / 7000 = 8 ms
        {60001, 1001, 20100}, // interval 0: a hundred steps every frame
        {-5, 1001, 20100},
    };
    for (const Case &c : cases) {
        Start(std::string(kSteam) + "boilerwatertosteamrate=" + std::to_string(c.rate) + "\n");
        Frame(1000);
        Frame(c.time);
        EXPECT_EQ(Panel(11), c.pressure) << "rate " << c.rate;
    }
}

TEST_P(AcceptanceSteam, SafetyValvesBlowOffAboveLimitUntilBelowWorkingPressure)
{
    struct Step {
        int32_t time, pressure;
    };
    // With one raising step per millisecond the time after 1000 is also the number of steps. While
    // the valves blow, every step loses 3 on balance: 20051 at 1051 becomes 20015 at 1063 and
    // 20000 at 1068. The two different limits keep the valves from opening and closing at every
    // step.
    const Step steps[] = {
        {1050, 20050}, // at the blow-off pressure: closed
        {1051, 20051}, // above it: blowing off from the next step
        {1052, 20048},
        {1053, 20045},
        {1063, 20015},
        {1068, 20000}, // at the working pressure: still blowing off
        {1069, 19997}, // below it: closed
        {1070, 19998},
        {1071, 19999},
    };
    Start(std::string(kSteam) + "boilerwatertosteamrate=60000\nboilerblowoffpressure=20050\n");
    Frame(1000);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(11), step.pressure) << step.time;
    }
    // Raising went on in all 71 steps, also while blowing off: the valves take pressure but no
    // water.
    EXPECT_EQ(Panel(12), 16000 - 71);
}

TEST_P(AcceptanceSteam, DryBoilerSpendsDueStepsWithoutEffect)
{
    // The boiler starts with only 2 water. By 1120 three steps are due, but the third finds no
    // water, so the pressure stops at 20002.
    Start(std::string(kSteam) +
          "boilermaxwaterlevel=2\ninjectorrate=4\nfuelcapacity=1000\nfuelstartamount=1000\n");
    Frame(1000);
    host->KeyDown(kInjectorKey);
    Frame(1120);
    EXPECT_EQ(Panel(11), 20002);
    EXPECT_EQ(Panel(12), 0);
    RunUntil(1980);
    EXPECT_EQ(Panel(11), 20002);
    Frame(2000); // injector: 4 water for 1 pressure
    EXPECT_EQ(Panel(11), 20001);
    // The steps due while the boiler was dry have been used up, the one at 2000 included, because
    // raising comes before the injector in a frame. The new water therefore waits for the regular
    // step at 2040.
    Frame(2020);
    EXPECT_EQ(Panel(11), 20001) << "no steps were saved up while dry";
    Frame(2040);
    EXPECT_EQ(Panel(11), 20002);
    EXPECT_EQ(Panel(12), 3);
}

/* --- injector -------------------------------------------------------- */

TEST_P(AcceptanceSteam, InjectorMovesWaterFromTankAtPressureCost)
{
    struct Step {
        int32_t time, pressure, water, tank;
    };
    // An injector step takes 100 from the tank and costs a quarter of that in pressure: at 2040
    // raising gives 20026 and the injector leaves 20001. The level is tested only before a step,
    // so the water may end above 16000, as with 16073. Then the step waits: 49 raising steps bring
    // 16049 down to 16000 by 5039, and the next one makes room at 5040.
    const Step steps[] = {
        {2039, 20025, 15975, 1000},
        {2040, 20001, 15974, 900}, // the water gauge was written before the injector step
        {2080, 20002, 16073, 900},
        {3040, 20026, 16049, 900}, // the boiler is above its level: no step
        {5039, 20075, 16000, 900},
        {5040, 20051, 15999, 800}, // below it again: the step due since 3040
        {5041, 20051, 15999, 800},
    };
    Start(std::string(kSteam) + "fuelcapacity=1000\nfuelstartamount=1000\nfuelindicator=14\n");
    Frame(1000);
    // Sets the clock to 1040 for the key press below, so the first injector step falls at 2040.
    // The lamp is read with no frame in between, because the key itself writes it.
    Frame(1040);
    EXPECT_EQ(Panel(13), 0);
    host->KeyDown(kInjectorKey);
    EXPECT_EQ(Panel(13), 1);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(11), step.pressure) << step.time;
        EXPECT_EQ(Panel(12), step.water) << step.time;
        EXPECT_EQ(Panel(14), step.tank) << step.time;
    }
    host->KeyDown(kInjectorKey);
    EXPECT_EQ(Panel(13), 0);
}

TEST_P(AcceptanceSteam, InjectorKeyWorksInEveryTractionModel)
{
    // The line appended last decides the traction model, since kSteam already contains traction=1.
    for (const char *traction : {"traction=0\n", "traction=2\n", "traction=1\n"}) {
        Start(std::string(kSteam) + traction);
        Frame(1000);
        host->KeyDown(kInjectorKey);
        EXPECT_EQ(Panel(13), 1) << traction;
        host->KeyDown(kInjectorKey);
        EXPECT_EQ(Panel(13), 0) << traction;
    }
}

TEST_P(AcceptanceSteam, AutomaticInjectorSwitchesAtEighthAndQuarterOfLevel)
{
    struct Case {
        int32_t rate;
        int32_t lampAfter; // the frame after the first injector step
    };
    // With level 80 the injector switches on below 10 and off above 20. One raising step follows
    // the injector step, so rate 22 leaves 21 and the lamp goes out, while rate 21 leaves exactly
    // 20 and it stays on.
    const Case cases[] = {{100, 0}, {22, 0}, {21, 1}};
    for (const Case &c : cases) {
        Start(std::string(kSteam) + "boilerwatertosteamrate=6000\nboilermaxwaterlevel=80\n"
                                    "fuelcapacity=1000\nfuelstartamount=1000\ninjectorrate=" +
              std::to_string(c.rate) + "\n");
        Frame(1000);
        host->KeyDown(kAutomaticKey);
        RunUntil(1700, 10);
        EXPECT_EQ(Panel(12), 10);
        EXPECT_EQ(Panel(13), 0) << "not below an eighth yet";
        // The 71st step, at one every 10 ms, leaves 9 water, the first value below an eighth. The
        // injector's 1000 ms count from here, which makes its step due at 2710.
        Frame(1710);
        EXPECT_EQ(Panel(13), 1);
        RunUntil(2700, 10);
        EXPECT_EQ(Panel(12), 0);
        Frame(2709);
        EXPECT_EQ(Panel(12), 0) << "the injector waits 1000 ms from switching on";
        // The lamp is still on in the frame of the injector step, whatever the rate: switching is
        // decided before the water is added, so the new level counts from the next frame.
        Frame(2710);
        EXPECT_EQ(Panel(13), 1);
        Frame(2720);
        EXPECT_EQ(Panel(12), c.rate - 1);
        EXPECT_EQ(Panel(13), c.lampAfter) << "rate " << c.rate;
    }
}

/* --- steam use ------------------------------------------------------- */

TEST_P(AcceptanceSteam, SteamUseScalesWithRegulatorCutoffAndSpeed)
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
    // The use is regulatorpressureuse times the driver's share of the notches, the size of the
    // cut-off over that of cutoffmax, and 1 + speed/25, rounded down: at speed 12.5 that is 32 *
    // 1.5 = 48. With cutoffmax=0 there is nothing to divide by and the cut-off has no influence:
    // 32 * 3 = 96 at speed 50. A negative setting raises the pressure.
    const Case cases[] = {
        {"", 5, 5, -55, -1, 0.0f, 23},  // 32 * 55 / 75 = 23.5
        {"", 5, 5, 75, 1, 12.5f, 48},
        {"", 5, 5, 75, 1, 10.0f, 44},   // 1.4 * 32 = 44.8
        {"regulatorpressureuse=30\n", 3, 1, 75, 1, 0.0f, 10},
        {"cutoffmax=0\ncutoffineffective=0\n", 5, 5, -5, -1, 50.0f, 96},
        {"cutoffmax=-75\ncutoffmin=-75\n", 5, 5, -75, -1, 0.0f, 32},
        {"", 0, 0, 75, 1, 0.0f, 0},
        {"regulatorpressureuse=2147483647\n", 5, 5, 75, 1, 0.0f, 2147483647},
        {"regulatorpressureuse=-100\n", 5, 5, 75, 1, 0.0f, -100},
    };
    for (const Case &c : cases) {
        Begin(std::string("boilerwatertosteamrate=0\n") + c.config, c.notches);
        Cut(c.cutoff);
        host->SetReverser(c.driverReverser);
        host->SetPower(c.driverPower);
        // Starts the steam-use timer, so nothing is used up to 2019, 999 ms later, and the first
        // use falls at 2020.
        Frame(1020, c.speed, 0.0);
        EXPECT_EQ(Panel(11), 20000);
        Frame(2019);
        EXPECT_EQ(Panel(11), 20000);
        int64_t expected = 20000;
        for (int32_t time : {2020, 3020}) {
            expected -= c.use;
            // Mirrors the lower end of the pressure, which the largest setting reaches at its
            // first use. There is no matching upper limit, because the negative setting is
            // expected to go on to 20200.
            if (expected < 0)
                expected = 0;
            Frame(time);
            EXPECT_EQ(Panel(11), expected) << c.config << "notch " << c.driverPower << "/" << c.notches
                                           << " cut-off " << c.cutoff << " at " << c.speed;
        }
    }
}

TEST_P(AcceptanceSteam, BoilerTimersRestartFromInitialisationTime)
{
    Start(std::string(kSteam) + "boilerwatertosteamrate=0\n");
    Frame(1000);
    Frame(5000);
    // Moves the steam-use timer to 5000, the time of the last frame, so that one use of 32 falls
    // exactly at 6000.
    host->Initialize(2);
    Cut(75); // the key timer restarted at 5000 as well
    host->SetReverser(1);
    host->SetPower(5);
    Frame(6000);
    EXPECT_EQ(Panel(10), 75);
    EXPECT_EQ(Panel(11), 19968) << "steam use due 1000 ms after the initialisation";

    Start(kSteam);
    Frame(1000);
    Frame(5000);
    Cut(30); // undone by the initialisation
    // Restores the pressure raised by the frame at 5000 and the cut-off as well as the timer. The
    // next raising step is due 40 ms later, so 5039 must still show 20000.
    host->Initialize(2);
    Frame(5039);
    EXPECT_EQ(Panel(11), 20000);
    EXPECT_EQ(Panel(10), 0);
    Frame(5040);
    EXPECT_EQ(Panel(11), 20001);
}

TEST_P(AcceptanceSteam, SteamUseSeesThisFramesAutomaticCutoff)
{
    Start(std::string(kSteam) + "boilerwatertosteamrate=0\n");
    Frame(1000);
    // Makes the first steam use fall at 2000, the same frame in which automatic mode first sets
    // the cut-off. The use is 32 * 55/75 * 3 = 70; the cut-off of 75 from earlier in that frame
    // would have used 96.
    host->Initialize(2); // the steam-use timer now runs from 1000
    host->SetReverser(1);
    host->SetPower(5);
    host->KeyDown(kAutomaticKey);
    Frame(2000, 50.0f, 0.0);
    EXPECT_EQ(Panel(10), 55);
    EXPECT_EQ(Panel(11), 20000 - 70) << "used with the cut-off set to 55 in this frame";
}

TEST_P(AcceptanceSteam, InjectorWaitsForPressure)
{
    Begin("regulatorpressureuse=2147483647\nfuelcapacity=1000\nfuelstartamount=1000\n"
          "fuelindicator=14\n");
    Cut(75);
    host->SetReverser(1);
    host->SetPower(5);
    Frame(1020); // steam use from here on: every second empties the boiler
    // The injector timer starts at the time of the last frame, so this one sets it to 1025. Its
    // step is then due at 2025, just after the steam use at 2020 has emptied the boiler.
    Frame(1025);
    host->KeyDown(kInjectorKey);
    Frame(2000);
    Frame(2020);
    EXPECT_EQ(Panel(11), 0);
    EXPECT_EQ(Panel(14), 1000);
    Frame(2030); // injector step due, no pressure
    EXPECT_EQ(Panel(14), 1000);
    // The overdue injector step is kept until there is any pressure at all, and 1 is enough. Its
    // cost of 25 then takes the pressure to 0, not below.
    Frame(2040); // one raising step: pressure 1
    EXPECT_EQ(Panel(14), 900);
    EXPECT_EQ(Panel(11), 0);
}

TEST_P(AcceptanceSteam, InjectorTimerRestartsAtEveryToggle)
{
    struct Step {
        int32_t time;
        bool toggle; // after the frame
        int32_t tank;
    };
    // Switched on at 1040, the injector would act at 2040. The second switching on at 1800 starts
    // the 1000 ms afresh, so the tank stays full at 2040 and 2799 and loses its first 100 at 2800.
    const Step steps[] = {
        {1040, true, 1000}, {1500, true, 1000}, {1800, true, 1000}, // on, off, on again
        {2040, false, 1000}, {2799, false, 1000}, {2800, false, 900},
    };
    Start(std::string(kSteam) + "fuelcapacity=1000\nfuelstartamount=1000\nfuelindicator=14\n");
    Frame(1000);
    for (const Step &step : steps) {
        Frame(step.time);
        EXPECT_EQ(Panel(14), step.tank) << step.time;
        if (step.toggle)
            host->KeyDown(kInjectorKey);
    }
}

/* New host arrays get the private contents; only what a frame writes
 * shows its current value at once. */
TEST_P(AcceptanceSteam, CutoffAndPressureAreWrittenEveryFrame)
{
    Begin("");
    Cut(75);
    host->SetReverser(1);
    host->SetPower(5);
    host->KeyDown(kInjectorKey);
    Frame(1040);
    EXPECT_EQ(Panel(12), 15999);
    EXPECT_EQ(Panel(13), 1);
    // The replaced arrays make stale values visible: a panel element reads 0 from here on until
    // something writes it again.
    host->NewArrays(7, 7);
    // Chosen between the raising steps at 1040 and 1080, so a frame without one is tested.
    Frame(1060); // no raising step in this frame
    EXPECT_EQ(Panel(10), 75);
    EXPECT_EQ(Panel(11), 20001);
    EXPECT_EQ(Panel(12), 0) << "the water gauge follows raising steps only";
    EXPECT_EQ(Panel(13), 0) << "the lamp is written when the injector switches";
    Frame(1080);
    EXPECT_EQ(Panel(12), 15998);
}

/* --- frame and key orders ------------------------------------ */

TEST_P(AcceptanceSteam, AmmeterShowsThisFramesSteamRequest)
{
    // ammetervalues lists one reading per notch from 0 upwards, so the gauge tells which notch the
    // frame used: 20 stands for notch 2 and 50 for notch 5.
    Begin("ammeter=16\nammetervalues=0,10,20,30,40,50\n");
    Cut(75);
    host->SetReverser(1);
    host->SetPower(5);
    HandleCommand out = Frame(1020, 50.0f, 0.0);
    EXPECT_EQ(out.power, 2);
    EXPECT_EQ(Panel(16), 20);
    Cut(-20);
    out = Frame(1040);
    EXPECT_EQ(out.power, 5);
    EXPECT_EQ(Panel(16), 50);
    // Leaves the cut-off at 10, inside the band that gives no direction. The ammeter must drop to
    // 0 in this same frame.
    Cut(-45);
    out = Frame(1060);
    EXPECT_EQ(out.reverser, 0);
    EXPECT_EQ(Panel(16), 0);
}

TEST_P(AcceptanceSteam, KeyShownToSeveralTractionFunctionsPerformsEach)
{
    // Puts the injector on key 5, which also raises the cut-off, so a single press has to do both.
    Begin("injectortogglekey=5\ngearindicator=17\n");
    host->KeyDown(5);
    EXPECT_EQ(Panel(13), 1);
    host->KeyDown(3); // gear up, driver's power at 0
    EXPECT_EQ(Panel(17), 1);
    Frame(1020);
    EXPECT_EQ(Panel(10), 1);
    // The first press of key 5 already gave 1, so 74 more reach 75. Each of them also toggles the
    // injector.
    Cut(74);
    host->SetReverser(1);
    host->SetPower(5);
    host->KeyDown(3); // top gear, power taken: ignored
    EXPECT_EQ(Panel(17), 1);
    HandleCommand out = Frame(1040);
    EXPECT_EQ(Panel(10), 75);
    EXPECT_EQ(out.power, 5) << "the gearbox limits nothing in the steam model";
}

/* --- settings at their limits ---------------------------------------- */

TEST_P(AcceptanceSteam, IndicesOutsidePanelWriteNothing)
{
    // None of these indices fits the panel. Reduced modulo 256 they would become 44, 254, 254 and
    // 232, which is why those elements are read below, together with 0.
    Begin("cutoffindicator=300\nboilerpressureindicator=510\nboilerwaterlevelindicator=-2\n"
          "injectorindicator=1000\n");
    Cut(5);
    host->KeyDown(kInjectorKey);
    // Runs long enough for raising steps and an injector step, so that each of the four outputs
    // has had a reason to be written.
    RunUntil(3000);
    for (int index : {44, 254, 232, 0})
        EXPECT_EQ(Panel(index), 0) << index;
}

TEST_P(AcceptanceSteam, BoilerQuantitiesSaturateAtTopOfRange)
{
    // Pressure and water start at their maximum, the largest 32-bit value. The first raising step
    // must therefore leave the pressure where it is while the water drops by 1.
    Start(std::string(kSteam) +
          "boilermaxpressure=2147483647\nboilerblowoffpressure=2147483647\n"
          "boilermaxwaterlevel=2147483647\nfuelcapacity=1000\nfuelstartamount=1000\n");
    Frame(1000);
    Frame(1040);
    EXPECT_EQ(Panel(11), 2147483647);
    EXPECT_EQ(Panel(12), 2147483646);
    host->KeyDown(kInjectorKey);
    // In this frame 25 raising steps take 25 water, and the injector then adds 100, more than the
    // room left, so the water stops at the top. The pressure pays the usual 25. The frame at 2080
    // takes 1 water and gives 1 pressure back.
    Frame(2040);
    Frame(2080);
    EXPECT_EQ(Panel(12), 2147483646) << "the injector filled up to the top, not past it";
    EXPECT_EQ(Panel(11), 2147483647 - 25 + 1);
}

TEST_P(AcceptanceSteam, NoPowerNotchesRequestNoPower)
{
    for (int driverPower : {0, 3}) { // 3: a notch the arbitration refuses
        Begin("", 0);
        Cut(75);
        host->SetReverser(1);
        host->SetPower(driverPower);
        // The frames are 1000 ms apart so that steam use falls due as well. With no notches the
        // driver's share of them cannot be worked out by division, and the frame must still return
        // power 0 and keep the direction.
        for (int32_t time = 1020; time <= 3020; time += 1000) {
            HandleCommand out = Frame(time);
            EXPECT_EQ(out.power, 0) << driverPower;
            EXPECT_EQ(out.reverser, 1) << driverPower;
        }
    }
}
