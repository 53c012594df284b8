/* Windscreen wipers: blade timing, the modes through the two keys, the hold
 * position, the wiper sound, and what the blade does to the rain drops. The
 * drops fall at random: the cases check what does not depend on where a
 * drop falls (counts, intervals, sounds, clearing under the blade). */
#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int BLADE = 20;
const int WIPER_SOUND = 3;
const int ON = 5, OFF = 6;

class Wiper : public HostTest {
protected:
    /* Blade on panel element 20, one unit every 10 ms unless the config
     * says otherwise; the first frame at 1000 starts the blade's clock. */
    void StartWiper(const std::string &config)
    {
        Start("wiperindex=20\nwipersound=3\n" + config);
        Frame(1000);
    }

    /* Frames every 20 ms up to time; the times of the frames in which the
     * wiper sound was started. Each frame gets fresh host arrays, which the
     * plug-in fills from its own before the frame's steps, so a started
     * sound is one started in that frame. */
    std::vector<int32_t> SoundStartsUntil(int32_t time)
    {
        std::vector<int32_t> starts;
        while (now_ < time) {
            FreshArrays(SoundStop);
            if (Sound(WIPER_SOUND) == SoundPlayOnce)
                starts.push_back(now_);
        }
        return starts;
    }

    /* The blade position after each of the given frame times, with frames
     * every step ms up to each (a step longer than the gaps makes one frame
     * per time). */
    void ExpectBlade(const std::vector<std::pair<int32_t, int32_t>> &expected, int32_t step = 20)
    {
        for (const auto &[time, position] : expected) {
            RunUntil(time, step);
            EXPECT_EQ(Panel(BLADE), position) << "at " << time << " ms";
        }
    }
};
HOST_TEST_SUITE(Wiper);

TEST_P(Wiper, ContinuousSweepTakesTwoSecondsAtTheDefaultRate)
{
    StartWiper("");
    host->KeyDown(ON);
    ExpectBlade({{1020, 2}, {1500, 50}, {2000, 100}, {2020, 98}, {3000, 0}, {3020, 2}, {5000, 0}});
}

