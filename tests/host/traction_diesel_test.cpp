/* Diesel gearbox as the host sees it: power limited by the gear, gear keys,
 * automatic gears, gear sounds, tachometer and ammeter. */
#include <string>
#include <vector>

#include "host_fixture.h"

// Checks a diesel gearbox from outside: a test starts the host with a settings text, moves handles
// and keys, runs frames, then compares the returned handles with the panel and sound values. The
// clock follows the milliseconds passed to Frame, so checks just before and exactly on a moment
// depend on those numbers. A gear change by key shows in the panel at once, while power limits,
// automatic changes and the running sound need a frame. Steps after one Start build on each other,
// and a gear must be engaged before power is taken because the gear keys need notch 0.
const int TACHO = 10, GEAR = 11, AUTO_LAMP = 12, AMMETER = 13;
const int FUEL = 20, THERMO = 30;
// Set by gearchangesound=7,8. Where only 7 is configured, UP_SOUND stands for changes in both
// directions.
const int UP_SOUND = 7, DOWN_SOUND = 8;
// UP and DOWN work in these tests without any key setting, whereas AUTO needs automatic=20 in the
// settings. AUTOMATIC_CONFIG uses key 10 instead.
const int UP = 3, DOWN = 4, AUTO = 20;

class DieselGearbox : public HostTest {
protected:
    // The test's own settings follow the common ones, and one frame at rest has already run at
    // 1000, so the one-second steps of a test count from there. The ammeter list has one value for
    // each notch from 0 to 5, so notch 3 reads 300. The gear allowance is a share of powerNotches.
    void StartDiesel(const std::string &config, int32_t powerNotches = 5)
    {
        Start("traction=2\ntachometer=10\ngearindicator=11\nammeter=13\n"
              "ammetervalues=0,100,200,300,400,500\n" + config,
              8, powerNotches);
        Frame(1000, 0.0f, 0.0);
    }
};
HOST_TEST_SUITE(DieselGearbox);

// One gear with ratio 30: the engine speed is the km/h times 30, capped at 1000. The allowance
// rises from nothing to full over the first 300 and falls to nothing over the last 200, so between
// 300 and 800 the gear sets no limit.
static const char GEAR_CONFIG[] =
    "traction=2\n"
    "gearratios=30\n"
    "gearfadeinrange=300\n"
    "gearfadeoutrange=200\n"
    "tachometer=40\n";

// The expected power is the allowed notches plus the driver's notch minus the 5 notches there are,
// cut to a whole number. At 5 km/h the engine turns at 150, half the fade-in range, which allows
// 2.5: notch 5 gives 2 and notch 3 gives 0. At 31 km/h it turns at 930, and 70/200 of 5 is 1.75,
// cut to 1.
TEST_P(DieselGearbox, GearAllowanceLimitsTheDriversNotch)
{
    Start(GEAR_CONFIG);
    Frame(1000, 0.0f, 0.0);
    host->SetReverser(1);
    // Gear 1 has to go in before the loop takes power, since the key is refused above notch 0.
    host->KeyDown(3);
    struct Row {
        float speed;
        int32_t notch;
        int32_t engineSpeed;
        int32_t power;
    } rows[] = {
        {5.0f, 5, 150, 2},    /* fading in: 2.5 notches allowed */
        {5.0f, 3, 150, 0},    /* 2 + 3 - 5 */
        {20.0f, 5, 600, 5},   /* full allowance: the driver's own notch */
        {20.0f, 3, 600, 3},
        {31.0f, 5, 930, 1},   /* fading out: 1.75 allowed */
        {40.0f, 5, 1000, 0},  /* engine speed capped at the top */
        {-20.0f, 4, 600, 4},  /* backwards counts by magnitude */
        {0.0f, 5, 0, 0},      /* at rest the engine has no speed to pull with */
        {20.0f, 5, 600, 5},
    };
    for (const Row &row : rows) {
        host->SetPower(row.notch);
        HandleCommand out = Frame(now_ + 20, row.speed, 0.0);
        EXPECT_EQ(out.power, row.power) << row.speed << " km/h, notch " << row.notch;
        EXPECT_EQ(Panel(40), row.engineSpeed) << row.speed << " km/h";
    }
}

