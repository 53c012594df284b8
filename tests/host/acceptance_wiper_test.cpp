/* Windscreen wiper blade and rain drops, driven through the exports. The
 * drops fall at random: the cases check what does not depend on where a
 * drop falls (counts, intervals, sounds, clearing under the blade). */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int kBlade = 20;
const int kWiperSound = 3;
const int kOn = 5, kOff = 6;
const int kDropStart = 100;
const int kDropSound = 30;

std::string Blade(int hold, int delay, int rate = 1000, const std::string &sound = "3")
{
    return "wiperindex=20\nwiperrate=" + std::to_string(rate) +
           "\nwiperholdposition=" + std::to_string(hold) +
           "\nwiperdelay=" + std::to_string(delay) + "\nwipersound=" + sound + "\n";
}

class AcceptanceWiper : public HostTest {
protected:
    /* One frame in which the host passes fresh arrays, so a sound element
     * reads SoundPlayOnce only if it was started in this very frame. */
    HandleCommand FreshFrame(int32_t time)
    {
        host->NewArrays(0, SoundStop);
        return Frame(time);
    }
    /* Blade positions at the given times, with frames every step ms up to
     * each (a step longer than the gaps makes one frame per time). */
    void ExpectBlade(const std::vector<std::pair<int, int>> &expect, int step)
    {
        for (const auto &e : expect) {
            RunUntil(e.first, step);
            EXPECT_EQ(Panel(kBlade), e.second) << "at " << e.first;
        }
    }
    int LitDrops(int count) const
    {
        int lit = 0;
        for (int k = 0; k < count; ++k)
            lit += Panel(kDropStart + k) == 1;
        return lit;
    }
};
HOST_TEST_SUITE(AcceptanceWiper);

/* Blade positions at given frames, one frame every 10 ms from 1000 on,
 * after the given keys were pressed at time 1000. */
