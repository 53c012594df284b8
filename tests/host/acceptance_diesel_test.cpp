/* Diesel traction at its less travelled corners, seen from the host: even
 * shares of the gear allowance, the gear keys without a gearbox, automatic
 * gears on the effective handles and at their exact thresholds, the order in
 * which a frame's steps see the requests, the empty-tank cut over repeated
 * fills and initialisations, the fuel indicator without a capacity, filling
 * point beacons that do not count, the temperature outputs between steps and
 * the load step at its bounds. Every case counts frames on the host's clock
 * from a first frame at 1000 ms. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

// TACHO to HOT_ALARM are panel elements, apart from HOT_ALARM, which like UP_SOUND and DOWN_SOUND
// is a sound element; UP, DOWN and AUTO are key numbers. The two number ranges are separate, so
// AUTO and FUEL can both be 20. The configurations below repeat these numbers as literal text, so
// a change here must be made there too.
const int TACHO = 10, GEAR = 11, AUTO_LAMP = 12, AMMETER = 13;
const int FUEL = 20, FILL_LAMP = 21;
const int THERMO = 30, HOT_LAMP = 31, HOT_ALARM = 32;
const int UP_SOUND = 7, DOWN_SOUND = 8;
// Most configurations here leave gearupkey and geardownkey out, so 3 and 4 must be the keys the
// plug-in uses when nothing is set. AUTO works only where a configuration says automatic=20.
const int UP = 3, DOWN = 4, AUTO = 20;

class TractionCase : public HostTest {
protected:
    void Handles(int reverser, int power, int brake)
    {
        host->SetReverser(reverser);
        host->SetPower(power);
        host->SetBrake(brake);
    }
    void Keys(std::initializer_list<int> keys)
    {
        for (int key : keys)
            host->KeyDown(key);
    }
    /* The host hands over fresh arrays, which the next frame fills from the
     * plug-in's own; a sound seen afterwards was commanded after that frame. */
    void FreshArrays()
    {
        // Moves the clock on by 20 ms and keeps the last speed, so a test that counts exact
        // milliseconds must allow for it. Outputs written straight from a key press show up
        // without a further frame.
        host->NewArrays(0, SoundStop);
        Frame(now_ + 20);
    }
    void PassBeacon(int32_t type, int32_t optional)
    {
        // The plug-in judges a beacon by the speed of the latest frame, so the frame that sets the
        // wanted speed has to come before this call.
        host->SetBeaconData(Beacon(type, 0, optional));
    }
};

/* ---- gearbox ---------------------------------------------------------- */

class AcceptanceGearbox : public TractionCase {
protected:
    // The ammeter table makes notch n show n * 100, so the reading tells which power notch was in
    // force. The first frame at 1000 ms, at a stand, starts the clocks: one-second steps then fall
    // on 2000, 3000 and so on.
    void StartDiesel(const std::string &config, int32_t powerNotches = 5)
    {
        Start("traction=2\ntachometer=10\ngearindicator=11\nammeter=13\n"
              "ammetervalues=0,100,200,300,400,500\n" + config,
              8, powerNotches);
        Frame(1000, 0.0f, 0.0);
    }
};
HOST_TEST_SUITE(AcceptanceGearbox);

// With a ratio of 1 the speed is the engine speed, whose top is 1000. At 994 with a fade-out of
// 13, (1000 - 994) / 13 of 13 notches is exactly 6; at 180 with a fade-in of 300, 180 / 300 of 5
// is exactly 3. A floating-point product landing just below the whole number and then cut off
// would give one notch too few.
TEST_P(AcceptanceGearbox, AllowanceThatComesOutEvenIsNotRoundedDown)
{
    struct Case {
        int powerNotches;
        const char *fades;
        float speed;
        int power;
    };
    const Case cases[] = {
        {13, "gearfadeoutrange=13\n", 994, 6},  /* 13 * 6/13 */
        {13, "gearfadeoutrange=26\n", 988, 6},
        {22, "gearfadeinrange=22\n", 13, 13},   /* 13/22 of 22 */
        {22, "gearfadeinrange=44\n", 26, 13},
        {5, "gearfadeinrange=300\n", 180, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fades << "at " << c.speed << " of "
                                        << c.powerNotches);
        StartDiesel(std::string("gearratios=1\n") + c.fades, c.powerNotches);
        // Out of neutral first: there the power is cut whatever the fade ranges allow.
        host->KeyDown(UP);
        Handles(1, c.powerNotches, 0);
        EXPECT_EQ(Frame(1100, c.speed, 0.0).power, c.power);
    }
}