// The presses run into both ends of the range: with two ratios a third press up stays in gear 2.
// The last press leaves gear 1 engaged, where 20 km/h turns the engine at 600; no fade ranges are
// set, so the full notch 5 comes through at the end.
TEST_P(DieselGearbox, NeutralCutsPowerAndGearKeysNeedNotchZero)
{
    Start("traction=2\ngearratios=30,20\ngearindicator=41\n");
    Frame(1000, 20.0f, 0.0);
    host->SetReverser(1);
    host->SetPower(5);
    EXPECT_EQ(Frame(1020).power, 0);
    // What blocks the key is the driver's notch 5, not the power passed on, which neutral has
    // already cut to 0.
    host->KeyDown(3);
    EXPECT_EQ(Panel(41), 0) << "gear up with power taken";
    host->SetPower(0);
    host->KeyDown(4);
    EXPECT_EQ(Panel(41), 0) << "gear down in neutral";
    struct Press {
        int32_t key;
        int32_t gear;
    } presses[] = {{3, 1}, {3, 2}, {3, 2}, {4, 1}, {4, 0}, {3, 1}};
    for (const Press &press : presses) {
        host->KeyDown(press.key);
        EXPECT_EQ(Panel(41), press.gear) << "key " << press.key;
    }
    host->SetPower(5);
    EXPECT_EQ(Frame(1040).power, 5);
}

// The first press is the one that settles the order. Going up first would lead from neutral to
// gear 1 and back to 0, whereas the second press ends in gear 1 either way round.
TEST_P(DieselGearbox, OneKeyForBothGearsGoesDownThenUp)
{
    Start("traction=2\ngearratios=30,20\ngearindicator=41\ngearupkey=7\ngeardownkey=7\n");
    Frame(1000);
    host->KeyDown(7);
    EXPECT_EQ(Panel(41), 1) << "neutral: only the up step acts";
    host->KeyDown(7);
    EXPECT_EQ(Panel(41), 1) << "down to neutral, then up again";
}

TEST_P(DieselGearbox, GearChangeSoundsOneOrTwoValues)
{
    struct Row {
        const char *sounds;
        int32_t up;   /* -1: no sound going up */
        int32_t down;
    } rows[] = {{"7", 7, 7}, {"7,8", 7, 8}, {"-1,8", -1, 8}};
    for (const Row &row : rows) {
        Start(std::string("traction=2\ngearratios=30,20\ngearchangesound=") + row.sounds + "\n");
        Frame(1000);
        host->KeyDown(3);
        for (int32_t index : {7, 8})
            EXPECT_EQ(Sound(index), index == row.up ? SoundPlayOnce : SoundStop)
                << row.sounds << " up, sound " << index;
        // Clears the traces of the first press. In the row "7,8" sound 7 has just played going up
        // and must read as stopped going down; in the row "7" it has to be set a second time to
        // count.
        FreshArrays(0);
        host->KeyDown(4);
        for (int32_t index : {7, 8})
            EXPECT_EQ(Sound(index), index == row.down ? SoundPlayOnce : SoundStop)
                << row.sounds << " down, sound " << index;
    }
}

// The pause counts from the time of the last frame before the key press. Gear 1 goes in at 1000,
// so the sound is due at 2500 and still silent at 2480. The change at 2500 stops it at once and
// moves the restart to 4000.
TEST_P(DieselGearbox, RunningSoundRestartsAfterThePause)
{
    Start("traction=2\ngearratios=30,20\ngearloopsound=9,1500\n");
    Frame(1000, 10.0f, 0.0);
    host->KeyDown(3);
    EXPECT_EQ(Frame(2480).power, 0);
    EXPECT_EQ(Sound(9), SoundStop);
    Frame(2500);
    EXPECT_EQ(Sound(9), SoundPlayLooping);
    host->KeyDown(3);
    EXPECT_EQ(Sound(9), SoundStop) << "stopped at the change";
    Frame(3999);
    EXPECT_EQ(Sound(9), SoundStop);
    Frame(4000);
    EXPECT_EQ(Sound(9), SoundPlayLooping);
    host->KeyDown(4);
    host->KeyDown(4);
    EXPECT_EQ(Sound(9), SoundStop);
    // Runs 5000 ms past the last change, well over the pause of 1500, so a restart in neutral
    // would show.
    RunUntil(9000, 500);
    EXPECT_EQ(Sound(9), SoundStop) << "no restart in neutral";
}