TEST_P(AcceptanceWiper, BladePositionsOverTime)
{
    const struct {
        const char *name;
        std::string config;
        std::vector<int> keys;
        std::vector<std::pair<int, int>> expect; // time, position
    } cases[] = {
        {"parked blade rewrites its hold position on each step", Blade(40, 0), {},
         {{1005, 0}, {1010, 40}, {1500, 40}}},
        {"continuous from 0 runs a full cycle in 2 s", Blade(0, 0), {kOn},
         {{1010, 1}, {1500, 50}, {2000, 100}, {2010, 99}, {3000, 0}, {3010, 1}, {4000, 100}}},
        {"on key in continuous mode keeps it continuous", Blade(0, 0), {kOn, kOn},
         {{1010, 1}, {3000, 0}, {3010, 1}}},
        {"on then off with no delay: off", Blade(0, 0), {kOn, kOff}, {{1010, 0}, {2000, 0}}},
        {"intermittent sweeps at once, then rests 3 s", Blade(0, 3000), {kOn},
         {{1010, 1}, {2000, 100}, {3000, 0}, {3010, 0}, {6000, 0}, {6010, 1}, {7000, 100}}},
        {"two on keys with a delay: continuous", Blade(0, 3000), {kOn, kOn},
         {{1010, 1}, {3000, 0}, {3010, 1}}},
        {"down from continuous to intermittent waits first", Blade(0, 3000), {kOn, kOn, kOff},
         {{1010, 0}, {4000, 0}, {4010, 1}, {5000, 100}}},
        {"intermittent then off", Blade(0, 3000), {kOn, kOff}, {{1010, 0}, {3000, 0}}},
        {"continuous, off, off", Blade(0, 3000), {kOn, kOn, kOff, kOff}, {{1010, 0}, {5000, 0}}},
        {"off key in off mode does nothing", Blade(0, 0), {kOff, kOn},
         {{1010, 1}, {1500, 50}}},
        {"hold between the stops: sweeps go up and turn back at the hold", Blade(50, 0), {kOn},
         {{1010, 51}, {1500, 100}, {1510, 99}, {2000, 50}, {2010, 51}, {2500, 100}}},
        {"hold at 100: sweeps go down", Blade(100, 0), {kOn},
         {{1010, 99}, {2000, 0}, {2010, 1}, {3000, 100}, {3010, 99}}},
        {"hold above 100 parks at 100", Blade(150, 0), {},
         {{1010, 100}, {2000, 100}}},
        {"hold below 0 parks at 0", Blade(-5, 0), {kOn},
         {{1010, 1}, {2000, 100}, {3000, 0}}},
        {"rate below 100: 20 units every frame", Blade(0, 0, 99), {kOn},
         {{1010, 20}, {1020, 40}, {1050, 100}, {1060, 80}}},
        {"rate 0: 20 units every frame", Blade(0, 0, 0), {kOn},
         {{1010, 20}, {1020, 40}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(1000, 0, 0);
        for (int key : c.keys)
            host->KeyDown(key);
        ExpectBlade(c.expect, 10);
    }
}

/* Off in mid-sweep: the blade runs on to the hold position, reversing at
 * the far stop, and parks there. */
TEST_P(AcceptanceWiper, OffInMidSweepRunsOnToTheHoldPosition)
{
    Start(Blade(0, 0));
    Frame(1000, 0, 0);
    host->KeyDown(kOn);
    RunUntil(1500, 10);
    ASSERT_EQ(Panel(kBlade), 50);
    host->KeyDown(kOff);
    ExpectBlade({{1510, 51}, {2000, 100}, {2010, 99}, {3000, 0}, {3010, 0}, {5000, 0}}, 10);
}

/* A frame longer than 20 step intervals makes 20 steps and loses the
 * interval of the 21st; later frames catch up 20 steps at a time. */
TEST_P(AcceptanceWiper, AtMostTwentyStepsPerFrame)
{
    Start(Blade(0, 0));
    Frame(1000, 0, 0);
    host->KeyDown(kOn);
    ExpectBlade({{1500, 20}, {1501, 40}, {1502, 48}, {1503, 48}, {1510, 49}}, 1000);
}

/* Frames in which the wiper sound starts during two full cycles. */
TEST_P(AcceptanceWiper, WiperSoundAtSweepStartAndOptionallyAtTheStops)
{
    const struct {
        const char *name;
        std::string config;
        std::set<int> starts;
    } cases[] = {
        {"one value: sweep start only", Blade(0, 0, 1000, "3"), {1010, 3010}},
        {"second value: also at the far stop", Blade(0, 0, 1000, "3,0"),
         {1010, 2010, 3010, 4010}},
        {"hold at 100 with second value: at 0 too", Blade(100, 0, 1000, "3,7"),
         {1010, 2010, 3010, 4010}},
        {"intermittent: sweep start only", Blade(0, 1500, 1000, "3"), {1010, 4510}},
        {"no sound index", Blade(0, 0, 1000, "-1,1"), {}},
        {"hold between the stops: at each arrival", Blade(50, 0, 1000, "3"),
         {1010, 2010, 3010, 4010}},
        {"hold between the stops, second value: also at 100", Blade(50, 0, 1000, "3,1"),
         {1010, 1510, 2010, 2510, 3010, 3510, 4010, 4510}},

    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(1000, 0, 0);
        host->KeyDown(kOn);
        std::set<int> starts;
        for (int t = 1010; t <= 4990; t += 10) {
            FreshFrame(t);
            if (Sound(kWiperSound) == SoundPlayOnce)
                starts.insert(t);
        }
        EXPECT_EQ(starts, c.starts);
    }
}

/* Rain 100 without a blade: the first drop falls in the frame after the
 * beacon, every event shows exactly one new drop until all are shown, each
 * event starts the drop sound, and events are 120 ... 279 ms apart. */
TEST_P(AcceptanceWiper, RainFillsTheScreenAtItsRate)
{
    const struct {
        int rain;
        int low, high;
    } cases[] = {{100, 120, 279}, {50, 240, 559}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rain);
        Start("numberofdrops=10\ndropstartindex=100\ndropsound=30\n");
        Frame(1000, 0, 0);
        host->SetBeaconData(Beacon(21, 0, c.rain));
        std::vector<int> events;
        std::vector<int> shown;
        int lit = 0;
        for (int t = 1001; t <= 1000 + 20 * c.high; ++t) {
            FreshFrame(t);
            const int litNow = LitDrops(10);
            if (Sound(kDropSound) == SoundPlayOnce) {
                events.push_back(t);
                shown.push_back(litNow);
                lit += litNow;
            } else {
                EXPECT_EQ(litNow, 0) << "drop without event at " << t;
            }
        }
        ASSERT_GE(events.size(), 12u);
        // the beacon at 1000 starts the timer with no interval: the first
        // event comes in the next frame, the second one interval after 1000
        EXPECT_EQ(events[0], 1001);
        EXPECT_GE(events[1] - 1000, c.low);
        EXPECT_LE(events[1] - 1000, c.high);
        for (size_t i = 2; i < events.size(); ++i) {
            EXPECT_GE(events[i] - events[i - 1], c.low);
            EXPECT_LE(events[i] - events[i - 1], c.high);
        }
        // the fresh arrays wipe every shown drop, yet a drop is taken from
        // the hidden ones only: ten events show one, the rest none
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], i < 10 ? 1 : 0) << "event " << i;
        EXPECT_EQ(lit, 10);
    }
}

