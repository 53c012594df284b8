/* Diesel gearbox as the host sees it: power limited by the gear, gear keys,
 * automatic gears, gear sounds, tachometer and ammeter. */
#include "host_fixture.h"

class DieselGearbox : public HostTest {
protected:
    /* The host's arrays replaced by fresh ones: the next frame fills them
     * from the plug-in's own copies, so later writes stand out. */
    void FreshArrays()
    {
        host->NewArrays(0, 0);
        Frame(now_ + 20);
    }
};
HOST_TEST_SUITE(DieselGearbox);

static const char GEAR_CONFIG[] =
    "traction=2\n"
    "gearratios=30\n"
    "gearfadeinrange=300\n"
    "gearfadeoutrange=200\n"
    "tachometer=40\n";

TEST_P(DieselGearbox, GearAllowanceLimitsTheDriversNotch)
{
    Start(GEAR_CONFIG);
    Frame(1000, 0.0f, 0.0);
    host->SetReverser(1);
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

TEST_P(DieselGearbox, NeutralCutsPowerAndGearKeysNeedNotchZero)
{
    Start("traction=2\ngearratios=30,20\ngearindicator=41\n");
    Frame(1000, 20.0f, 0.0);
    host->SetReverser(1);
    host->SetPower(5);
    EXPECT_EQ(Frame(1020).power, 0);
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
        FreshArrays();
        host->KeyDown(4);
        for (int32_t index : {7, 8})
            EXPECT_EQ(Sound(index), index == row.down ? SoundPlayOnce : SoundStop)
                << row.sounds << " down, sound " << index;
    }
}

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
    RunUntil(9000, 500);
    EXPECT_EQ(Sound(9), SoundStop) << "no restart in neutral";
}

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

static const char AUTOMATIC_CONFIG[] =
    "traction=2\n"
    "gearratios=30,20\n"
    "gearfadeinrange=300,400\n"
    "gearfadeoutrange=200,0\n"
    "automatic=10\n"
    "automaticindicator=42\n"
    "gearindicator=41\n";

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
    host->SetBrake(0);
    Frame(9040);
    EXPECT_EQ(Panel(41), 1) << "engaged again once the brake is off";

    host->KeyDown(10);
    EXPECT_EQ(Panel(42), 0);
    host->SetBrake(1);
    RunUntil(14000, 500);
    EXPECT_EQ(Panel(41), 1) << "manual mode never changes gear itself";
}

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
    host->KeyDown(10);
    host->SetPower(5);
    Frame(1600);
    EXPECT_EQ(Panel(41), 1);
    Frame(3000);
    EXPECT_EQ(Panel(41), 1);
    Frame(3020);
    EXPECT_EQ(Panel(41), 2) << "2000 ms after the decision timer started before the initialisation";
}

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