// gearloopsound=9 names a sound but no pause. Two changes, each followed by at least 3000 ms of
// frames, must leave it stopped.
TEST_P(DieselGearbox, RunningSoundWithoutPauseIsNeverStarted)
{
    Start("traction=2\ngearratios=30,20\ngearloopsound=9\n");
    Frame(1000, 10.0f, 0.0);
    host->KeyDown(3);
    RunUntil(4000, 500);
    host->KeyDown(3);
    RunUntil(8000, 500);
    EXPECT_EQ(Sound(9), SoundStop);
}

// Gear 1 changes up above 800 and gear 2 changes down below 200. With ratios 30 and 20 that is
// about 26.7 km/h and 10 km/h, so the 27 and 9 km/h used below lie just past the thresholds.
static const char AUTOMATIC_CONFIG[] =
    "traction=2\n"
    "gearratios=30,20\n"
    "gearfadeinrange=300,400\n"
    "gearfadeoutrange=200,0\n"
    "automatic=10\n"
    "automaticindicator=42\n"
    "gearindicator=41\n";

// The frame at 1020 engages gear 1 and starts the decision clock, so the choices fall at 3020,
// 5020, 7020 and 9020. The frames at 3000, 5000 and 9000 show that nothing changes sooner.
TEST_P(DieselGearbox, AutomaticEngagesAndChoosesEvery2000ms)
{
    Start(AUTOMATIC_CONFIG);
    Frame(1000, 0.0f, 0.0);
    host->SetReverser(1);
    host->KeyDown(10);
    EXPECT_EQ(Panel(42), 1);
    host->SetPower(1);
    EXPECT_EQ(Frame(1020).power, 0);
    EXPECT_EQ(Panel(41), 1) << "engaged in the frame the driver takes power";
    // From here the driver asks for everything and the gear alone limits the power. At 810 the
    // engine is 190 below the top, and 190/200 of 5 notches is 4.75, cut to 4. In gear 2 the same
    // 27 km/h gives 540, beyond the fade-in range of 400, hence the 5 at 3040.
    host->SetPower(5);

    /* Gear 1 at 810: above the up threshold of 800 (fade-out 200). */
    EXPECT_EQ(Frame(3000, 27.0f, 0.0).power, 4);
    EXPECT_EQ(Panel(41), 1);
    EXPECT_EQ(Frame(3020).power, 4) << "the allowance is still gear 1's";
    EXPECT_EQ(Panel(41), 2);
    EXPECT_EQ(Frame(3040).power, 5);

    /* Gear 2 at 180: below the down threshold of 200. */
    Frame(5000, 9.0f, 0.0);
    EXPECT_EQ(Panel(41), 2);
    Frame(5020);
    EXPECT_EQ(Panel(41), 1);

    /* Gear 1 at 150 stays: a change down never reaches neutral. */
    Frame(7020, 5.0f, 0.0);
    EXPECT_EQ(Panel(41), 1);

    host->SetBrake(1);
    Frame(9000);
    EXPECT_EQ(Panel(41), 1);
    Frame(9020);
    EXPECT_EQ(Panel(41), 0) << "braking: neutral at the decision";
    // Leaving neutral does not wait for the next decision at 11020: notch 5 is still set, so
    // releasing the brake brings gear 1 back in the next frame.
    host->SetBrake(0);
    Frame(9040);
    EXPECT_EQ(Panel(41), 1) << "engaged again once the brake is off";

    host->KeyDown(10);
    EXPECT_EQ(Panel(42), 0);
    host->SetBrake(1);
    RunUntil(14000, 500);
    EXPECT_EQ(Panel(41), 1) << "manual mode never changes gear itself";
}

// The clock starts at 1020 and Initialize at 1500 does not restart it. The change up at 810
// therefore comes at 3020, not at 3600, which would be 2000 ms after the first frame that follows.
TEST_P(DieselGearbox, AutomaticChoiceKeepsItsScheduleAcrossInitialisation)
{
    Start(AUTOMATIC_CONFIG);
    Frame(1000, 27.0f, 0.0);
    host->SetReverser(1);
    host->KeyDown(10);
    host->SetPower(5);
    Frame(1020);
    EXPECT_EQ(Panel(41), 1);
    Frame(1500);
    host->Initialize(2);
    host->SetReverser(1);
    // Key 10 toggles the mode. Gear 2 at 3020 thus also shows that Initialize had switched it off,
    // because otherwise this press would have ended it.
    host->KeyDown(10);
    host->SetPower(5);
    Frame(1600);
    EXPECT_EQ(Panel(41), 1);
    Frame(3000);
    EXPECT_EQ(Panel(41), 1);
    Frame(3020);
    EXPECT_EQ(Panel(41), 2) << "2000 ms after the decision timer started before the initialisation";
}

