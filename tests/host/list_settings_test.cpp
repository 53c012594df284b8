/* List settings read by notch or gear, as a frame sees them: lists shorter
 * than the notches, empty lists, and lists that change between two
 * initialisations of the same plug-in. */
#include <string>

#include "host_fixture.h"

namespace {

const int AMMETER = 43, THERMOMETER = 44, TACHOMETER = 45, GEAR = 46, LAMP = 47;

class ListSettings : public HostTest {
protected:
    /* The ammeter at each effective power notch 0 ... 5, driving. */
    std::string AmmeterByNotch()
    {
        std::string shown;
        host->SetReverser(1);
        host->SetBrake(0);
        for (int32_t notch = 0; notch <= 5; notch++) {
            host->SetPower(notch);
            Frame(now_ + 20);
            shown += std::to_string(Panel(AMMETER)) + (notch < 5 ? "," : "");
        }
        return shown;
    }
};
HOST_TEST_SUITE(ListSettings);

TEST_P(ListSettings, NotchesBeyondTheListUseItsLastValue)
{
    const struct {
        const char *values;
        const char *shown; /* notches 0 ... 5 */
    } cases[] = {
        {"0,100,200,300,400,500,600", "0,100,200,300,400,500"},
        {"0,100,200", "0,100,200,200,200,200"},
        {"7", "7,7,7,7,7,7"},
        {"", "0,0,0,0,0,0"},      /* an empty list is the one value 0 */
        {"5,", "5,0,0,0,0,0"},    /* a trailing comma adds a 0 */
        {",9", "0,9,9,9,9,9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values);
        Start("ammeter=43\nammetervalues=" + std::string(c.values) + "\n");
        Frame(1000);
        EXPECT_EQ(AmmeterByNotch(), c.shown);
    }
}

TEST_P(ListSettings, AReinitialisationReadsTheChangedList)
{
    Start("ammeter=43\nammetervalues=0,100,200,300,400,500\n");
    Frame(1000);
    EXPECT_EQ(AmmeterByNotch(), "0,100,200,300,400,500");
    const struct {
        const char *config;
        const char *shown;
    } changes[] = {
        {"ammeter=43\nammetervalues=0,50\n", "0,50,50,50,50,50"},
        {"ammeter=43\nammetervalues=\n", "0,0,0,0,0,0"},
        {"ammeter=43\nammetervalues=1,2,3,4,5,6,7\n", "1,2,3,4,5,6"},
        {"ammeter=43\n", "0,0,0,0,0,0"}, /* the key gone: its default alone */
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.config);
        WriteConfig(change.config);
        host->Initialize(2);
        EXPECT_EQ(AmmeterByNotch(), change.shown);
    }
}

TEST_P(ListSettings, HeatingRateByNotchFollowsTheLatestList)
{
    /* One step a second while driving at notch 3: the rate listed there,
     * or the last one of a shorter list. */
    const struct {
        const char *rates;
        int32_t perStep;
    } cases[] = {{"1,2,3,4", 4}, {"1,2", 2}, {"6", 6}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rates);
        Start("heatingpart=1\nthermometer=44\noverheatwarn=100000\nheatingrate=9,9,9,9,9,9\n");
        WriteConfig("heatingpart=1\nthermometer=44\noverheatwarn=100000\nheatingrate=" +
                    std::string(c.rates) + "\n");
        host->Initialize(2);
        host->SetReverser(1);
        host->SetBrake(0);
        host->SetPower(3);
        Frame(1000);
        RunUntil(4000, 100);
        EXPECT_EQ(Panel(THERMOMETER), 3 * c.perStep);
    }
}

TEST_P(ListSettings, GearsFollowTheLatestRatioList)
{
    /* Four gears, then two: the gear-up key stops at the new last gear, and
     * the tachometer reads the new ratios. */
    const std::string keys = "traction=2\ntachometer=45\ngearindicator=46\ngearupkey=7\n";
    Start(keys + "gearratios=40,30,20,10\n");
    WriteConfig(keys + "gearratios=25,12\n");
    host->Initialize(2);
    Frame(1000, 10.0f, 0.0);
    const struct {
        int32_t gear, engineSpeed;
    } steps[] = {{1, 250}, {2, 120}, {2, 120}};
    for (const auto &step : steps) {
        host->KeyDown(7);
        Frame(now_ + 20);
        EXPECT_EQ(Panel(GEAR), step.gear);
        EXPECT_EQ(Panel(TACHOMETER), step.engineSpeed);
    }
}

TEST_P(ListSettings, VigilanceIntervalOfAnEmptyListIsZero)
{
    const std::string vigilance = "vigilance=1\nvigilancelamp=47\nindependentvigilance=1\n";
    Start(vigilance + "vigilanceinterval=10000,5000\n");
    WriteConfig(vigilance + "vigilanceinterval=\n");
    host->Initialize(2);
    host->SetPower(4);
    Frame(1000, 50.0f, 0.0);
    EXPECT_EQ(Panel(LAMP), 0) << "the first frame starts the wait";
    Frame(1001);
    EXPECT_EQ(Panel(LAMP), 1);
}

} // namespace
