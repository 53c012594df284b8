/* Traction settings at their limits: no power notches, zero rates and
 * ranges, values at the ends of the 32-bit range. */
#include "host_fixture.h"

// Runs the diesel (traction=2) and steam (traction=1) models with settings at which a division, a
// range or a 32-bit sum could break down. A test passes settings to Start, runs a first frame at
// 1000 ms, works keys and handles, then runs later frames and checks the returned command and the
// panel elements. Timers count from those frames, so the frame times are part of the expected
// values. Start also begins afresh within a test, which lets one test try several settings.
class TractionLimits : public HostTest {};
HOST_TEST_SUITE(TractionLimits);

TEST_P(TractionLimits, NoPowerNotchesRequestNothingThatCouldRaisePower)
{
    Start("traction=2\ngearratios=30\nheatingpart=2\nheatingrate=1,2\nthermometer=50\ntachometer=40\n",
          8, 0);
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(3);
    host->SetReverser(1);
    HandleCommand out = Frame(2000);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(out.reverser, 1);
    EXPECT_EQ(Panel(40), 600);
    EXPECT_EQ(Panel(50), 1) << "no notches: the engine idles";

    Start("traction=1\ncutoffchangespeed=0\ncutoffindicator=60\nboilerwatertosteamrate=0\n"
          "boilerpressureindicator=61\n",
          8, 0);
    Frame(1000);
    // 76 presses give 75 units, because the first press only starts the cut-off key timer.
    for (int press = 0; press <= 75; press++)
        host->KeyDown(5);
    host->SetReverser(1);
    out = Frame(1020);
    EXPECT_EQ(Panel(60), 75);
    EXPECT_EQ(out.reverser, 1) << "the cut-off still gives the direction";
    EXPECT_EQ(out.power, 0);
    // Steam use is timed from the frame at 1020 and falls due 1000 ms later, so a step has come
    // due by now; with steam raising off, nothing could hide a loss.
    Frame(3020);
    EXPECT_EQ(Panel(61), 20000) << "no regulator range: no steam used";
}

TEST_P(TractionLimits, NegativeGearRatioGivesNoEngineSpeed)
{
    Start("traction=2\ngearratios=30,-30\ntachometer=40\n");
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(3);
    Frame(1020);
    // 20 km/h x 30 = 600; the second gear's -30 would give -600, which the gauge below must show
    // as 0.
    EXPECT_EQ(Panel(40), 600);
    host->KeyDown(3);
    host->SetReverser(1);
    host->SetPower(5);
    EXPECT_EQ(Frame(1040).power, 5) << "engine speed 0: no fade-in range, full allowance";
    EXPECT_EQ(Panel(40), 0);
}

TEST_P(TractionLimits, SteamRaisingRates)
{
    struct Row {
        const char *rate;
        int32_t pressure; /* after the second frame */
    } rows[] = {
        {"0", 20000},      /* no steam raised at all */
        {"70000", 20100},  /* an interval of 0: a hundred steps a frame */
        {"60000", 20020},  /* 1 ms: one step per millisecond */
    };
    // The step interval is 60000 / rate in whole milliseconds: 60000 / 70000 gives 0, while 60000
    // / 60000 gives 1 ms, hence 20 steps between the two frames.
    for (const Row &row : rows) {
        Start(std::string("traction=1\nboilerpressureindicator=61\nboilerwatertosteamrate=") + row.rate +
              "\n");
        Frame(1000);
        Frame(1020);
        EXPECT_EQ(Panel(61), row.pressure) << "rate " << row.rate;
    }
}