// Notch 5 lies beyond the four values and reads the last one, 300. Brake and neutral bring the
// reading to 0 while the returned power stays at the driver's notch, so the ammeter cannot simply
// be fed from out.power.
TEST_P(DieselGearbox, AmmeterShowsTheEffectivePowerNotchWhileDriving)
{
    Start("ammeter=43\nammetervalues=0,100,200,300\n");
    Frame(1000);
    struct Row {
        int32_t reverser, power, brake, shown;
    } rows[] = {
        {1, 5, 0, 300}, {1, 2, 0, 200}, {1, 0, 0, 0}, {-1, 1, 0, 100},
        {1, 5, 1, 0},   {0, 5, 0, 0},
    };
    for (const Row &row : rows) {
        host->SetReverser(row.reverser);
        host->SetPower(row.power);
        host->SetBrake(row.brake);
        HandleCommand out = Frame(now_ + 20);
        EXPECT_EQ(Panel(43), row.shown) << row.reverser << " " << row.power << " " << row.brake;
        EXPECT_EQ(out.power, row.power) << "no traction model: nothing limits the driver";
        EXPECT_EQ(out.reverser, row.reverser);
    }
}

// At 20 km/h and ratio 30 a running gearbox would show 600 on the tachometer, so a 0 there tells
// that the model has none.
TEST_P(DieselGearbox, OtherModelsLeaveTheGearboxAlone)
{
    for (const char *model : {"0", "1"}) {
        Start(std::string("traction=") + model +
              "\ngearratios=30\ngearindicator=41\ntachometer=40\n");
        Frame(1000, 20.0f, 0.0);
        host->KeyDown(3);
        EXPECT_EQ(Panel(41), 1) << "traction=" << model << ": the indicator follows the keys";
        host->SetReverser(1);
        host->SetPower(5);
        HandleCommand out = Frame(1020);
        EXPECT_EQ(Panel(40), 0) << "traction=" << model << ": no tachometer";
        if (model[0] == '0')
            EXPECT_EQ(out.power, 5);
        else
            EXPECT_EQ(out.reverser, 0) << "steam: cut-off in mid-gear";
    }
}

TEST_P(DieselGearbox, GearboxOffWithoutAPositiveFirstRatio)
{
    /* A second gear that would limit the power and drive the tachometer if
     * the gearbox ran. */
    for (const char *ratios : {"0,30", "-5,30"}) {
        // A single fade-in value holds for gear 2 as well, as AutomaticThresholds shows. A running
        // gearbox would turn at 600 in gear 2, allow 600/1000 of 5 notches and return 3 instead of
        // 5.
        Start(std::string("traction=2\ngearratios=") + ratios +
              "\ngearfadeinrange=1000\ngearindicator=41\ngearchangesound=7\ntachometer=40\n");
        Frame(1000, 20.0f, 0.0);
        host->SetReverser(1);
        host->SetPower(5);
        EXPECT_EQ(Frame(1020).power, 5) << ratios << ": no cut in neutral";
        host->SetPower(0);
        host->KeyDown(3);
        host->KeyDown(3);
        EXPECT_EQ(Panel(41), 2) << ratios;
        EXPECT_EQ(Sound(7), SoundPlayOnce) << ratios;
        host->SetPower(5);
        EXPECT_EQ(Frame(1040).power, 5) << ratios << ": no allowance in gear 2";
        EXPECT_EQ(Panel(40), 0) << ratios << ": no tachometer";
    }
}

// The two presses hold until the first decision. The engine speed is then 0, below 200, and gear 2
// becomes gear 1: one gear per decision, and not neutral, because the reverser is forward and no
// brake is applied.
TEST_P(DieselGearbox, GearKeysWorkInAutomaticMode)
{
    Start(AUTOMATIC_CONFIG);
    Frame(1000, 0.0f, 0.0);
    host->SetReverser(1);
    host->KeyDown(10);
    host->KeyDown(3);
    host->KeyDown(3);
    EXPECT_EQ(Panel(41), 2);
    Frame(1020); /* the decision timer starts */
    Frame(3019);
    EXPECT_EQ(Panel(41), 2);
    Frame(3020);
    EXPECT_EQ(Panel(41), 1) << "at rest the choice changes down again";
}