TEST_P(AcceptanceGearbox, GearKeysWorkWithoutTheGearbox)
{
    // The number of ratios sets the top gear, even when one is 0: 0,5,5 gives three gears. Without
    // any ratios a single gear remains. Presses beyond either end change nothing.
    struct Case {
        const char *config;
        std::vector<int> keys;
        std::vector<int> gears; /* after each key */
        bool driverPowerAlone;  /* no model that limits the power */
    };
    const Case cases[] = {
        {"traction=0\ngearratios=10,20\n", {UP, UP, UP, DOWN}, {1, 2, 2, 1}, true},
        {"traction=1\ngearratios=10,20\n", {UP, UP, DOWN, DOWN}, {1, 2, 1, 0}, false},
        {"traction=2\n", {UP, UP, DOWN, DOWN}, {1, 1, 0, 0}, true},
        {"traction=2\ngearratios=0,5,5\n", {UP, UP, UP, UP}, {1, 2, 3, 3}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        Start(std::string(c.config) + "gearindicator=11\ngearchangesound=7\n");
        Frame(1000, 0.0f, 0.0);
        int gear = 0;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            bool changes = c.gears[i] != gear;
            FreshArrays(); /* the indicator too shows the plug-in's own 0 now */
            host->KeyDown(c.keys[i]);
            EXPECT_EQ(Panel(GEAR), changes ? c.gears[i] : 0) << "key " << i;
            // Holds for DOWN as well: with a single value in gearchangesound, that sound serves
            // both directions.
            EXPECT_EQ(Sound(UP_SOUND), changes ? SoundPlayOnce : SoundStop) << "key " << i;
            gear = c.gears[i];
        }
        if (c.driverPowerAlone) {
            // The third case ends in gear 0 and still gets all 5 notches, so neutral cuts the
            // power only where there is a gearbox.
            Handles(1, 5, 0);
            EXPECT_EQ(Frame(now_ + 100).power, 5);
        }
    }
}

// From neutral the first press has nothing to shift down, so only the up sound plays and gear 1 is
// reached. The second goes 1, 0, 1 and plays both sounds. In the opposite order the first press
// would go up and straight back down, and the indicator would show 0.
TEST_P(AcceptanceGearbox, OneKeyForBothGearsShiftsDownThenUp)
{
    StartDiesel("gearratios=10,20\ngeardownkey=3\ngearupkey=3\ngearchangesound=7,8\n");
    FreshArrays();
    host->KeyDown(3);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Sound(UP_SOUND), SoundPlayOnce);
    EXPECT_EQ(Sound(DOWN_SOUND), SoundStop);
    FreshArrays();
    host->KeyDown(3);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Sound(DOWN_SOUND), SoundPlayOnce);
    EXPECT_EQ(Sound(UP_SOUND), SoundPlayOnce);
}

