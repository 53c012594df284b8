/* Engine temperature as the host sees it: steps by notch and by load, the
 * warning lamp and alarm, the overheat cut. */
#include <string>

#include "host_fixture.h"

// The configuration strings of the last two tests spell these numbers out as digits, so a change
// here has to be made there too. The first two are read through Panel, the third through Sound.
const int THERMO = 30, HOT_LAMP = 31, HOT_ALARM = 32;
// Same key as the literal 3 in the earlier load tests.
const int UP = 3;

class EngineTemperature : public HostTest {};
HOST_TEST_SUITE(EngineTemperature);

// The rate list is indexed by notch, and entry 0 also serves for braking and neutral. The first
// frame at 1000 only starts the clock, so the first step falls at 2000 and adds the entry for
// notch 2, which is 4.
TEST_P(EngineTemperature, StepsByTheEffectiveNotchWithAFloorOfZero)
{
    Start("heatingpart=1\nheatingrate=-5,2,4,6\nthermometer=50\n");
    Frame(1000);
    Drive(1, 2, 0);
    Frame(1999);
    EXPECT_EQ(Panel(50), 0);
    Frame(2000);
    EXPECT_EQ(Panel(50), 4);
    struct Row {
        int32_t reverser, power, brake, steps, temperature;
    } rows[] = {
        {1, 2, 0, 1, 8},
        {1, 5, 0, 1, 14}, /* beyond the list: last value */
        {1, 5, 1, 1, 9},  /* braking: first value */
        {0, 5, 0, 3, 0},  /* neutral: cooling, never below 0 */
        {-1, 1, 0, 1, 2},
    };
    // Temperature carries over from row to row, so the order matters: 4+4=8, 8+6=14, 14-5=9, then
    // 9 falls to 4 and stops at 0 for the remaining steps, and 0+2=2.
    for (const Row &row : rows) {
        Drive(row.reverser, row.power, row.brake);
        RunUntil(now_ + row.steps * 1000, 1000);
        EXPECT_EQ(Panel(50), row.temperature)
            << row.reverser << " " << row.power << " " << row.brake;
    }
}

// The threshold is inclusive in both directions: the outputs come on at exactly 50 while heating,
// are still on at 50 while cooling, and go off at 40.
TEST_P(EngineTemperature, WarningLampAndAlarmFromTheWarningThreshold)
{
    Start("heatingpart=1\nheatingrate=-10,10\noverheatwarn=50\nthermometer=50\n"
          "overheatindicator=51\noverheatalarm=12\n");
    Frame(1000);
    Drive(1, 1, 0);
    struct Row {
        int32_t power, temperature, lamp, alarm;
    } rows[] = {
        {1, 10, 0, SoundStop}, {1, 40, 0, SoundStop}, {1, 50, 1, SoundPlayLooping},
        {1, 60, 1, SoundPlayLooping}, {0, 50, 1, SoundPlayLooping}, {0, 40, 0, SoundStop},
    };
    for (const Row &row : rows) {
        host->SetPower(row.power);
        // The time bound ends the loop if the temperature is never reached, so a failure shows up
        // in the expectation below instead of hanging.
        while (Panel(50) != row.temperature && now_ < 20000)
            Frame(now_ + 1000);
        EXPECT_EQ(Panel(50), row.temperature);
        EXPECT_EQ(Panel(51), row.lamp) << row.temperature;
        EXPECT_EQ(Sound(12), row.alarm) << row.temperature;
    }
}

// With 40 per step the limit of 80 is reached at 3000, and the power is cut in that same frame.
// With result 2 the same heating leaves the power alone.
TEST_P(EngineTemperature, OverheatCutsPowerUntilTheNextInitialisation)
{
    struct Row {
        int32_t result;
        bool cuts;
    } rows[] = {{1, true}, {2, false}};
    for (const Row &row : rows) {
        Start("heatingpart=1\nheatingrate=-40,40\noverheat=80\nthermometer=50\noverheatresult=" +
              std::to_string(row.result) + "\n");
        Frame(1000);
        Drive(1, 5, 0);
        EXPECT_EQ(Frame(2000).power, 5);
        EXPECT_EQ(Panel(50), 40);
        EXPECT_EQ(Frame(2999).power, 5);
        EXPECT_EQ(Frame(3000).power, row.cuts ? 0 : 5) << "overheatresult=" << row.result;
        host->SetPower(0);
        // Two steps bring 80 down to 0 and the third stays there, which shows that cooling alone
        // does not lift the cut.
        RunUntil(6000, 1000);
        EXPECT_EQ(Panel(50), 0);
        host->SetPower(5);
        EXPECT_EQ(Frame(6020).power, row.cuts ? 0 : 5) << "cooled down, overheatresult=" << row.result;
        host->Initialize(2);
        Drive(1, 5, 0);
        EXPECT_EQ(Frame(6040).power, 5);
        EXPECT_EQ(Panel(50), 0);
    }
}

static const char LOAD_CONFIG[] =
    "traction=2\n"
    "gearratios=40\n"
    "heatingpart=2\n"
    "thermometer=50\n";