/* Drops stay on the screen without a blade, also after the rain stops;
 * rain beacons out of range change nothing. */
TEST_P(AcceptanceWiper, DropsStayWithoutABlade)
{
    Start("numberofdrops=10\ndropstartindex=100\n");
    Frame(1000, 0, 0);
    host->SetBeaconData(Beacon(21, 0, 100));
    RunUntil(1500, 10);
    const int early = LitDrops(10);
    EXPECT_GE(early, 2);
    EXPECT_LE(early, 5);
    host->SetBeaconData(Beacon(21, 0, 101));
    host->SetBeaconData(Beacon(21, 0, -1));
    RunUntil(6000, 10);
    EXPECT_EQ(LitDrops(10), 10);
    host->SetBeaconData(Beacon(21, 0, 0));
    RunUntil(20000, 100);
    EXPECT_EQ(LitDrops(10), 10);
    EXPECT_EQ(Panel(kDropStart + 10), 0);
    EXPECT_EQ(Panel(kDropStart - 1), 0);
}

/* No rain, rain 0, out-of-range rain and no drops give no drop events. */
TEST_P(AcceptanceWiper, NoDropEventsWithoutRainOrDrops)
{
    const struct {
        const char *name;
        std::string config;
        std::vector<int> beacons;
    } cases[] = {
        {"no beacon", "numberofdrops=10\ndropstartindex=100\ndropsound=30\n", {}},
        {"rain 0", "numberofdrops=10\ndropstartindex=100\ndropsound=30\n", {0}},
        {"rain 101", "numberofdrops=10\ndropstartindex=100\ndropsound=30\n", {101}},
        {"rain -1", "numberofdrops=10\ndropstartindex=100\ndropsound=30\n", {-1}},
        {"rain stops", "numberofdrops=10\ndropstartindex=100\ndropsound=30\n", {100, 0}},
        {"no drops", "numberofdrops=0\ndropstartindex=100\ndropsound=30\n", {100}},
        {"negative count", "numberofdrops=-5\ndropstartindex=100\ndropsound=30\n", {100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(1000, 0, 0);
        for (int rain : c.beacons)
            host->SetBeaconData(Beacon(21, 0, rain));
        for (int t = 1010; t <= 3000; t += 10) {
            FreshFrame(t);
            ASSERT_NE(Sound(kDropSound), SoundPlayOnce) << "at " << t;
            ASSERT_EQ(LitDrops(10), 0) << "at " << t;
        }
    }
}

/* Rain 1: events 12 s to just under 28 s apart. */
TEST_P(AcceptanceWiper, LightRainIsSlow)
{
    Start("numberofdrops=10\ndropstartindex=100\n");
    Frame(1000, 0, 0);
    host->SetBeaconData(Beacon(21, 0, 1));
    std::vector<int> events;
    int lit = 0;
    for (int t = 1100; t <= 1000 + 4 * 28000; t += 100) {
        Frame(t);
        if (LitDrops(10) != lit) {
            lit = LitDrops(10);
            events.push_back(t);
        }
    }
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], 1100);
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_GT(events[i] - events[i - 1], 12000 - 100);
        EXPECT_LT(events[i] - events[i - 1], 28000 + 100);
    }
}

/* The drop sound: one of the n sounds from the index on each event; a
 * count of 0 or below counts as one sound. */
TEST_P(AcceptanceWiper, DropSoundChoice)
{
    const struct {
        std::string sound;
        int first, count;
    } cases[] = {{"30", 30, 1}, {"30,3", 30, 3}, {"30,1", 30, 1}, {"30,0", 30, 1},
                 {"30,-4", 30, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sound);
        Start("numberofdrops=4\ndropstartindex=100\ndropsound=" + c.sound + "\n");
        Frame(1000, 0, 0);
        host->SetBeaconData(Beacon(21, 0, 100));
        std::set<int> used;
        int events = 0;
        for (int t = 1010; t <= 15000; t += 10) {
            FreshFrame(t);
            int started = 0;
            for (int s = c.first - 2; s < c.first + c.count + 2; ++s) {
                if (Sound(s) == SoundPlayOnce) {
                    ++started;
                    used.insert(s);
                    EXPECT_GE(s, c.first);
                    EXPECT_LT(s, c.first + c.count);
                }
            }
            EXPECT_LE(started, 1) << "at " << t;
            events += started;
        }
        EXPECT_GE(events, 50);
        // a random choice among three hits more than one of them in 50 events
        EXPECT_EQ(used.size() > 1, c.count > 1);
    }
}