TEST_P(TractionLimits, ZeroForwardLimitLeavesSteamUseUnscaled)
{
    Start("traction=1\ncutoffchangespeed=0\ncutoffmax=0\nboilerwatertosteamrate=0\n"
          "boilerpressureindicator=61\ncutoffindicator=60\n");
    Frame(1000);
    for (int press = 0; press <= 55; press++)
        host->KeyDown(6);
    host->SetReverser(-1);
    host->SetPower(5);
    HandleCommand out = Frame(1020);
    EXPECT_EQ(Panel(60), -55);
    EXPECT_EQ(out.reverser, -1);
    Frame(2020);
    // Use is normally scaled by cut-off over forward limit, 55 / 75 by default; a limit of 0
    // cannot be a divisor, so the whole 32 is taken.
    EXPECT_EQ(Panel(61), 20000 - 32) << "the full regulator use";
}

TEST_P(TractionLimits, EqualPressureLimitsGiveFullPowerAboveThem)
{
    Start("traction=1\ncutoffchangespeed=0\nboilerminpressure=20000\nboilermaxpressure=20000\n"
          "regulatorpressureuse=0\n");
    Frame(1000);
    for (int press = 0; press <= 75; press++)
        host->KeyDown(5);
    host->SetReverser(1);
    host->SetPower(5);
    EXPECT_EQ(Frame(1020).power, 0) << "at the pressure: no power";
    // Raising adds a unit every 40 ms, first at 1040, but power is worked out from the pressure
    // the previous frame left.
    EXPECT_EQ(Frame(1040).power, 0) << "raised to 20001 after the request";
    EXPECT_EQ(Frame(1060).power, 5);
}

TEST_P(TractionLimits, ExtremeDieselSettingsSaturate)
{
    Start("traction=2\ngearratios=2147483647\ngearfadeoutrange=-2147483648\n"
          "fuelconsumption=1,-2147483648\nfuelstartamount=2147483000\nfuelcapacity=2147483647\n"
          "fuelindicator=30\nheatingpart=1\nheatingrate=2147483647\nthermometer=50\ntachometer=40\n"
          "ammeter=43\nammetervalues=-2147483648\n");
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(3);
    host->SetReverser(1);
    host->SetPower(5);
    HandleCommand out = RunUntil(4000, 500);
    EXPECT_EQ(out.power, 5);
    EXPECT_EQ(Panel(40), 1000);
    // The tank starts only 647 units below the top, so an unchecked addition would overflow.
    EXPECT_EQ(Panel(30), 2147483647) << "a negative rate fills the tank up to the top";
    EXPECT_EQ(Panel(50), 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(Panel(43), -2147483647 - 1);
}

TEST_P(TractionLimits, ExtremeSteamSettingsSaturate)
{
    Start("traction=1\ncutoffchangespeed=0\ncutoffmax=2147483647\ncutoffmin=-2147483648\n"
          "cutoffineffective=2147483646\ncutoffratio=2147483647\ncutoffdeviation=-1\n"
          "boilermaxpressure=2147483647\nboilerminpressure=-2147483648\n"
          "boilerblowoffpressure=2147483647\nboilerwatertosteamrate=60000\n"
          "boilermaxwaterlevel=2147483647\nregulatorpressureuse=2147483647\n"
          "injectorrate=-2147483648\ninjectortogglekey=9\nfuelstartamount=2147483647\n"
          "boilerpressureindicator=61\ncutoffindicator=60\nautomatic=10\n");
    Frame(1000, 50.0f, 0.0);
    host->KeyDown(9);
    host->KeyDown(10);
    host->SetReverser(1);
    host->SetPower(5);
    RunUntil(4000, 100);
    EXPECT_EQ(Panel(60), 2147483647) << "automatic cut-off at the forward limit";
    // The cut-off already stands at the largest 32-bit value, so a further increase must not wrap
    // round.
    for (int press = 0; press < 3; press++)
        host->KeyDown(5);
    HandleCommand out = RunUntil(6000, 100);
    EXPECT_EQ(Panel(60), 2147483647);
    EXPECT_EQ(out.reverser, 1);
    // Only the sign is checked: a use of up to 2147483647 a step must stop at 0.
    EXPECT_GE(Panel(61), 0);
}
