/* Acceptance cases for the interval timer and the blinking lamps, seen
 * through the TPWS brake-demand and train-stop override lamps: the clock's
 * edge cases, catching up after a pause, blink periods of every kind, and
 * when the lamp element is written. */
#include <climits>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

/* Brake-demand lamp at panel 7; a train-stop beacon at danger trips it. */
const char *kDemand = "system=2\ntpwsbrakecancel=0\ntpwsresetkey=8\n";

struct Show {
    int32_t time;
    int32_t lamp;
};

class AcceptanceIndicator : public HostTest {
protected:
    void Expect(const std::vector<Show> &shows, int index = 7)
    {
        for (const Show &s : shows) {
            SCOPED_TRACE("frame at " + std::to_string(s.time));
            Frame(s.time);
            EXPECT_EQ(Panel(index), s.lamp);
        }
    }
};
HOST_TEST_SUITE(AcceptanceIndicator);

TEST_P(AcceptanceIndicator, BrakeDemandLampBlinks)
{
    struct Case {
        const char *name;
        const char *lamp;
        int32_t tripTime; // of the frame before the beacon
        std::vector<Show> shows;
    } cases[] = {
        {"each firing is due one period after the last was due",
         "7,500",
         1000,
         {{1300, 1}, {1600, 0}, {1900, 0}, {2200, 1}, {2500, 0}, {2800, 0}, {3100, 1}}},
        {"after a pause one firing per frame until caught up",
         "7,500",
         1000,
         {{3100, 0}, {3101, 1}, {3102, 0}, {3103, 1}, {3104, 1}, {3499, 1}, {3500, 0}}},
        {"the clock going back fires nothing until due again",
         "7,500",
         1000,
         {{1200, 1}, {800, 1}, {100, 1}, {1499, 1}, {1500, 0}}},
        {"a period of 0 changes the lamp in every frame",
         "7,0",
         1000,
         {{1000, 0}, {1020, 1}, {1040, 0}, {1040, 1}}},
        {"a negative period changes the lamp in every frame",
         "7,-100",
         1000,
         {{1020, 0}, {1040, 1}, {1060, 0}}},
        {"a third value changes nothing", "7,500,100", 1000, {{1499, 1}, {1500, 0}, {2000, 1}}},
        {"the clock wraps like a 32-bit number",
         "7,500",
         INT32_MAX - 600,
         {{INT32_MAX - 101, 1},
          {INT32_MAX - 100, 0},
          {INT32_MIN + 398, 0},
          {INT32_MIN + 399, 1},
          {INT32_MIN + 898, 1},
          {INT32_MIN + 899, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string(kDemand) + "tpwsindicator=" + c.lamp + "\n");
        Frame(c.tripTime, 50, 0);
        host->SetBeaconData(Beacon(44003, 0, 0));
        // The lamp reaches the panel in the next frame.
        EXPECT_EQ(Panel(7), 0);
        Expect(c.shows);
        Unload();
    }
}

/* A trip before the first frame starts the blink timer at clock 0, which is
 * "not started": the first frame starts it, and a first frame at clock 0
 * leaves it unstarted for one more frame. */
TEST_P(AcceptanceIndicator, BlinkTimerStartedAtClockZero)
{
    struct Case {
        const char *name;
        std::vector<Show> shows;
    } cases[] = {
        {"first frame at 1000", {{1000, 1}, {1499, 1}, {1500, 0}, {2000, 1}}},
        {"first frame at 0", {{0, 1}, {100, 1}, {599, 1}, {600, 0}, {1100, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string(kDemand) + "tpwsindicator=7,500\n");
        host->SetBeaconData(Beacon(44003, 0, 0));
        speed_ = 50;
        Expect(c.shows);
        Unload();
    }
}

/* A reset press while moving and while the lamp is dark lights it
 * steadily at once, in the next frame. */
TEST_P(AcceptanceIndicator, ResetPressLightsADarkLamp)
{
    Start(std::string(kDemand) + "tpwsindicator=7,500\n");
    Frame(1000, 50, 0);
    host->SetBeaconData(Beacon(44003, 0, 0));
    Expect({{1700, 0}});
    host->KeyDown(8);
    Expect({{1720, 1}, {2000, 1}, {2500, 1}, {3000, 1}});
}

/* The lamp element is written in every frame, also while nothing changes:
 * after the host switches arrays, the next frame shows the lamp again; and a
 * new lamp writes 0 over whatever another writer left in its element. */
TEST_P(AcceptanceIndicator, LampWrittenInEveryFrame)
{
    Start(std::string(kDemand) + "tpwsindicator=7\n");
    Frame(1000, 50, 0);
    host->SetBeaconData(Beacon(44003, 0, 0));
    Expect({{1020, 1}});
    host->NewArrays(0, 0);
    Expect({{1040, 1}});
    Unload();

    struct Case {
        const char *system;
        int32_t lamp;
    } cases[] = {{"system=2\n", 0}, {"system=3\n", 0}, {"system=5\n", 0}, {"system=0\n", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system);
        // The driver's reverser shares the element and writes 2 for reverse.
        Start(std::string(c.system) + "tpwsindicator=7,500\ntpwsindicator2=7,300\n"
                                      "reverserindex=7\n");
        host->SetReverser(-1);
        Expect({{1000, c.lamp}});
        Unload();
    }
}

} // namespace