/* A parked blade steps once and clears the drop under its hold position:
 * drop k is under positions k * 10 ... k * 10 + 9, drop 9 also under 100.
 * All ten drops are shown first while the blade is far from its next step. */
TEST_P(AcceptanceWiper, BladeClearsTheDropUnderIt)
{
    const struct {
        int hold, drop;
    } cases[] = {{0, 0}, {9, 0}, {10, 1}, {50, 5}, {89, 8}, {90, 9}, {100, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hold);
        Start("wiperindex=20\nwiperrate=2000000000\nwiperholdposition=" +
              std::to_string(c.hold) + "\nnumberofdrops=10\ndropstartindex=100\n");
        Frame(1000, 0, 0);
        host->SetBeaconData(Beacon(21, 0, 100));
        RunUntil(8000, 10);
        ASSERT_EQ(LitDrops(10), 10);
        host->SetBeaconData(Beacon(21, 0, 0));
        EXPECT_EQ(Panel(kBlade), 0); // no step yet
        Frame(1000 + 20000000);
        EXPECT_EQ(Panel(kBlade), c.hold);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(Panel(kDropStart + k), k == c.drop ? 0 : 1) << "drop " << k;
        // the cleared drop is the only hidden one: the next drop is it again
        host->SetBeaconData(Beacon(21, 0, 100));
        Frame(now_ + 1);
        EXPECT_EQ(LitDrops(10), 10);
    }
}

/* A sweeping blade in heavy rain: once the rain stops, one full cycle
 * leaves the screen clear. */
TEST_P(AcceptanceWiper, SweepingBladeClearsTheScreen)
{
    Start(Blade(0, 0) + "numberofdrops=10\ndropstartindex=100\n");
    Frame(1000, 0, 0);
    host->SetBeaconData(Beacon(21, 0, 100));
    host->KeyDown(kOn);
    int most = 0;
    for (int t = 1010; t <= 11000; t += 10) {
        Frame(t);
        most = std::max(most, LitDrops(10));
    }
    EXPECT_GE(most, 2);
    host->SetBeaconData(Beacon(21, 0, 0));
    RunUntil(15000, 10);
    EXPECT_EQ(LitDrops(10), 0);
}

/* Without a blade index the blade does not run and drops stay. */
TEST_P(AcceptanceWiper, NoBladeIndexNoBlade)
{
    Start("wiperindex=-1\nwipersound=3,1\nnumberofdrops=10\ndropstartindex=100\n");
    Frame(1000, 0, 0);
    host->KeyDown(kOn);
    host->SetBeaconData(Beacon(21, 0, 100));
    RunUntil(6000, 10);
    EXPECT_EQ(LitDrops(10), 10);
    EXPECT_EQ(Panel(kBlade), 0);
    for (int t = 6010; t <= 9000; t += 10) {
        FreshFrame(t);
        ASSERT_NE(Sound(kWiperSound), SoundPlayOnce) << "at " << t;
    }
}

/* Drops beyond the panel never show; the ones inside it all do. */
TEST_P(AcceptanceWiper, DropsBeyondThePanelFallUnseen)
{
    Start("numberofdrops=10\ndropstartindex=250\n");
    Frame(1000, 0, 0);
    host->SetBeaconData(Beacon(21, 0, 100));
    RunUntil(12000, 10);
    for (int i = 250; i < 256; ++i)
        EXPECT_EQ(Panel(i), 1) << i;
    EXPECT_EQ(Panel(249), 0);
}

/* Re-initialisation parks the blade at the hold position in the off mode;
 * its step timer starts afresh with the first frame after it, and until
 * its first step the panel shows where the blade was last drawn. */
TEST_P(AcceptanceWiper, ReinitialisationParksTheBlade)
{
    Start(Blade(40, 0));
    Frame(1000, 0, 0);
    host->KeyDown(kOn);
    RunUntil(1300, 10);
    ASSERT_EQ(Panel(kBlade), 70);
    host->Initialize(2);
    ExpectBlade({{1305, 70}, {1310, 70}, {1315, 40}, {2000, 40}}, 1000);
}