/* Corners: even shares of the gear allowance, the gear keys without a
 * gearbox, automatic gears on the effective handles and at their exact
 * thresholds, the order in which a frame's steps see the requests. */
TEST_P(DieselGearbox, AllowanceThatComesOutEvenIsNotRoundedDown)
{
    // With ratio 1 the speed is the engine speed. At 994 the engine is 6 below the top, and 6/13
    // of 13 notches is exactly 6. Binary floating point cannot hold 6/13 exactly, so a product
    // slightly under 6 would be cut to 5 and lose a notch.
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
        host->KeyDown(UP);
        Drive(1, c.powerNotches, 0);
        EXPECT_EQ(Frame(1100, c.speed, 0.0).power, c.power);
    }
}

TEST_P(DieselGearbox, GearKeysWorkWithoutTheGearbox)
{
    // The number of gears comes from gearratios even where no gearbox runs: two ratios end at gear
    // 2, three at gear 3 although the first is 0, and without the setting there is one gear. The
    // third case ends in neutral and still passes power 5.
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
            // A press at the end of the range must write neither indicator nor sound. The fresh
            // arrays make that visible, as the previous gear number would otherwise still stand
            // there.
            bool changes = c.gears[i] != gear;
            FreshArrays(SoundStop); /* the indicator too shows the plug-in's own 0 now */
            host->KeyDown(c.keys[i]);
            EXPECT_EQ(Panel(GEAR), changes ? c.gears[i] : 0) << "key " << i;
            EXPECT_EQ(Sound(UP_SOUND), changes ? SoundPlayOnce : SoundStop) << "key " << i;
            gear = c.gears[i];
        }
        if (c.driverPowerAlone) {
            Drive(1, 5, 0);
            EXPECT_EQ(Frame(now_ + 100).power, 5);
        }
    }
}

// The gear reads 1 after both presses, so the sounds tell them apart: from neutral only the up
// step acts and only sound 7 plays, while from gear 1 both steps act and both sounds play.
TEST_P(DieselGearbox, OneKeyForBothGearsShiftsDownThenUp)
{
    StartDiesel("gearratios=10,20\ngeardownkey=3\ngearupkey=3\ngearchangesound=7,8\n");
    FreshArrays(SoundStop);
    host->KeyDown(3);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Sound(UP_SOUND), SoundPlayOnce);
    EXPECT_EQ(Sound(DOWN_SOUND), SoundStop);
    FreshArrays(SoundStop);
    host->KeyDown(3);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Sound(DOWN_SOUND), SoundPlayOnce);
    EXPECT_EQ(Sound(UP_SOUND), SoundPlayOnce);
}

// The train stands in gear 2, where the decision at 3100 would change down to gear 1 in any case.
// Gear 0 therefore proves that a brake or neutral reached the choice. No power is taken, so
// nothing engages a gear again.
TEST_P(DieselGearbox, AutomaticDropsToNeutralOnTheEffectiveHandles)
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
        // DoorOpen acts through the one door setting present, which is why two cases can share the
        // call below. The two driver cases never open the doors, so doorpowerlock plays no part in
        // them.
        StartDiesel(std::string("gearratios=10,20\nautomatic=20\n") +
                    (c.how == DoorBrake ? "doorapplybrake=1\n" : "doorpowerlock=1\n"));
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

// The press of key -1 must not match a setting of -1. No key is set for automatic mode, so the
// same press covers that too.
TEST_P(DieselGearbox, UnassignedKeysNeverMatch)
{
    StartDiesel("gearratios=10,20\ngearupkey=-1\ngeardownkey=-1\nautomaticindicator=12\n"
                "gearchangesound=7\n");
    FreshArrays(SoundStop);
    host->KeyDown(-1);
    EXPECT_EQ(Sound(UP_SOUND), SoundStop);
    EXPECT_EQ(Panel(AUTO_LAMP), 0);
    // Forward with notch 1 and no brake is what makes automatic mode engage gear 1, so gear 0 at
    // 6000 confirms what the lamp showed.
    host->SetReverser(1);
    host->SetPower(1);
    RunUntil(6000); /* automatic mode stayed off: no engagement */
    EXPECT_EQ(Sound(UP_SOUND), SoundStop);
    EXPECT_EQ(Panel(GEAR), 0);
}