// Each rate is 100 plus its index, so the amount added reveals which load step was used. Speed 20
// times ratio 40 gives 800, three quarters of that is 600, and each full hundred is one step: 6.
TEST_P(EngineTemperature, LoadStepFromEngineSpeedAndTheDriversNotch)
{
    /* Engine speed 800, driver's notch 3 of 4: load step 6. */
    Start(std::string(LOAD_CONFIG) + "heatingrate=100,101,102,103,104,105,106,107,108,109,110\n", 8, 4);
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(3);
    struct Row {
        int32_t reverser, brake, amount;
    } rows[] = {
        {1, 0, 106},
        {1, 1, 106}, /* a brake does not unload the engine while power is taken */
        {0, 0, 100}, /* neutral: idle */
        {-1, 0, 106},
    };
    int32_t temperature = 0;
    for (const Row &row : rows) {
        Drive(row.reverser, 3, row.brake);
        int32_t step = now_ + 1000;
        // One millisecond before the step the new handle positions must not have changed the
        // temperature yet.
        Frame(step - 1);
        EXPECT_EQ(Panel(50), temperature);
        Frame(step);
        temperature += row.amount;
        EXPECT_EQ(Panel(50), temperature) << row.reverser << " " << row.brake;
    }
}

// The first row has load step 6 but only three rates, so the last one applies. In the third row 20
// times 20 is 400, and three quarters of it is 300, hence step 3.
TEST_P(EngineTemperature, LoadStepUsesTheLastRateAndIdlesWithoutFuel)
{
    struct Row {
        const char *extra;
        int32_t amount;
    } rows[] = {
        {"heatingrate=100,101,102\n", 102},
        {"heatingrate=100,101,102,103,104,105,106,107\nfuelstartamount=0\n", 100},
        {"heatingrate=100,101,102,103,104,105,106,107\ngearratios=20\n", 103}, /* 400: step 3 */
    };
    for (const Row &row : rows) {
        Start(std::string(LOAD_CONFIG) + row.extra, 8, 4);
        Frame(1000, 20.0f, 0.0);
        host->KeyDown(3);
        Drive(1, 3, 0);
        Frame(1020); /* the gearbox lets the power through from here */
        Frame(2000);
        EXPECT_EQ(Panel(50), row.amount) << row.extra;
    }
}

// A single rate is both first and last entry, so the handles do not matter and a result of 0 means
// that no step ran at all.
TEST_P(EngineTemperature, WhereTheTemperatureRuns)
{
    struct Row {
        const char *config;
        int32_t temperature; /* after three steps */
    } rows[] = {
        {"traction=1\nheatingpart=1\n", 15},
        {"traction=0\nheatingpart=1\n", 15},
        {"traction=1\nheatingpart=2\n", 0},
        {"traction=2\nheatingpart=2\n", 0}, /* no gearbox */
        {"traction=2\nheatingpart=3\ngearratios=30\n", 0},
    };
    for (const Row &row : rows) {
        Start(std::string(row.config) + "heatingrate=5\nthermometer=50\n");
        Frame(1000);
        // Frames every 500 ms hit each step and the midpoint between steps; the midpoints must add
        // nothing, leaving 3 times 5.
        RunUntil(4000, 500);
        EXPECT_EQ(Panel(50), row.temperature) << row.config;
    }
}

/* Corners: the outputs between steps, the load step at its bounds. */
TEST_P(EngineTemperature, WarningOutputsAreWrittenOnlyAtSteps)
{
    // No handle is moved, so the first rate applies and one step reaches the threshold exactly.
    Start("heatingpart=1\nheatingrate=50,0\noverheatwarn=50\noverheatindicator=31\n"
          "overheatalarm=32\n");
    Frame(1000, 0.0f, 0.0);
    Frame(2000);
    EXPECT_EQ(Panel(HOT_LAMP), 1);
    EXPECT_EQ(Sound(HOT_ALARM), SoundPlayLooping);
    /* Fresh arrays hold the plug-in's own copies, which no step wrote. */
    FreshArrays(SoundStop);
    Frame(2999);
    EXPECT_EQ(Panel(HOT_LAMP), 0);
    EXPECT_EQ(Sound(HOT_ALARM), SoundStop);
    Frame(3000);
    EXPECT_EQ(Panel(HOT_LAMP), 1);
    EXPECT_EQ(Sound(HOT_ALARM), SoundPlayLooping);
}

TEST_P(EngineTemperature, LoadStepAtTheTopAndWhenThePowerIsCut)
{
    // Idle adds 11 and every other entry equals its own index, so idling cannot be confused with a
    // load step or with a clock that did not run.
    const std::string eleven = "heatingrate=11,1,2,3,4,5,6,7,8,9,10\n";
    struct Case {
        const char *name;
        std::string config;
        float speed;
        int reverser, driver;
        bool doorsOpen;
        int amount;
    };
    // Partial hundreds are dropped: 790 times 3/4 is 592.5, which gives step 5. With the doors
    // open, 800 at notch 3 would give 6, but the cut power makes the engine idle.
    const Case cases[] = {
        {"top speed, top notch", eleven, 100, 1, 4, false, 10},
        {"790 at 3 of 4", eleven, 79, 1, 3, false, 5},
        {"power cut by the doors", eleven + "doorpowerlock=1\n", 80, 1, 3, true, 11},
        {"driver off", eleven, 80, 1, 0, false, 11},
        {"no power notches", eleven, 80, 1, 3, false, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The notch count is chosen by the case's name, so renaming that row without changing this
        // string would silently run it with 4 notches.
        int powerNotches = std::string(c.name) == "no power notches" ? 0 : 4;
        Start("traction=2\ngearratios=10\nheatingpart=2\nthermometer=30\n" + c.config, 8,
              powerNotches);
        Frame(1000, c.speed, 0.0); /* the load step's clock starts here */
        host->KeyDown(UP);
        Drive(c.reverser, c.driver, 0);
        if (c.doorsOpen)
            host->DoorOpen();
        Frame(1999);
        EXPECT_EQ(Panel(THERMO), 0);
        Frame(2000);
        EXPECT_EQ(Panel(THERMO), c.amount);
        // A second step under unchanged conditions has to add the same amount again.
        Frame(3000);
        EXPECT_EQ(Panel(THERMO), 2 * c.amount);
    }
}