// The decision falls 2000 ms after the frame at 1100, hence gear 2 still at 3099 and the change at
// 3100. A brake or a neutral reverser sends the gearbox to neutral, whether the brake comes from
// the driver or the doors. A power lock does not count as neutral: only the low engine speed acts,
// taking gear 2 to 1.
TEST_P(AcceptanceGearbox, AutomaticDropsToNeutralOnTheEffectiveHandles)
{
    enum How { DriverBrake, DoorBrake, DriverNeutral, DoorPowerOnly };
    struct Case {
        const char *name;
        How how;
        int gearAfter;
    };
    const Case cases[] = {
        {"driver's brake", DriverBrake, 0},
        {"door brake", DoorBrake, 0},
        {"reverser to neutral", DriverNeutral, 0},
        {"power lock alone: only down one gear at rest", DoorPowerOnly, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartDiesel(std::string("gearratios=10,20\nautomatic=20\n") +
                    (c.how == DoorBrake ? "doorapplybrake=1\n" : "doorpowerlock=1\n"));
        // The gear keys still shift by hand in automatic mode, which brings the gearbox to gear 2
        // before the decision clock starts.
        Keys({AUTO, UP, UP});
        host->SetReverser(1);
        Frame(1100); /* starts the decision clock */
        switch (c.how) {
        case DriverBrake: host->SetBrake(2); break;
        case DoorBrake:
        case DoorPowerOnly: host->DoorOpen(); break;
        case DriverNeutral: host->SetReverser(0); break;
        }
        Frame(3099);
        EXPECT_EQ(Panel(GEAR), 2);
        Frame(3100);
        EXPECT_EQ(Panel(GEAR), c.gearAfter);
    }
}

// A key set to -1 is unassigned, and a host key of -1 must not be taken as equal to it. The
// reverser and power are then set so that automatic mode, had the key switched it on, would engage
// a gear and give itself away.
TEST_P(AcceptanceGearbox, UnassignedKeysNeverMatch)
{
    StartDiesel("gearratios=10,20\ngearupkey=-1\ngeardownkey=-1\nautomaticindicator=12\n"
                "gearchangesound=7\n");
    FreshArrays();
    host->KeyDown(-1);
    EXPECT_EQ(Sound(UP_SOUND), SoundStop);
    EXPECT_EQ(Panel(AUTO_LAMP), 0);
    host->SetReverser(1);
    host->SetPower(1);
    RunUntil(6000); /* automatic mode stayed off: no engagement */
    EXPECT_EQ(Sound(UP_SOUND), SoundStop);
    EXPECT_EQ(Panel(GEAR), 0);
}

TEST_P(AcceptanceGearbox, StepsOfAFrameSeeTheRequestsInTheirOrder)
{
    /* Temperature and fuel steps come before the gearbox moves its request,
     * the ammeter after it: in the engagement frame the first two still see
     * the power cut of neutral. */
    StartDiesel("gearratios=10\nautomatic=20\nheatingpart=1\nheatingrate=1,10\n"
                "thermometer=30\nfuelconsumption=1,10\nfuelcapacity=1000\n"
                "fuelstartamount=1000\nfuelindicator=20\n");
    // One millisecond short of the first step, so the key and handles arrive just before a frame
    // that both runs the steps and engages the gear.
    Frame(1999);
    host->KeyDown(AUTO);
    Handles(1, 3, 0);
    EXPECT_EQ(Frame(2000).power, 3);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Panel(AMMETER), 300);
    // The idle rates of 1 apply here, giving 1 degree and 1000 - 1 = 999. One second later the
    // gear is in and the second rates of 10 apply: 1 + 10 = 11 and 999 - 10 = 989.
    EXPECT_EQ(Panel(THERMO), 1);
    EXPECT_EQ(Panel(FUEL), 999);
    Frame(3000);
    EXPECT_EQ(Panel(THERMO), 11);
    EXPECT_EQ(Panel(FUEL), 989);
}

// The arrays have elements 0 to 255, so 256 is the first index outside. Each device is driven into
// action, and the whole of both arrays is then checked, so an index wrapped to 0 or clamped to 255
// would show. The second ammeter table reads 3 at notch 0 too, so its output would differ from an
// untouched 0.
TEST_P(AcceptanceGearbox, IndicesOutsideTheArraysWriteNothing)
{
    std::string config = "traction=2\ngearratios=10,20\nautomatic=20\nheatingpart=1\n"
                         "heatingrate=5\noverheatwarn=1\nfuelconsumption=1\n"
                         "fuelstartamount=100\nfuelcapacity=100\n";
    for (const char *key : {"tachometer", "gearindicator", "ammeter", "automaticindicator",
                            "thermometer", "overheatindicator", "fuelindicator",
                            "fuelfillindicator", "gearchangesound", "gearloopsound",
                            "overheatalarm"})
        config += std::string(key) + "=256,256\n";
    for (const char *indices : {"", "ammetervalues=3,3\n"}) {
        SCOPED_TRACE(indices);
        Start(config + indices);
        Frame(1000, 10.0f, 0.0);
        Keys({UP, AUTO, UP, DOWN});
        Handles(1, 2, 0);
        // Sent while the last frame's speed is still 10, since a filling point counts only when
        // passed in motion; the next frame stands, so that filling can start.
        PassBeacon(22, 1);
        Frame(1100, 0.0f, 0.0);
        RunUntil(5000, 100);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(Panel(i), 0) << "panel " << i;
            ASSERT_EQ(Sound(i), SoundStop) << "sound " << i;
        }
    }
}