TEST_P(DieselGearbox, StepsOfAFrameSeeTheRequestsInTheirOrder)
{
    /* Temperature and fuel steps come before the gearbox moves its request,
     * the ammeter after it: in the engagement frame the first two still see
     * the power cut of neutral. */
    StartDiesel("gearratios=10\nautomatic=20\nheatingpart=1\nheatingrate=1,10\n"
                "thermometer=30\nfuelconsumption=1,10\nfuelcapacity=1000\n"
                "fuelstartamount=1000\nfuelindicator=20\n");
    // Stops 1 ms short of the one-second step, so that step and engagement meet at 2000. Heat and
    // fuel then use their idle rate of 1, giving 1 and 999, while the ammeter already reads notch
    // 3. At 3000 both use the last rate, 10, giving 11 and 989.
    Frame(1999);
    host->KeyDown(AUTO);
    Drive(1, 3, 0);
    EXPECT_EQ(Frame(2000).power, 3);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Panel(AMMETER), 300);
    EXPECT_EQ(Panel(THERMO), 1);
    EXPECT_EQ(Panel(FUEL), 999);
    Frame(3000);
    EXPECT_EQ(Panel(THERMO), 11);
    EXPECT_EQ(Panel(FUEL), 989);
}

TEST_P(DieselGearbox, IndicesOutsideTheArraysWriteNothing)
{
    std::string config = "traction=2\ngearratios=10,20\nautomatic=20\nheatingpart=1\n"
                         "heatingrate=5\noverheatwarn=1\nfuelconsumption=1\n"
                         "fuelstartamount=100\nfuelcapacity=100\n";
    for (const char *key : {"tachometer", "gearindicator", "ammeter", "automaticindicator",
                            "thermometer", "overheatindicator", "fuelindicator",
                            "fuelfillindicator", "gearchangesound", "gearloopsound",
                            "overheatalarm"})
        config += std::string(key) + "=256,256\n";
    // The doubled 256 also serves as a pause of 256 ms for the running sound and as a lamp
    // threshold for the fuel indicator, so both have something to write. The second round gives
    // the ammeter values to show.
    for (const char *indices : {"", "ammetervalues=3,3\n"}) {
        SCOPED_TRACE(indices);
        Start(config + indices);
        Frame(1000, 10.0f, 0.0);
        // Drives the outputs to the point of writing: changes up and down for the sounds,
        // automatic mode for its lamp, then power, a filling beacon at 10 km/h and a stop. Heating
        // by 5 a step against overheatwarn=1 calls for the alarm.
        Keys({UP, AUTO, UP, DOWN});
        Drive(1, 2, 0);
        host->SetBeaconData(Beacon(22, 0, 1));
        Frame(1100, 0.0f, 0.0);
        RunUntil(5000, 100);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(Panel(i), 0) << "panel " << i;
            ASSERT_EQ(Sound(i), SoundStop) << "sound " << i;
        }
    }
}

// The engine speed is worked out before the gear goes in. At 50 km/h and ratio 10 it would be 500,
// but the engagement frame still has 0, for which the fade-in range allows no power; both values
// follow one frame later.
TEST_P(DieselGearbox, EngagementFrameUsesTheEngineSpeedOfNeutral)
{
    StartDiesel("gearratios=10\ngearfadeinrange=300\nautomatic=20\n");
    Frame(1100, 50.0f, 0.0);
    host->KeyDown(AUTO);
    Drive(1, 5, 0);
    EXPECT_EQ(Frame(1120).power, 0);
    EXPECT_EQ(Panel(GEAR), 1);
    EXPECT_EQ(Panel(TACHO), 0);
    EXPECT_EQ(Frame(1140).power, 5);
    EXPECT_EQ(Panel(TACHO), 500);
}

// The rows fit two rules. Up goes above 800 or above 1000 minus half the fade-out range, whichever
// is lower: 600 gives 700. Down goes below 200 or below half the fade-in range, whichever is
// higher: 500 gives 250, while 300 would give 150 and stays at 200. The threshold itself does not
// trigger a change.
TEST_P(DieselGearbox, AutomaticThresholds)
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
        // With the reverser in neutral the decision would drop to gear 0 whatever the engine
        // speed.
        host->SetReverser(1);
        Frame(1100, c.speed, 0.0); /* decision clock from here */
        Frame(3099);
        EXPECT_EQ(Panel(GEAR), c.startGear);
        Frame(3100);
        EXPECT_EQ(Panel(GEAR), c.gearAfter);
    }
}