/* A rain beacon restarts the drop timer: the next frame has a drop event
 * whatever the interval in force. */
TEST_P(AcceptanceWiper, RainBeaconBringsTheNextDropAtOnce)
{
    Start("numberofdrops=10\ndropstartindex=100\ndropsound=30\n");
    Frame(1000, 0, 0);
    host->SetBeaconData(Beacon(21, 0, 100));
    std::vector<int> events;
    for (int t = 1001; t <= 1100; ++t) {
        if (t == 1050)
            host->SetBeaconData(Beacon(21, 0, 50));
        FreshFrame(t);
        if (Sound(kDropSound) == SoundPlayOnce)
            events.push_back(t);
    }
    EXPECT_EQ(events, (std::vector<int>{1001, 1050}));
}

/* Which drop falls is random, but only among the first
 * floor(hidden * 0.8 + 1) of the hidden drops, in an order that each shown
 * and each cleared drop changes in a fixed way. The case follows that order
 * from the drops it sees and checks every new drop against it; a blade step
 * in between clears one drop, which must then sit last among the hidden
 * ones, out of reach of the next drop. */
class DropOrder {
public:
    DropOrder(int start, int count) : unused_(count)
    {
        for (int k = 0; k < count; ++k)
            list_.push_back(start + k);
    }
    int Hidden() const { return unused_; }
    /* The element that lit up at a drop event. */
    void Shown(int element)
    {
        const int j = Entry(element);
        EXPECT_LT(j, static_cast<int>(unused_ * 0.8 + 1.0)) << "element " << element;
        EXPECT_LT(j, unused_) << "element " << element;
        std::swap(list_[j], list_[unused_ - 1]);
        --unused_;
    }
    /* The element that the blade cleared while it was lit. */
    void Cleared(int element)
    {
        const int p = Entry(element);
        ASSERT_GE(p, unused_);
        std::swap(list_[p], list_[unused_]);
        ++unused_;
    }

private:
    int Entry(int element) const
    {
        for (size_t i = 0; i < list_.size(); ++i)
            if (list_[i] == element)
                return static_cast<int>(i);
        ADD_FAILURE() << "no drop at element " << element;
        return 0;
    }
    std::vector<int> list_;
    int unused_;
};

TEST_P(AcceptanceWiper, DropsFallInTheirFixedOrder)
{
    const int count = 40;
    for (int hold = 0; hold <= 100; hold += 10) {
        SCOPED_TRACE(hold);
        Start("wiperindex=20\nwiperrate=2000000000\nwiperholdposition=" +
              std::to_string(hold) + "\nnumberofdrops=40\ndropstartindex=100\n");
        DropOrder order(kDropStart, count);
        std::vector<int> lit(count, 0);
        // runs frames, hands every newly lit drop to the model
        auto observe = [&](int from, int until) {
            for (int t = from; t <= until; t += 10) {
                Frame(t);
                int fresh = 0;
                for (int k = 0; k < count; ++k) {
                    const int now = Panel(kDropStart + k);
                    if (now == 1 && lit[k] == 0) {
                        ++fresh;
                        order.Shown(kDropStart + k);
                    }
                    EXPECT_FALSE(now == 0 && lit[k] == 1) << "drop " << k << " vanished";
                    lit[k] = now;
                }
                EXPECT_LE(fresh, 1) << "at " << t;
            }
        };
        Frame(1000, 0, 0);
        host->SetBeaconData(Beacon(21, 0, 100));
        observe(1010, 4500); // 13 to 30 drops
        ASSERT_GE(count - order.Hidden(), 10);
        ASSERT_GT(order.Hidden(), 0);
        host->SetBeaconData(Beacon(21, 0, 0));
        // one blade step clears the drop under the hold position
        const int under = kDropStart + std::min(hold * count / 100, count - 1);
        const int wasLit = Panel(under);
        Frame(1000 + 20000000);
        EXPECT_EQ(Panel(under), 0);
        for (int k = 0; k < count; ++k) {
            if (kDropStart + k != under) {
                EXPECT_EQ(Panel(kDropStart + k), lit[k]) << "drop " << k;
            }
        }
        if (wasLit)
            order.Cleared(under);
        lit[under - kDropStart] = 0;
        host->SetBeaconData(Beacon(21, 0, 100));
        observe(now_ + 1, now_ + 1 + 9000);
        EXPECT_EQ(order.Hidden(), 0);
    }
}

} // namespace