// Leaving neutral needs no two-second wait: the gear is in at the next frame. That frame still
// works with an engine speed of 0, so the fade-in allows 0 of 5 notches. One frame later 50 * 10 =
// 500 is above the range of 300, and the full 5 notches return.
TEST_P(AcceptanceGearbox, EngagementFrameUsesTheEngineSpeedOfNeutral)
{
    StartDiesel("gearratios=10\ngearfadeinrange=300\nautomatic=20\n");
    Frame(1100, 50.0f, 0.0);
    host->KeyDown(AUTO);
    Handles(1, 5, 0);
    EXPECT_EQ(Frame(1120).power, 0);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Panel(TACHO), 0);
    EXPECT_EQ(Frame(1140).power, 5);
    EXPECT_EQ(Panel(TACHO), 500);
}

// The cases fit an upward shift above the lower of 800 and 1000 - fade-out / 2, and a downward
// shift below the higher of 200 and fade-in / 2. A fade-out of 600 gives 700, so 700 stays and 701
// shifts; a fade-in of 500 gives 250, so 250 stays and 249 shifts.
TEST_P(AcceptanceGearbox, AutomaticThresholds)
{
    struct Case {
        const char *config;
        int startGear;
        float speed; /* engine speed, ratio 1 */
        int gearAfter;
    };
    const Case cases[] = {
        {"gearfadeoutrange=0\n", 1, 800, 1},   {"gearfadeoutrange=0\n", 1, 801, 2},
        {"gearfadeoutrange=200\n", 1, 800, 1}, {"gearfadeoutrange=200\n", 1, 801, 2},
        {"gearfadeoutrange=600\n", 1, 700, 1}, {"gearfadeoutrange=600\n", 1, 701, 2},
        {"gearfadeinrange=0\n", 2, 200, 2},    {"gearfadeinrange=0\n", 2, 199, 1},
        {"gearfadeinrange=300\n", 2, 200, 2},  {"gearfadeinrange=300\n", 2, 199, 1},
        {"gearfadeinrange=500\n", 2, 250, 2},  {"gearfadeinrange=500\n", 2, 249, 1},
        {"", 1, 0, 1}, /* down never reaches neutral */
        {"", 2, 900, 2}, /* top gear */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.config << "gear " << c.startGear << " at "
                                        << c.speed);
        StartDiesel(std::string("gearratios=1,1\nautomatic=20\n") + c.config);
        host->KeyDown(AUTO);
        for (int i = 0; i < c.startGear; ++i)
            host->KeyDown(UP);
        host->SetReverser(1);
        Frame(1100, c.speed, 0.0); /* decision clock from here */
        Frame(3099);
        EXPECT_EQ(Panel(GEAR), c.startGear);
        Frame(3100);
        EXPECT_EQ(Panel(GEAR), c.gearAfter);
    }
}

/* ---- fuel tank ---------------------------------------------------------- */

class AcceptanceFuel : public TractionCase {};
HOST_TEST_SUITE(AcceptanceFuel);

// The idle rate, the first value, decides for the whole list: with -3 in front, the positive rates
// for power burn nothing either. Five seconds under power leave the gauge at its starting 100.
TEST_P(AcceptanceFuel, NoConsumptionWithoutAPositiveIdleRateNorOutsideTheDiesel)
{
    const char *configs[] = {
        "traction=2\nfuelconsumption=-3,5,10\n",
        "traction=1\nfuelconsumption=5\n",
        "traction=0\nfuelconsumption=5\n",
    };
    for (const char *config : configs) {
        SCOPED_TRACE(config);
        Start(std::string(config) + "fuelcapacity=1000\nfuelstartamount=100\nfuelindicator=20\n");
        Frame(1000, 30.0f, 0.0);
        Handles(1, 2, 0);
        RunUntil(6000, 100);
        EXPECT_EQ(Panel(FUEL), 100);
    }
}

// The tank holds exactly one second's consumption, so each step under way empties it and each
// filling step fills it. The cut has to be placed anew at every emptying and withdrawn once at
// each fill or initialisation.
TEST_P(AcceptanceFuel, EveryEmptyingCutsAgainAfterFillsAndInitialisations)
{
    Start("traction=2\nfuelconsumption=5\nfuelstartamount=5\nfuelcapacity=5\n"
          "fuelfillspeed=5\n");
    Frame(1000, 10.0f, 0.0);
    Handles(1, 3, 0);
    struct Case {
        int32_t time;
        float speed;
        int power;
    };
    /* Empty at 2000; a fill at 3000 (after the empty tank burnt nothing);
     * moving off, empty again at 4000; reinitialised full, empty at 6000. */
    const Case cases[] = {
        {1999, 10, 3}, {2000, 10, 0}, {2500, 0, 0}, {3000, 0, 3},
        {3500, 10, 3}, {4000, 10, 0}, {4999, 10, 0},
    };
    for (const Case &c : cases) {
        // The beacon goes out before its frame and so meets the speed of the frame before, here 10
        // from the one at 2000.
        if (c.time == 2500)
            PassBeacon(22, 1);
        if (c.time == 3500)
            PassBeacon(22, 0);
        EXPECT_EQ(Frame(c.time, c.speed, 0.0).power, c.power) << "at " << c.time;
    }
    host->Initialize(2); /* the fuel clock from 4999 */
    Handles(1, 3, 0);
    EXPECT_EQ(Frame(5998).power, 3);
    EXPECT_EQ(Frame(5999).power, 0);
    // Moving the power handle afresh must not lift the cut of an empty tank.
    host->SetPower(0);
    host->SetPower(4);
    EXPECT_EQ(Frame(6100).power, 0);
}