TEST_P(Wiper, StepIntervalAndTheTwentyStepCap)
{
    struct Case {
        const char *name;
        const char *rate;
        std::vector<std::pair<int32_t, int32_t>> frames; /* time, position */
    };
    const Case cases[] = {
        {"frame one interval short of a step", "1000", {{1009, 0}, {1010, 1}, {1019, 1}}},
        {"exactly twenty intervals", "1000", {{1200, 20}, {1210, 21}}},
        /* 21 intervals consumed, one of them lost; the rest come later. */
        {"frame of fifty intervals", "1000", {{1500, 20}, {1510, 40}, {1520, 50}, {1530, 51}}},
        {"slow blade", "2000", {{1020, 1}, {1039, 1}, {1040, 2}}},
        {"rate below 100: interval 0", "99", {{1001, 20}, {1002, 40}}},
        {"negative rate", "-500", {{1001, 20}, {1002, 40}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartWiper(std::string("wiperrate=") + c.rate + "\n");
        host->KeyDown(ON);
        for (const auto &[time, position] : c.frames) {
            Frame(time);
            EXPECT_EQ(Panel(BLADE), position) << "at " << time << " ms";
        }
    }
}

TEST_P(Wiper, KeysStepThroughTheModes)
{
    /* Hold position 0, a full sweep takes 2 s; the blade is probed while
     * it should be on its first sweep, just after its return, and a second
     * after that. Intermittent rests 3 s from its return. */
    struct Case {
        std::vector<int> keys;
        int32_t delay;
        int32_t at1040, at3040, at4040;
    };
    const Case cases[] = {
        {{}, 3000, 0, 0, 0},
        {{OFF}, 3000, 0, 0, 0},
        {{ON}, 3000, 4, 0, 0},                 /* intermittent: sweeps at once, then rests */
        {{ON, ON}, 3000, 4, 4, 96},            /* continuous */
        {{ON, ON, ON}, 3000, 4, 4, 96},        /* stays continuous */
        {{ON, OFF}, 3000, 0, 0, 0},            /* back off */
        {{ON, ON, OFF}, 3000, 0, 0, 4},        /* intermittent, resting first */
        {{ON, ON, OFF, OFF}, 3000, 0, 0, 0},
        {{ON, OFF, ON}, 3000, 4, 0, 0},
        {{ON, ON, OFF, ON}, 3000, 4, 4, 96},
        {{ON}, 0, 4, 4, 96},                   /* without a delay: straight to continuous */
        {{ON, OFF}, 0, 0, 0, 0},
        {{ON, ON, OFF}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::string keys;
        for (int key : c.keys)
            keys += key == ON ? "on " : "off ";
        SCOPED_TRACE("keys " + keys + "with wiperdelay=" + std::to_string(c.delay));
        StartWiper("wiperdelay=" + std::to_string(c.delay) + "\n");
        Keys(c.keys);
        ExpectBlade({{1040, c.at1040}, {3040, c.at3040}, {4040, c.at4040}});
    }
}

TEST_P(Wiper, IntermittentRestsAtTheHoldPositionFromItsArrival)
{
    StartWiper("wiperdelay=3000\n");
    host->KeyDown(ON);
    /* Back at 0 at 3000; the rest starts with the next step's frame. */
    ExpectBlade({{3000, 0}, {6000, 0}, {6020, 2}, {7000, 100}, {8000, 0}, {11000, 0}, {11020, 2}});
}

TEST_P(Wiper, ModeChangesWhileRunning)
{
    struct Key {
        int32_t time;
        int key;
    };
    struct Case {
        const char *name;
        const char *config;
        std::vector<Key> keys; /* pressed after the frame at their time */
        std::vector<std::pair<int32_t, int32_t>> blade; /* time, position */
    };
    /* One unit every 10 ms, frames every 20 ms. */
    const Case cases[] = {
        /* Parked at 50: out to 100, back, rest 1 s from the arrival, out again. */
        {"intermittent, hold 50", "wiperholdposition=50\nwiperdelay=1000\n", {{1000, ON}},
         {{1020, 52}, {1500, 100}, {2000, 50}, {2020, 50}, {3000, 50}, {3020, 52}, {3500, 100}}},
        /* Parked at 100: each sweep goes down first and rests back at 100. */
        {"intermittent, hold 100", "wiperholdposition=100\nwiperdelay=1000\n", {{1000, ON}},
         {{1020, 98}, {2000, 0}, {3000, 100}, {3020, 100}, {4000, 100}, {4020, 98}}},
        /* A rest cut short by continuous mode: the sweep starts at once. */
        {"rest ended by the on key", "wiperdelay=3000\n", {{1000, ON}, {3500, ON}},
         {{3000, 0}, {3500, 0}, {3520, 2}, {4500, 100}}},
        /* Off in mid-rest and on again: the new pause counts as over. */
        {"rest ended by off and on", "wiperdelay=3000\n", {{1000, ON}, {3500, OFF}, {3600, ON}},
         {{3500, 0}, {3600, 0}, {3620, 2}}},
        /* Down to intermittent in mid-sweep: the sweep ends, then the rest. */
        {"continuous to intermittent", "wiperdelay=3000\n", {{1000, ON}, {1001, ON}, {1500, OFF}},
         {{2000, 100}, {3000, 0}, {6000, 0}, {6020, 2}}},
        /* Up to continuous in mid-sweep: no rest at the return. */
        {"intermittent to continuous", "wiperdelay=3000\n", {{1000, ON}, {1500, ON}},
         {{3000, 0}, {3020, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartWiper(c.config);
        size_t key = 0, check = 0;
        while (check < c.blade.size()) {
            if (now_ == c.blade[check].first) {
                EXPECT_EQ(Panel(BLADE), c.blade[check].second) << "at " << now_ << " ms";
                check++;
            }
            for (; key < c.keys.size() && c.keys[key].time <= now_; key++)
                host->KeyDown(c.keys[key].key);
            Frame(now_ + 20 - now_ % 20);
        }
    }
}

TEST_P(Wiper, OnKeyFromOffSweepsAtOnceWhateverTheClock)
{
    /* Including the clock times at which the already-over pause would
     * land on the stopped marker or on an unstarted timer. */
    for (int32_t time : {999, 1000, 1001, 1002, 123456}) {
        SCOPED_TRACE("key at " + std::to_string(time));
        Start("wiperindex=20\nwiperdelay=1000\n");
        Frame(time);
        host->KeyDown(ON);
        Frame(time + 20);
        EXPECT_EQ(Panel(BLADE), 2);
    }
}

TEST_P(Wiper, OffKeyInMidSweepParksAtTheHoldPosition)
{
    struct Case {
        const char *name;
        int32_t hold;
        int32_t offAt; /* -1: never */
        std::vector<std::pair<int32_t, int32_t>> after;
    };
    const Case cases[] = {
        {"hold 0, off on the way out", 0, 1500,
         {{2000, 100}, {2020, 98}, {3000, 0}, {3020, 0}, {4000, 0}}},
        {"hold 30, off on the way out", 30, 1300,
         {{1700, 100}, {1720, 98}, {2400, 30}, {2420, 30}, {3000, 30}}},
        {"hold 30, off on the way back", 30, 2000, {{2400, 30}, {2420, 30}, {3000, 30}}},
        {"hold 30, never off: the next sweep starts at once", 30, -1,
         {{1700, 100}, {2400, 30}, {2420, 32}}},
        {"hold 100, off on the way out", 100, 1200,
         {{2000, 0}, {2020, 2}, {3000, 100}, {3020, 100}, {4000, 100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartWiper("wiperholdposition=" + std::to_string(c.hold) + "\n");
        host->KeyDown(ON);
        if (c.offAt != -1) {
            RunUntil(c.offAt);
            host->KeyDown(OFF);
        }
        for (const auto &[time, position] : c.after) {
            RunUntil(time);
            EXPECT_EQ(Panel(BLADE), position) << "at " << time << " ms";
        }
    }
}

TEST_P(Wiper, SoundAtSweepStartsAndWithASecondValueAtEndStops)
{
    struct Case {
        const char *name;
        const char *config;
        std::vector<int> keys;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        {"hold 0", "", {ON}, {1020, 3020}},
        {"hold 0, second value", "wipersound=3,0\n", {ON}, {1020, 2020, 3020, 4020}},
        {"hold 50", "wiperholdposition=50\n", {ON}, {1020, 2020, 3020, 4020}},
        {"hold 50, second value", "wiperholdposition=50\nwipersound=3,1\n", {ON},
         {1020, 1520, 2020, 2520, 3020, 3520, 4020}},
        {"parked", "wipersound=3,1\n", {}, {}},
        {"intermittent", "wiperdelay=1000\n", {ON}, {1020, 4020}},
        {"switched on and straight off", "wipersound=3,1\n", {ON, OFF}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartWiper(c.config);
        Keys(c.keys);
        EXPECT_EQ(SoundStartsUntil(4040), c.starts);
    }
}

TEST_P(Wiper, SwitchedOffInMidSweepSoundsOnlyAtTheEndStop)
{
    StartWiper("wipersound=3,1\n");
    host->KeyDown(ON);
    RunUntil(1500);
    host->KeyDown(OFF);
    EXPECT_EQ(SoundStartsUntil(5000), std::vector<int32_t>{2020});
}

TEST_P(Wiper, NoSoundIndexNoSound)
{
    Start("wiperindex=20\nwipersound=-1,1\n");
    Frame(1000);
    host->KeyDown(ON);
    while (now_ < 4000) {
        FreshArrays(SoundStop);
        for (int i = 0; i < ATS_ARRAY_SIZE; i++)
            ASSERT_EQ(Sound(i), SoundStop) << "sound " << i << " at " << now_;
    }
}

TEST_P(Wiper, AParkedBladeStillWritesAtEveryStep)
{
    /* The reminder lamp shares an element with the blade or with the drop
     * under it; one blade step a second. Parked, the blade still writes its
     * position and wipes its drop's element at every step, but only then. */
    struct Case {
        const char *name;
        const char *config;
        int element;
        int32_t written; /* what each step writes there */
    };
    const Case cases[] = {
        {"blade position", "wiperholdposition=30\nreminderindicator=20\n", BLADE, 30},
        {"drop under the blade", "dropstartindex=100\nnumberofdrops=10\nreminderindicator=100\n",
         100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartWiper(std::string("wiperrate=100000\nreminderkey=7\n") + c.config);
        for (int32_t step = 2000; step <= 4000; step += 1000) {
            RunUntil(step - 20);
            host->KeyDown(7); /* sets the reminder: 1 */
            Frame(step - 10);
            EXPECT_EQ(Panel(c.element), 1) << "before the step at " << step;
            Frame(step);
            EXPECT_EQ(Panel(c.element), c.written) << "at the step at " << step;
            host->KeyDown(7); /* clears it for the next round */
        }
    }
}

TEST_P(Wiper, HoldPositionOutsideTheSweepIsTakenAsTheNearestEndStop)
{
    struct Case {
        const char *hold;
        int32_t parked;
    };
    for (const Case &c : {Case{"150", 100}, Case{"-20", 0}, Case{"2147483647", 100},
                          Case{"-2147483648", 0}, Case{"100", 100}}) {
        SCOPED_TRACE(std::string("wiperholdposition=") + c.hold);
        StartWiper(std::string("wiperholdposition=") + c.hold + "\n");
        Frame(1020);
        EXPECT_EQ(Panel(BLADE), c.parked);
        /* Running, it sweeps the whole screen and never leaves it. */
        host->KeyDown(ON);
        int32_t lowest = 100, highest = 0;
        while (now_ < 5000) {
            Frame(now_ + 20);
            lowest = std::min(lowest, Panel(BLADE));
            highest = std::max(highest, Panel(BLADE));
        }
        EXPECT_EQ(lowest, 0);
        EXPECT_EQ(highest, 100);
        /* Switched off, it parks there again. */
        host->KeyDown(OFF);
        RunUntil(8000);
        EXPECT_EQ(Panel(BLADE), c.parked);
    }
}

TEST_P(Wiper, InitialisationParksTheBladeAndSwitchesItOff)
{
    StartWiper("wiperholdposition=10\n");
    host->KeyDown(ON);
    RunUntil(1500);
    EXPECT_EQ(Panel(BLADE), 60);
    host->Initialize(2);
    /* The blade's clock starts again with the first frame, which makes no
     * step: the panel shows the fresh start's 0 until the blade is drawn
     * at its hold position. */
    ExpectBlade({{1520, 0}, {1540, 10}, {3000, 10}});
    host->KeyDown(ON);
    ExpectBlade({{3020, 12}});
}

/* Rain drops: panel elements 100 ... 109, drop sound 7. */
/* The blade on element 20 with its hold position, delay, rate and sound. */
std::string BladeConfig(int hold, int delay, int rate = 1000, const std::string &sound = "3")
{
    return "wiperindex=20\nwiperrate=" + std::to_string(rate) +
           "\nwiperholdposition=" + std::to_string(hold) +
           "\nwiperdelay=" + std::to_string(delay) + "\nwipersound=" + sound + "\n";
}

/* Blade positions at given frames, one frame every 10 ms from 1000 on,
 * after the given keys were pressed at time 1000. */
TEST_P(Wiper, BladePositionsOverTime)
{
    const struct {
        const char *name;
        std::string config;
        std::vector<int> keys;
        std::vector<std::pair<int, int>> expect; /* time, position */
    } cases[] = {
        {"parked blade rewrites its hold position on each step", BladeConfig(40, 0), {},
         {{1005, 0}, {1010, 40}, {1500, 40}}},
        {"continuous from 0 runs a full cycle in 2 s", BladeConfig(0, 0), {ON},
         {{1010, 1}, {1500, 50}, {2000, 100}, {2010, 99}, {3000, 0}, {3010, 1}, {4000, 100}}},
        {"on key in continuous mode keeps it continuous", BladeConfig(0, 0), {ON, ON},
         {{1010, 1}, {3000, 0}, {3010, 1}}},
        {"on then off with no delay: off", BladeConfig(0, 0), {ON, OFF}, {{1010, 0}, {2000, 0}}},
        {"intermittent sweeps at once, then rests 3 s", BladeConfig(0, 3000), {ON},
         {{1010, 1}, {2000, 100}, {3000, 0}, {3010, 0}, {6000, 0}, {6010, 1}, {7000, 100}}},
        {"two on keys with a delay: continuous", BladeConfig(0, 3000), {ON, ON},
         {{1010, 1}, {3000, 0}, {3010, 1}}},
        {"down from continuous to intermittent waits first", BladeConfig(0, 3000), {ON, ON, OFF},
         {{1010, 0}, {4000, 0}, {4010, 1}, {5000, 100}}},
        {"intermittent then off", BladeConfig(0, 3000), {ON, OFF}, {{1010, 0}, {3000, 0}}},
        {"continuous, off, off", BladeConfig(0, 3000), {ON, ON, OFF, OFF}, {{1010, 0}, {5000, 0}}},
        {"off key in off mode does nothing", BladeConfig(0, 0), {OFF, ON},
         {{1010, 1}, {1500, 50}}},
        {"hold between the stops: sweeps go up and turn back at the hold", BladeConfig(50, 0), {ON},
         {{1010, 51}, {1500, 100}, {1510, 99}, {2000, 50}, {2010, 51}, {2500, 100}}},
        {"hold at 100: sweeps go down", BladeConfig(100, 0), {ON},
         {{1010, 99}, {2000, 0}, {2010, 1}, {3000, 100}, {3010, 99}}},
        {"hold above 100 parks at 100", BladeConfig(150, 0), {},
         {{1010, 100}, {2000, 100}}},
        {"hold below 0 parks at 0", BladeConfig(-5, 0), {ON},
         {{1010, 1}, {2000, 100}, {3000, 0}}},
        {"rate below 100: 20 units every frame", BladeConfig(0, 0, 99), {ON},
         {{1010, 20}, {1020, 40}, {1050, 100}, {1060, 80}}},
        {"rate 0: 20 units every frame", BladeConfig(0, 0, 0), {ON},
         {{1010, 20}, {1020, 40}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StartWiper(c.config);
        for (int key : c.keys)
            host->KeyDown(key);
        ExpectBlade(c.expect, 10);
    }
}

/* Off in mid-sweep: the blade runs on to the hold position, reversing at
 * the far stop, and parks there. */
TEST_P(Wiper, OffInMidSweepRunsOnToTheHoldPosition)
{
    StartWiper(BladeConfig(0, 0));
    host->KeyDown(ON);
    RunUntil(1500, 10);
    ASSERT_EQ(Panel(BLADE), 50);
    host->KeyDown(OFF);
    ExpectBlade({{1510, 51}, {2000, 100}, {2010, 99}, {3000, 0}, {3010, 0}, {5000, 0}}, 10);
}

/* A frame longer than 20 step intervals makes 20 steps and loses the
 * interval of the 21st; later frames catch up 20 steps at a time. */
TEST_P(Wiper, AtMostTwentyStepsPerFrame)
{
    StartWiper(BladeConfig(0, 0));
    host->KeyDown(ON);
    ExpectBlade({{1500, 20}, {1501, 40}, {1502, 48}, {1503, 48}, {1510, 49}}, 1000);
}

/* Frames in which the wiper sound starts during two full cycles. */
TEST_P(Wiper, WiperSoundAtSweepStartAndOptionallyAtTheStops)
{
    const struct {
        const char *name;
        std::string config;
        std::set<int> starts;
    } cases[] = {
        {"one value: sweep start only", BladeConfig(0, 0, 1000, "3"), {1010, 3010}},
        {"second value: also at the far stop", BladeConfig(0, 0, 1000, "3,0"),
         {1010, 2010, 3010, 4010}},
        {"hold at 100 with second value: at 0 too", BladeConfig(100, 0, 1000, "3,7"),
         {1010, 2010, 3010, 4010}},
        {"intermittent: sweep start only", BladeConfig(0, 1500, 1000, "3"), {1010, 4510}},
        {"no sound index", BladeConfig(0, 0, 1000, "-1,1"), {}},
        {"hold between the stops: at each arrival", BladeConfig(50, 0, 1000, "3"),
         {1010, 2010, 3010, 4010}},
        {"hold between the stops, second value: also at 100", BladeConfig(50, 0, 1000, "3,1"),
         {1010, 1510, 2010, 2510, 3010, 3510, 4010, 4510}},

    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StartWiper(c.config);
        host->KeyDown(ON);
        std::set<int> starts;
        for (int t = 1010; t <= 4990; t += 10) {
            FreshFrame(t);
            if (Sound(WIPER_SOUND) == SoundPlayOnce)
                starts.insert(t);
        }
        EXPECT_EQ(starts, c.starts);
    }
}

/* Re-initialisation parks the blade at the hold position in the off mode;
 * its step timer starts afresh with the first frame after it, and until
 * its first step the panel shows where the blade was last drawn. */
TEST_P(Wiper, ReinitialisationParksTheBlade)
{
    StartWiper(BladeConfig(40, 0));
    host->KeyDown(ON);
    RunUntil(1300, 10);
    ASSERT_EQ(Panel(BLADE), 70);
    host->Initialize(2);
    ExpectBlade({{1305, 0}, {1310, 0}, {1315, 40}, {2000, 40}}, 1000);
}

const int FIRST_DROP = 100;
const int DROP_SOUND = 7;

class Rain : public HostTest {
protected:
    void StartRain(const std::string &config)
    {
        Start("dropstartindex=100\nnumberofdrops=10\ndropsound=7\n" + config);
        Frame(1000);
    }

    int blade_ = -1; /* the blade's element, if the case has one */

    void Rainfall(int32_t intensity) { host->SetBeaconData(Beacon(21, 0, intensity)); }

    /* How many of the first count drops are shown. */
    int LitDrops(int count) const
    {
        int lit = 0;
        for (int k = 0; k < count; ++k)
            lit += Panel(FIRST_DROP + k) == 1;
        return lit;
    }

    std::set<int> LitElements() const
    {
        std::set<int> lit;
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            if (Panel(i) != 0 && i != blade_) {
                EXPECT_EQ(Panel(i), 1) << "element " << i;
                lit.insert(i);
            }
        }
        return lit;
    }

    static std::set<int> Range(int first, int count)
    {
        std::set<int> elements;
        for (int i = 0; i < count; i++)
            elements.insert(first + i);
        return elements;
    }

    /* Frames every step ms until the elements lit are the wanted ones or
     * the time runs out. */
    void RainUntilLit(const std::set<int> &wanted, int32_t until, int32_t step = 10)
    {
        while (now_ < until && LitElements() != wanted)
            Frame(now_ + step);
        EXPECT_EQ(LitElements(), wanted);
    }
};
HOST_TEST_SUITE(Rain);

TEST_P(Rain, OneDropPerEventAtIntervalsThatFollowTheRain)
{
    struct Case {
        int32_t rain;
        int32_t shortest, longest;
    };
    for (const Case &c : {Case{100, 120, 279}, Case{50, 240, 559}, Case{20, 600, 1399}}) {
        SCOPED_TRACE("rain " + std::to_string(c.rain));
        StartRain("");
        Rainfall(c.rain);
        std::vector<int32_t> events;
        size_t lit = 0;
        /* Frames every millisecond: each event shows exactly one more drop
         * until all ten are on the screen. */
        while (lit < 10 && now_ < 1000 + 12 * c.longest) {
            Frame(now_ + 1);
            size_t nowLit = LitElements().size();
            ASSERT_LE(nowLit, lit + 1) << "two drops in one frame at " << now_;
            if (nowLit > lit)
                events.push_back(now_);
            lit = nowLit;
        }
        ASSERT_EQ(events.size(), 10u);
        EXPECT_EQ(events[0], 1001) << "the first drop falls in the frame after the beacon";
        std::set<int32_t> intervals;
        for (size_t i = 1; i < events.size(); i++) {
            int32_t interval = events[i] - events[i - 1];
            EXPECT_GE(interval, c.shortest);
            EXPECT_LE(interval, c.longest);
            intervals.insert(interval);
        }
        EXPECT_GT(intervals.size(), 1u) << "intervals are drawn at random";
        EXPECT_EQ(LitElements(), Range(FIRST_DROP, 10));
        /* Full: further events show nothing more. */
        RunUntil(now_ + 10 * c.longest, 10);
        EXPECT_EQ(LitElements(), Range(FIRST_DROP, 10));
    }
}

TEST_P(Rain, EveryEventStartsOneOfTheDropSounds)
{
    struct Case {
        const char *sounds;
        std::set<int> expected;
        bool everyEvent;
    };
    const Case cases[] = {
        {"7,3", {7, 8, 9}, true},
        {"7", {7}, true},
        {"7,1", {7}, true},
        /* A count below one names the first sound alone. */
        {"7,0", {7}, true},
        {"7,-3", {7}, true},
        /* The sounds beyond the last element are not started. */
        {"254,5", {254, 255}, false},
        {"-1,3", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("dropsound=") + c.sounds);
        StartRain(std::string("numberofdrops=40\ndropsound=") + c.sounds + "\n");
        Rainfall(100);
        /* Fresh arrays every frame: what is lit or started after a frame was
         * written in it. Forty events, each lighting one drop. */
        std::set<int> started;
        int events = 0;
        while (events < 40 && now_ < 20000) {
            FreshFrame(now_ + 10);
            size_t drops = LitElements().size();
            std::vector<int> sounds;
            for (int i = 0; i < ATS_ARRAY_SIZE; i++)
                if (Sound(i) != SoundStop)
                    sounds.push_back(i);
            ASSERT_LE(drops, 1u);
            ASSERT_LE(sounds.size(), drops) << "a sound without a drop event at " << now_;
            if (c.everyEvent) {
                ASSERT_EQ(sounds.size(), drops) << "a drop event without its sound at " << now_;
            }
            for (int sound : sounds) {
                EXPECT_EQ(Sound(sound), SoundPlayOnce);
                started.insert(sound);
            }
            events += static_cast<int>(drops);
        }
        EXPECT_EQ(events, 40);
        EXPECT_EQ(started, c.expected);
    }
}

TEST_P(Rain, NewRainMeasuresItsIntervalsFromTheBeacon)
{
    /* Light rain: one drop at once, the next due 12 s or more later. */
    StartRain("");
    Rainfall(1);
    Frame(1001);
    EXPECT_EQ(LitElements().size(), 1u);
    RunUntil(11000, 1);
    EXPECT_EQ(LitElements().size(), 1u);
    /* Heavier rain: a drop in the next frame, then one every 240 ... 559 ms
     * counted from the beacon, not from the light rain's last drop. */
    Rainfall(50);
    std::vector<int32_t> events;
    size_t lit = 1;
    while (now_ < 11600) {
        Frame(now_ + 1);
        size_t nowLit = LitElements().size();
        if (nowLit > lit)
            events.push_back(now_);
        lit = nowLit;
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], 11001);
    EXPECT_GE(events[1], 11240);
    EXPECT_LE(events[1], 11559);
}

TEST_P(Rain, RainBeaconsOutsideTheRangeChangeNothing)
{
    struct Case {
        const char *name;
        int32_t first, second;
        bool raining;
    };
    for (const Case &c : {Case{"stopped by 0", 100, 0, false}, Case{"kept over 101", 100, 101, true},
                          Case{"kept over -1", 100, -1, true},
                          Case{"none after 150", 0, 150, false}}) {
        SCOPED_TRACE(c.name);
        StartRain("");
        Rainfall(c.first);
        /* Some drops first, if it rains. */
        RunUntil(1700, 10);
        size_t before = LitElements().size();
        Rainfall(c.second);
        RunUntil(3500, 10);
        size_t after = LitElements().size();
        if (c.raining) {
            EXPECT_GT(after, before);
        } else {
            EXPECT_EQ(after, before) << "the drops already there stay";
        }
        EXPECT_EQ(before > 0, c.first > 0);
    }
}

TEST_P(Rain, TheBladeClearsTheDropUnderItAndClearedDropsFallAgain)
{
    /* One step per 20 ms frame; parked at 0 the blade keeps drop 0 clear. */
    Start("dropstartindex=100\nnumberofdrops=10\nwiperindex=20\nwiperrate=2000\n");
    blade_ = BLADE;
    Frame(1000);
    Rainfall(100);
    const std::set<int> others = Range(FIRST_DROP + 1, 9);
    RainUntilLit(others, 60000, 20);
    Rainfall(0);

    /* 0 -> 100 -> 0: each position p clears drop p / 10 (100 clears
     * drop 9), and only that one. */
    host->KeyDown(ON);
    std::set<int> expected = others;
    for (int frame = 0; frame < 200; frame++) {
        Frame(now_ + 20);
        int32_t position = Panel(BLADE);
        expected.erase(FIRST_DROP + std::min(9, position / 10));
        ASSERT_EQ(LitElements(), expected) << "blade at " << position;
    }
    EXPECT_EQ(Panel(BLADE), 0);
    EXPECT_TRUE(expected.empty());

    /* Parked again; the same drops fall again. */
    host->KeyDown(OFF);
    RunUntil(now_ + 2000);
    EXPECT_EQ(Panel(BLADE), 0);
    Rainfall(100);
    RainUntilLit(others, now_ + 60000, 20);
}

TEST_P(Rain, DropsJustWipedOffDoNotFallAgainAtOnce)
{
    /* Fifty drops under a running blade. The drops wiped off since the last
     * drop event lie at the end of the hidden ones, most recent last; while
     * more than five are hidden only the first 4/5 of them (plus one) can
     * fall, so the most recent wiped-off drops cannot be the next to fall. */
    const int DROPS = 50;
    Start("dropstartindex=100\nnumberofdrops=50\nwiperindex=20\n");
    blade_ = BLADE;
    Frame(1000);
    host->KeyDown(ON);
    Rainfall(100);
    std::set<int> lit;
    std::vector<int> wiped; /* since the last drop event, in wiping order */
    int guarded = 0;        /* events at which some wiped drop was barred */
    while (now_ < 31000) {
        Frame(now_ + 20);
        std::set<int> nowLit = LitElements();
        for (int element : lit)
            if (!nowLit.count(element))
                wiped.push_back(element);
        std::vector<int> fallen;
        for (int element : nowLit)
            if (!lit.count(element))
                fallen.push_back(element);
        lit = nowLit;
        /* With this many hidden, a drop wiped in a frame (one of the last two
         * wiped) is barred from falling again in the same frame; so every
         * event shows a drop that was not on the screen before the frame. */
        int hidden = DROPS - static_cast<int>(lit.size()) + static_cast<int>(fallen.size());
        ASSERT_GE(hidden, 11) << "at " << now_;
        ASSERT_LE(fallen.size(), 1u) << "at " << now_;
        if (fallen.empty())
            continue;
        int eligible = static_cast<int>(hidden * 0.8 + 1.0);
        int barred = std::min(static_cast<int>(wiped.size()), hidden - eligible);
        for (int i = 0; i < barred; i++)
            EXPECT_NE(fallen[0], wiped[wiped.size() - 1 - i]) << "at " << now_;
        guarded += barred > 0;
        wiped.clear();
    }
    EXPECT_GT(guarded, 50) << "too few events to show anything";
}

TEST_P(Rain, WithoutABladeDropsAreNeverCleared)
{
    struct Case {
        const char *index;
        int firstLit; /* a running blade parked at 0 keeps drop 0 clear */
        int remaining;
    };
    /* A blade off the panel still runs: it sounds and clears unseen. */
    for (const Case &c : {Case{"-1", 0, 10}, Case{"256", 1, 0}, Case{"2147483647", 1, 0}}) {
        SCOPED_TRACE(std::string("wiperindex=") + c.index);
        StartRain(std::string("wiperindex=") + c.index + "\nwipersound=3\n");
        Rainfall(100);
        RainUntilLit(Range(FIRST_DROP + c.firstLit, 10 - c.firstLit), 30000);
        Rainfall(0);
        host->KeyDown(ON);
        RunUntil(now_ + 2500);
        EXPECT_EQ(LitElements().size(), static_cast<size_t>(c.remaining));
        EXPECT_EQ(Sound(3), c.remaining ? SoundStop : SoundPlayOnce);
    }
}

TEST_P(Rain, DropsOutsideThePanelNeverShow)
{
    struct Case {
        const char *config;
        std::set<int> lit;
    };
    const Case cases[] = {
        {"dropstartindex=250\n", Range(250, 6)},
        {"dropstartindex=-5\n", Range(0, 5)},
        {"dropstartindex=2147483647\n", {}},
        {"dropstartindex=-2147483648\n", {}},
        /* The count is clamped to the panel's 256 elements. */
        {"dropstartindex=0\nnumberofdrops=300\n", Range(0, 256)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        StartRain(c.config);
        Rainfall(100);
        /* At most one event per 279 ms shows every drop that can show. */
        RainUntilLit(c.lit, 1000 + 300 * 280);
        RunUntil(now_ + 20000, 10);
        EXPECT_EQ(LitElements(), c.lit);
        EXPECT_EQ(Sound(DROP_SOUND), SoundPlayOnce);
    }
}

TEST_P(Rain, NoDropsNoDropEvents)
{
    for (const char *count : {"0", "-5"}) {
        SCOPED_TRACE(std::string("numberofdrops=") + count);
        StartRain(std::string("numberofdrops=") + count + "\n");
        Rainfall(100);
        RunUntil(5000, 10);
        EXPECT_TRUE(LitElements().empty());
        EXPECT_EQ(Sound(DROP_SOUND), SoundStop);
    }
}

TEST_P(Rain, InitialisationStopsTheRain)
{
    StartRain("");
    Rainfall(100);
    RunUntil(1500, 10);
    ASSERT_FALSE(LitElements().empty());
    host->Initialize(2);
    /* The initialisation hides every drop, and no more fall. */
    for (int32_t until : {1510, 5000}) {
        RunUntil(until, 10);
        EXPECT_TRUE(LitElements().empty()) << until;
    }
}

/* The drop under the blade is the whole part of position x drops / 100,
 * also where a float quotient falls just short of a whole number (22
 * drops at 50 is drop 11, not 10). The reminder lamp shares the element
 * to watch; one blade step a second wipes the drop under the parked
 * blade, and only that one. The blade is drawn on the last element, out
 * of the way of the drops watched. */
TEST_P(Wiper, DropUnderTheBladeIsTheExactShare)
{
    struct Case {
        int32_t drops, position, drop;
    };
    const Case cases[] = {{22, 50, 11},  {44, 25, 11}, {145, 20, 29}, {254, 50, 127},
                          {10, 0, 0},    {10, 9, 0},   {10, 10, 1},   {10, 100, 9},
                          {22, 100, 21}, {256, 99, 253}};
    for (const Case &c : cases) {
        for (int32_t drop : {c.drop - 1, c.drop}) {
            if (drop < 0)
                continue;
            SCOPED_TRACE(std::to_string(c.drops) + " drops at " + std::to_string(c.position) +
                         ", watching drop " + std::to_string(drop));
            StartWiper("wiperindex=255\nwiperrate=100000\nreminderkey=7\ndropstartindex=0\n"
                       "numberofdrops=" + std::to_string(c.drops) +
                       "\nwiperholdposition=" + std::to_string(c.position) +
                       "\nreminderindicator=" + std::to_string(drop) + "\n");
            RunUntil(2980);
            host->KeyDown(7);
            Frame(2990);
            ASSERT_EQ(Panel(drop), 1);
            Frame(3000);
            EXPECT_EQ(Panel(drop), drop == c.drop ? 0 : 1);
        }
    }
}

/* Rain 100 without a blade: the first drop falls in the frame after the
 * beacon, every event shows exactly one new drop until all are shown, each
 * event starts the drop sound, and events are 120 ... 279 ms apart. */
TEST_P(Rain, RainFillsTheScreenAtItsRate)
{
    const struct {
        int rain;
        int low, high;
    } cases[] = {{100, 120, 279}, {50, 240, 559}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rain);
        StartRain("");
        host->SetBeaconData(Beacon(21, 0, c.rain));
        std::vector<int> events;
        std::vector<int> shown;
        int lit = 0;
        for (int t = 1001; t <= 1000 + 20 * c.high; ++t) {
            FreshFrame(t);
            const int litNow = LitDrops(10);
            if (Sound(DROP_SOUND) == SoundPlayOnce) {
                events.push_back(t);
                shown.push_back(litNow);
                lit += litNow;
            } else {
                EXPECT_EQ(litNow, 0) << "drop without event at " << t;
            }
        }
        ASSERT_GE(events.size(), 12u);
        /* the beacon at 1000 starts the timer with no interval: the first
         * event comes in the next frame, the second one interval after 1000 */
        EXPECT_EQ(events[0], 1001);
        EXPECT_GE(events[1] - 1000, c.low);
        EXPECT_LE(events[1] - 1000, c.high);
        for (size_t i = 2; i < events.size(); ++i) {
            EXPECT_GE(events[i] - events[i - 1], c.low);
            EXPECT_LE(events[i] - events[i - 1], c.high);
        }
        /* the fresh arrays wipe every shown drop, yet a drop is taken from
         * the hidden ones only: ten events show one, the rest none */
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], i < 10 ? 1 : 0) << "event " << i;
        EXPECT_EQ(lit, 10);
    }
}

/* Drops stay on the screen without a blade, also after the rain stops;
 * rain beacons out of range change nothing. */
TEST_P(Rain, DropsStayWithoutABlade)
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
    EXPECT_EQ(Panel(FIRST_DROP + 10), 0);
    EXPECT_EQ(Panel(FIRST_DROP - 1), 0);
}

/* No rain, rain 0, out-of-range rain and no drops give no drop events. */
TEST_P(Rain, NoDropEventsWithoutRainOrDrops)
{
    const struct {
        const char *name;
        std::string config;
        std::vector<int> beacons;
    } cases[] = {
        {"no beacon", "numberofdrops=10\ndropstartindex=100\ndropsound=7\n", {}},
        {"rain 0", "numberofdrops=10\ndropstartindex=100\ndropsound=7\n", {0}},
        {"rain 101", "numberofdrops=10\ndropstartindex=100\ndropsound=7\n", {101}},
        {"rain -1", "numberofdrops=10\ndropstartindex=100\ndropsound=7\n", {-1}},
        {"rain stops", "numberofdrops=10\ndropstartindex=100\ndropsound=7\n", {100, 0}},
        {"no drops", "numberofdrops=0\ndropstartindex=100\ndropsound=7\n", {100}},
        {"negative count", "numberofdrops=-5\ndropstartindex=100\ndropsound=7\n", {100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(1000, 0, 0);
        for (int rain : c.beacons)
            host->SetBeaconData(Beacon(21, 0, rain));
        for (int t = 1010; t <= 3000; t += 10) {
            FreshFrame(t);
            ASSERT_NE(Sound(DROP_SOUND), SoundPlayOnce) << "at " << t;
            ASSERT_EQ(LitDrops(10), 0) << "at " << t;
        }
    }
}

/* Rain 1: events 12 s to just under 28 s apart. */
TEST_P(Rain, LightRainIsSlow)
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
TEST_P(Rain, DropSoundChoice)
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
        /* a random choice among three hits more than one of them in 50 events */
        EXPECT_EQ(used.size() > 1, c.count > 1);
    }
}

/* A parked blade steps once and clears the drop under its hold position:
 * drop k is under positions k * 10 ... k * 10 + 9, drop 9 also under 100.
 * All ten drops are shown first while the blade is far from its next step. */
TEST_P(Rain, BladeClearsTheDropUnderIt)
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
        EXPECT_EQ(Panel(BLADE), 0); /* no step yet */
        Frame(1000 + 20000000);
        EXPECT_EQ(Panel(BLADE), c.hold);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(Panel(FIRST_DROP + k), k == c.drop ? 0 : 1) << "drop " << k;
        /* the cleared drop is the only hidden one: the next drop is it again */
        host->SetBeaconData(Beacon(21, 0, 100));
        Frame(now_ + 1);
        EXPECT_EQ(LitDrops(10), 10);
    }
}

/* A sweeping blade in heavy rain: once the rain stops, one full cycle
 * leaves the screen clear. */
TEST_P(Rain, SweepingBladeClearsTheScreen)
{
    Start(BladeConfig(0, 0) + "numberofdrops=10\ndropstartindex=100\n");
    Frame(1000, 0, 0);
    host->SetBeaconData(Beacon(21, 0, 100));
    host->KeyDown(ON);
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
TEST_P(Rain, NoBladeIndexNoBlade)
{
    Start("wiperindex=-1\nwipersound=3,1\nnumberofdrops=10\ndropstartindex=100\n");
    Frame(1000, 0, 0);
    host->KeyDown(ON);
    host->SetBeaconData(Beacon(21, 0, 100));
    RunUntil(6000, 10);
    EXPECT_EQ(LitDrops(10), 10);
    EXPECT_EQ(Panel(BLADE), 0);
    for (int t = 6010; t <= 9000; t += 10) {
        FreshFrame(t);
        ASSERT_NE(Sound(WIPER_SOUND), SoundPlayOnce) << "at " << t;
    }
}

/* Drops beyond the panel never show; the ones inside it all do. */
TEST_P(Rain, DropsBeyondThePanelFallUnseen)
{
    Start("numberofdrops=10\ndropstartindex=250\n");
    Frame(1000, 0, 0);
    host->SetBeaconData(Beacon(21, 0, 100));
    RunUntil(12000, 10);
    for (int i = 250; i < 256; ++i)
        EXPECT_EQ(Panel(i), 1) << i;
    EXPECT_EQ(Panel(249), 0);
}

/* A rain beacon restarts the drop timer: the next frame has a drop event
 * whatever the interval in force. */
TEST_P(Rain, RainBeaconBringsTheNextDropAtOnce)
{
    StartRain("");
    host->SetBeaconData(Beacon(21, 0, 100));
    std::vector<int> events;
    for (int t = 1001; t <= 1100; ++t) {
        if (t == 1050)
            host->SetBeaconData(Beacon(21, 0, 50));
        FreshFrame(t);
        if (Sound(DROP_SOUND) == SoundPlayOnce)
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

TEST_P(Rain, DropsFallInTheirFixedOrder)
{
    const int count = 40;
    for (int hold = 0; hold <= 100; hold += 10) {
        SCOPED_TRACE(hold);
        Start("wiperindex=20\nwiperrate=2000000000\nwiperholdposition=" +
              std::to_string(hold) + "\nnumberofdrops=40\ndropstartindex=100\n");
        DropOrder order(FIRST_DROP, count);
        std::vector<int> lit(count, 0);
        /* runs frames, hands every newly lit drop to the model */
        auto observe = [&](int from, int until) {
            for (int t = from; t <= until; t += 10) {
                Frame(t);
                int fresh = 0;
                for (int k = 0; k < count; ++k) {
                    const int now = Panel(FIRST_DROP + k);
                    if (now == 1 && lit[k] == 0) {
                        ++fresh;
                        order.Shown(FIRST_DROP + k);
                    }
                    EXPECT_FALSE(now == 0 && lit[k] == 1) << "drop " << k << " vanished";
                    lit[k] = now;
                }
                EXPECT_LE(fresh, 1) << "at " << t;
            }
        };
        Frame(1000, 0, 0);
        host->SetBeaconData(Beacon(21, 0, 100));
        observe(1010, 4500); /* 13 to 30 drops */
        ASSERT_GE(count - order.Hidden(), 10);
        ASSERT_GT(order.Hidden(), 0);
        host->SetBeaconData(Beacon(21, 0, 0));
        /* one blade step clears the drop under the hold position */
        const int under = FIRST_DROP + std::min(hold * count / 100, count - 1);
        const int wasLit = Panel(under);
        Frame(1000 + 20000000);
        EXPECT_EQ(Panel(under), 0);
        for (int k = 0; k < count; ++k) {
            if (FIRST_DROP + k != under) {
                EXPECT_EQ(Panel(FIRST_DROP + k), lit[k]) << "drop " << k;
            }
        }
        if (wasLit)
            order.Cleared(under);
        lit[under - FIRST_DROP] = 0;
        host->SetBeaconData(Beacon(21, 0, 100));
        observe(now_ + 1, now_ + 1 + 9000);
        EXPECT_EQ(order.Hidden(), 0);
    }
}

/* Frames of one to twenty blade steps, each frame's panel against the blade
 * stepped one unit at a time: its position, and the drops under every
 * position it passed cleared, those under none of them still shown. The
 * hold position mid-sweep turns the blade; many drops make neighbouring
 * positions skip drops, few make them share one. */
TEST_P(Rain, FramesOfManyStepsShowWhatSingleStepsWould)
{
    struct Case {
        const char *name;
        int hold;
        int drops;
        std::vector<int32_t> steps; /* blade steps per frame */
    };
    const Case cases[] = {
        {"long pauses, few drops", 0, 10, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20}},
        {"mixed frames, drops sharing positions", 0, 40, {1, 20, 2, 19, 3, 7, 13, 20, 1, 1, 20, 17, 20, 20}},
        {"hold mid-sweep", 37, 40, {20, 5, 20, 20, 1, 20, 20, 11, 20, 20, 20, 20, 3, 20}},
        {"drops skipped between positions", 0, 150, {20, 20, 20, 20, 20, 6, 20, 20, 20, 20, 20, 20}},
        {"hold at the far end", 100, 23, {20, 20, 4, 20, 20, 20, 20, 20, 20, 20, 9, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start("dropstartindex=100\nwiperindex=20\nwiperrate=1000\nnumberofdrops=" + std::to_string(c.drops) +
              "\nwiperholdposition=" + std::to_string(c.hold) + "\n");
        blade_ = BLADE;
        Frame(1000);
        auto under = [&](int32_t position) { return FIRST_DROP + std::min(c.drops - 1, position * c.drops / 100); };
        std::set<int> shown = Range(FIRST_DROP, c.drops);
        shown.erase(under(c.hold));
        Rainfall(100);
        RainUntilLit(shown, 200000, 50);
        Rainfall(0);

        host->KeyDown(ON);
        int32_t position = c.hold, direction = 0;
        for (int32_t steps : c.steps) {
            Frame(now_ + 10 * steps);
            for (int32_t step = 0; step < steps; step++) {
                if (position == c.hold)
                    direction = position != 0 ? 1 : -1;
                if (position == 0 || position == 100)
                    direction = -direction;
                position += direction;
                shown.erase(under(position));
            }
            ASSERT_EQ(Panel(BLADE), position) << "at " << now_;
            ASSERT_EQ(LitElements(), shown) << "blade at " << position;
        }
    }
}

} // namespace