// The cut belongs to the moment of running dry, not to an empty tank: starting at 0 leaves the
// power at 3, although the tachometer rests. The fill therefore has no cut to take back;
// withdrawing one anyway would cancel a later request, here that of neutral.
TEST_P(AcceptanceFuel, FillOfATankStartedEmptyWithdrawsNothing)
{
    Start("traction=2\ngearratios=10\ntachometer=10\nfuelconsumption=5\nfuelstartamount=0\n"
          "fuelcapacity=100\nfuelfillspeed=50\nfuelindicator=20\n");
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(UP);
    Handles(1, 3, 0);
    EXPECT_EQ(Frame(1100).power, 3);
    EXPECT_EQ(Panel(TACHO), 0);
    RunUntil(2500, 100);
    EXPECT_EQ(Panel(FUEL), 0);
    PassBeacon(22, 1);
    Frame(2600, 0.0f, 0.0);
    EXPECT_EQ(Frame(3000).power, 3);
    EXPECT_EQ(Panel(FUEL), 50);
    /* The fill withdrew nothing: neutral still cuts the power. */
    host->SetPower(0);
    host->KeyDown(DOWN);
    host->SetPower(3);
    EXPECT_EQ(Frame(3100).power, 0);
}

// The fuel goes 6, 1, 0 at the steps. With 1 left, less than a step's 5, the engine still turns at
// 20 * 10 = 200; the step that reaches 0 stops the tachometer in the same frame.
TEST_P(AcceptanceFuel, TachometerRestsFromTheFrameTheTankEmpties)
{
    Start("traction=2\ngearratios=10\ntachometer=10\nfuelconsumption=5\nfuelstartamount=6\n"
          "fuelcapacity=100\n");
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(UP);
    Frame(1100);
    EXPECT_EQ(Panel(TACHO), 200);
    Frame(2000); /* 1 left */
    EXPECT_EQ(Panel(TACHO), 200);
    Frame(3000);
    EXPECT_EQ(Panel(TACHO), 0);
}

TEST_P(AcceptanceFuel, IndicatorAtInitialisationInEveryModelAndWithoutACapacity)
{
    struct Case {
        const char *traction;
        int indicatorThreshold; /* -1: gauge */
        int capacity, start, shown;
    };
    const Case cases[] = {
        {"0", 20, 1000, 0, 1},    {"1", 20, 1000, 1000, 0}, {"3", 20, 1000, 209, 1},
        {"2", 20, 0, 0, 0},       {"2", 20, -5, 0, 0},      /* no capacity: not written */
        {"2", -1, 1000, 345, 345}, {"0", -1, 1, -7, -7},    /* a gauge shows it as it is */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "traction " << c.traction << ", threshold "
                                        << c.indicatorThreshold << ", " << c.start << " of "
                                        << c.capacity);
        std::string indicator = "fuelindicator=20";
        if (c.indicatorThreshold != -1)
            indicator += "," + std::to_string(c.indicatorThreshold);
        Start(std::string("traction=") + c.traction + "\n" + indicator +
              "\nfuelcapacity=" + std::to_string(c.capacity) +
              "\nfuelstartamount=" + std::to_string(c.start) + "\n");
        Frame(1000, 0.0f, 0.0);
        EXPECT_EQ(Panel(FUEL), c.shown);
    }
}

// The lamp tells whether the train is at a filling point. The sign of optional goes with the
// direction of travel: -1 passed backwards enters, passed forwards it does not. A speed of -0.0 is
// a stand despite its sign bit, so such a beacon leaves the state as it was, inside or outside.
TEST_P(AcceptanceFuel, OnlyMovingPastAFillingPointBeaconCounts)
{
    struct Case {
        bool inside;
        float speed;
        int type, optional;
        int lamp;
    };
    const Case cases[] = {
        {false, 10, 21, 1, 0},    {true, 10, 20, 0, 1},    {true, 10, 44000, 0, 1},
        {false, 10, 22, -1, 0},   {false, -10, 22, -1, 1}, {false, -0.0f, 22, 0, 0},
        {true, -0.0f, 22, 1, 1},  {true, -0.0f, 22, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.inside ? "inside" : "outside") << ", speed "
                                        << c.speed << ", type " << c.type << ", optional "
                                        << c.optional);
        Start("traction=2\nfuelfillindicator=21\n");
        Frame(1000, 10.0f, 0.0);
        if (c.inside)
            PassBeacon(22, 1);
        Frame(1100, c.speed, 0.0);
        PassBeacon(c.type, c.optional);
        Frame(1200, 0.0f, 0.0);
        EXPECT_EQ(Panel(FILL_LAMP), c.lamp);
    }
}

/* ---- engine temperature ------------------------------------------------- */

class AcceptanceEngineTemperature : public TractionCase {};
HOST_TEST_SUITE(AcceptanceEngineTemperature);

// The step at 2000 brings the temperature to 50, exactly the warning value, which is enough to
// warn. The step at 3000 writes both outputs again although the warning was already on.
TEST_P(AcceptanceEngineTemperature, WarningOutputsAreWrittenOnlyAtSteps)
{
    Start("heatingpart=1\nheatingrate=50,0\noverheatwarn=50\noverheatindicator=31\n"
          "overheatalarm=32\n");
    Frame(1000, 0.0f, 0.0);
    Frame(2000);
    EXPECT_EQ(Panel(HOT_LAMP), 1);
    EXPECT_EQ(Sound(HOT_ALARM), SoundPlayLooping);
    /* Fresh arrays hold the plug-in's own copies, which no step wrote. */
    FreshArrays();
    Frame(2999);
    EXPECT_EQ(Panel(HOT_LAMP), 0);
    EXPECT_EQ(Sound(HOT_ALARM), SoundStop);
    Frame(3000);
    EXPECT_EQ(Panel(HOT_LAMP), 1);
    EXPECT_EQ(Sound(HOT_ALARM), SoundPlayLooping);
}

TEST_P(AcceptanceEngineTemperature, LoadStepAtTheTopAndWhenThePowerIsCut)
{
    // The first rate is the one without load, and 11 differs from the ten load rates, so the
    // amount shows which entry was used. Full speed at full power takes the last entry and not one
    // past it. At 790 with 3 of 4 notches the load is 592.5 of 1000, and step 5 shows that it is
    // rounded down.
    const std::string eleven = "heatingrate=11,1,2,3,4,5,6,7,8,9,10\n";
    struct Case {
        const char *name;
        std::string config;
        float speed;
        int reverser, driver;
        bool doorsOpen;
        int amount;
    };
    const Case cases[] = {
        {"top speed, top notch", eleven, 100, 1, 4, false, 10},
        {"790 at 3 of 4", eleven, 79, 1, 3, false, 5},
        {"power cut by the doors", eleven + "doorpowerlock=1\n", 80, 1, 3, true, 11},
        {"driver off", eleven, 80, 1, 0, false, 11},
        {"no power notches", eleven, 80, 1, 3, false, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The notch count hangs on the case's name, so renaming that case in the table would
        // silently give it 4 notches. With 0 notches there is no share of power to work out, and
        // the rate without load applies.
        int powerNotches = std::string(c.name) == "no power notches" ? 0 : 4;
        Start("traction=2\ngearratios=10\nheatingpart=2\nthermometer=30\n" + c.config, 8,
              powerNotches);
        Frame(1000, c.speed, 0.0); /* the load step's clock starts here */
        host->KeyDown(UP);
        Handles(c.reverser, c.driver, 0);
        if (c.doorsOpen)
            host->DoorOpen();
        Frame(1999);
        EXPECT_EQ(Panel(THERMO), 0);
        Frame(2000);
        EXPECT_EQ(Panel(THERMO), c.amount);
        // A second equal step shows that the rate is added once per second under an unchanged
        // load.
        Frame(3000);
        EXPECT_EQ(Panel(THERMO), 2 * c.amount);
    }
}

} // namespace
