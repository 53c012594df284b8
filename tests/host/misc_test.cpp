/* Door lamps, the horn lamp and the travel meter. */
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int LEFT = 50, RIGHT = 51;

enum class Event { Open, Close, SideStanding, SideMoving, Reinitialise };

/* An event, then the two door lamps expected after the next frame. */
struct DoorStep {
    Event event;
    int32_t side; /* the beacon's optional value, for the side events */
    int32_t left, right;
};

class DoorLamps : public HostTest {
protected:
    void Run(const std::string &config, std::initializer_list<DoorStep> steps)
    {
        Start(config);
        Frame(1000, 0.0f, 0.0);
        int n = 0;
        for (const DoorStep &step : steps) {
            Apply(step);
            Frame(now_ + 20, 0.0f, location_);
            EXPECT_EQ(Panel(LEFT), step.left) << "step " << n;
            EXPECT_EQ(Panel(RIGHT), step.right) << "step " << n;
            n++;
        }
    }

private:
    void Apply(const DoorStep &step)
    {
        switch (step.event) {
        case Event::Open: host->DoorOpen(); break;
        case Event::Close: host->DoorClose(); break;
        case Event::SideStanding:
            host->SetBeaconData(Beacon(23, 0, step.side));
            break;
        case Event::SideMoving:
            Frame(now_ + 20, 30.0f, location_ + 1);
            host->SetBeaconData(Beacon(23, 0, step.side));
            break;
        case Event::Reinitialise: host->Initialize(2); break;
        }
    }
};
HOST_TEST_SUITE(DoorLamps);

const char *const TWO_LAMPS = "doorindicator=50,51\n";

TEST_P(DoorLamps, LampsShowTheOpenSide)
{
    /* After initialisation the doors count as open. */
    Run(TWO_LAMPS, {
                       {Event::SideStanding, -1, 1, 0},
                       {Event::SideStanding, 2, 1, 1},
                       {Event::Close, 0, 0, 0},
                       {Event::Open, 0, 1, 1},
                       {Event::SideStanding, 0, 0, 0},
                       {Event::SideStanding, 1, 0, 1},
                   });
}

TEST_P(DoorLamps, ALampTheNewSideDoesNotNameKeepsItsValue)
{
    Run(TWO_LAMPS, {
                       {Event::Close, 0, 0, 0},
                       {Event::SideStanding, -1, 0, 0}, /* closed: nothing lights */
                       {Event::Open, 0, 1, 0},
                       {Event::SideStanding, 1, 1, 1},
                       {Event::Close, 0, 0, 0},
                       {Event::Open, 0, 0, 1},
                   });
}

TEST_P(DoorLamps, ASideAnnouncedWhileMovingShowsAtTheNextDoorEvent)
{
    Run(TWO_LAMPS, {
                       {Event::Close, 0, 0, 0},
                       {Event::SideMoving, 1, 0, 0},
                       {Event::Open, 0, 0, 1},
                       {Event::SideMoving, 2, 0, 1},
                       {Event::Close, 0, 0, 0},
                       {Event::Open, 0, 1, 1},
                   });
}

TEST_P(DoorLamps, SideTakenFromTheLowEightBitsSigned)
{
    struct Case {
        int32_t optional;
        int32_t left, right;
    };
    /* Starting from side 1 with the doors open. */
    const Case cases[] = {
        {255, 1, 1},          /* -1 */
        {257, 0, 1},          /* 1 */
        {0x7fffff02, 1, 1},   /* 2 */
        {256, 0, 0},          /* 0 */
        {3, 0, 1},            /* ignored */
        {-2, 0, 1},           /* ignored */
        {253, 0, 1},          /* -3: ignored */
        {INT_MIN, 0, 0},      /* low bits 0 */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("optional " + std::to_string(c.optional));
        Run(TWO_LAMPS, {{Event::SideStanding, 1, 0, 1}, {Event::SideStanding, c.optional, c.left, c.right}});
    }
}

TEST_P(DoorLamps, TheSideOutlivesAnInitialisation)
{
    Run(TWO_LAMPS, {
                       {Event::SideStanding, 2, 1, 1},
                       {Event::Close, 0, 0, 0},
                       /* Both light at once: the doors count as open again. */
                       {Event::Reinitialise, 0, 1, 1},
                   });
}

TEST_P(DoorLamps, OneOrNoLampConfigured)
{
    struct Case {
        const char *config;
        int32_t side;
        int32_t left, right;
    };
    const Case cases[] = {
        {"doorindicator=50\n", 1, 0, 0},
        {"doorindicator=50\n", 2, 1, 0},
        {"doorindicator=-1,51\n", 1, 0, 0},
        {"doorindicator=-1,51\n", 2, 0, 0},
        {"", 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.config) + " side " + std::to_string(c.side));
        Run(c.config, {{Event::SideStanding, c.side, c.left, c.right}});
    }
}

TEST_P(DoorLamps, WrittenOnlyAtDoorEventsAndStandingSideChanges)
{
    /* The reminder lamp shares the left door lamp's element; what it writes
     * stays through the frames until a door event or a side change. */
    Start(std::string(TWO_LAMPS) + "reminderkey=7\nreminderindicator=50\n");
    Frame(1000, 0.0f, 0.0);
    host->SetBeaconData(Beacon(23, 0, -1));
    EXPECT_EQ(Panel(LEFT), 1);
    host->KeyDown(7);
    host->KeyDown(7); /* the reminder lamp goes out: 0 */
    RunUntil(2000);
    EXPECT_EQ(Panel(LEFT), 0);
    host->SetBeaconData(Beacon(23, 0, -1));
    EXPECT_EQ(Panel(LEFT), 1);
    host->DoorClose();
    EXPECT_EQ(Panel(LEFT), 0);
    host->KeyDown(7); /* lit by the reminder */
    RunUntil(3000);
    EXPECT_EQ(Panel(LEFT), 1);
}

enum DoorKind { SIDE, OPEN, CLOSE, MOVE, INIT, CHECK };
/* One door event, a move or a check of the two lamps, in a script. */
struct DoorCall {
    DoorKind kind;
    int a; /* SIDE: beacon optional value; MOVE: speed; CHECK: first lamp */
    int b; /* CHECK: second lamp */
};
DoorCall Side(int v) { return {SIDE, v, 0}; }
DoorCall Move(int speed) { return {MOVE, speed, 0}; }
DoorCall Lamps(int left, int right) { return {CHECK, left, right}; }
const DoorCall Open = {OPEN, 0, 0}, Close = {CLOSE, 0, 0}, Init = {INIT, 2, 0};

TEST_P(DoorLamps, EventScripts)
{
    const std::string both = "doorindicator=50,51\n";
    const struct {
        const char *name;
        std::string config;
        std::vector<DoorCall> steps;
    } cases[] = {
        {"doors count as open from initialisation", both,
         {Lamps(0, 0), Side(-1), Lamps(1, 0), Close, Lamps(0, 0), Open, Lamps(1, 0)}},
        {"both sides, close, side 0", both,
         {Side(2), Open, Lamps(1, 1), Close, Lamps(0, 0), Open, Lamps(1, 1), Side(0),
          Lamps(0, 0), Side(-1), Lamps(1, 0)}},
        {"a lamp the side does not name keeps its value", both,
         {Side(-1), Open, Lamps(1, 0), Side(1), Lamps(1, 1), Close, Lamps(0, 0), Open,
          Lamps(0, 1)}},
        {"a side passed while moving shows at the next door event", both,
         {Side(-1), Open, Lamps(1, 0), Move(30), Side(1), Lamps(1, 0), Side(0), Lamps(1, 0),
          Side(2), Lamps(1, 0), Close, Lamps(0, 0), Open, Lamps(1, 1)}},
        {"moving backwards counts as moving", both,
         {Side(-1), Lamps(1, 0), Move(-5), Side(0), Lamps(1, 0), Move(0), Side(1),
          Lamps(1, 1)}},
        {"the low 8 bits of the value, as a signed number", both,
         {Close, Side(255), Open, Lamps(1, 0), Close, Side(257), Open, Lamps(0, 1), Close,
          Side(258), Open, Lamps(1, 1), Close, Side(256), Open, Lamps(0, 0)}},
        {"sides outside -1 ... 2 are ignored", both,
         {Side(-1), Close, Side(3), Open, Lamps(1, 0), Close, Side(-2), Open, Lamps(1, 0),
          Close, Side(254), Open, Lamps(1, 0), Close, Side(127), Open, Lamps(1, 0)}},
        {"the side and open doors survive initialisation", both,
         {Side(2), Close, Lamps(0, 0), Init, Lamps(1, 1), Close, Lamps(0, 0)}},
        {"one lamp only", "doorindicator=50\n",
         {Side(1), Open, Lamps(0, 0), Side(2), Lamps(1, 0), Side(1), Lamps(1, 0), Close,
          Lamps(0, 0)}},
        {"no first lamp: nothing written", "doorindicator=-1,51\n",
         {Side(1), Open, Lamps(0, 0), Side(2), Lamps(0, 0)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        float speed = 0;
        int time = 1000;
        Frame(time, speed, 0);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const DoorCall &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.kind) {
            case SIDE: host->SetBeaconData(Beacon(23, 0, s.a)); break;
            case OPEN: host->DoorOpen(); break;
            case CLOSE: host->DoorClose(); break;
            case MOVE: speed = static_cast<float>(s.a); Frame(time += 20, speed, 0); break;
            case INIT: host->Initialize(s.a); break;
            case CHECK:
                Frame(time += 20, speed, 0);
                EXPECT_EQ(Panel(LEFT), s.a);
                EXPECT_EQ(Panel(RIGHT), s.b);
                break;
            }
        }
    }
}

/* The horn lamp on element 60. */
class HornLamp : public HostTest {
protected:
    static constexpr int LAMP = 60;
};
HOST_TEST_SUITE(HornLamp);

TEST_P(HornLamp, LitForTheDurationOfTheHornType)
{
    struct Blast {
        int32_t time, type;
    };
    struct Case {
        const char *name;
        const char *config;
        std::vector<Blast> blasts;
        std::vector<std::pair<int32_t, int32_t>> lamp; /* time, value */
    };
    const Case cases[] = {
        {"type 0", "klaxonindicator=60,2000,500\n", {{1000, 0}},
         {{1000, 1}, {2980, 1}, {2999, 1}, {3000, 0}, {5000, 0}}},
        {"type 1", "klaxonindicator=60,2000,500\n", {{1000, 1}},
         {{1000, 1}, {1499, 1}, {1500, 0}}},
        {"type 2", "klaxonindicator=60,2000,500\n", {{1000, 2}}, {{1000, 0}, {1500, 0}}},
        {"type -1", "klaxonindicator=60,2000,500\n", {{1000, -1}}, {{1000, 0}}},
        {"type 1 without its duration", "klaxonindicator=60,2000\n", {{1000, 1}}, {{1000, 0}}},
        {"no duration at all", "klaxonindicator=60\n", {{1000, 0}}, {{1000, 0}}},
        {"type 1 during type 0", "klaxonindicator=60,2000,500\n", {{1000, 0}, {2000, 1}},
         {{2000, 1}, {2499, 1}, {2500, 0}, {3000, 0}}},
        {"type 0 during type 1", "klaxonindicator=60,2000,500\n", {{1000, 1}, {1400, 0}},
         {{1500, 1}, {3399, 1}, {3400, 0}}},
        {"blast again after the lamp went out", "klaxonindicator=60,300,500\n",
         {{1000, 0}, {2000, 0}}, {{1300, 0}, {2000, 1}, {2299, 1}, {2300, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(900);
        size_t next = 0;
        for (const auto &[time, value] : c.lamp) {
            /* Every millisecond, blasts at their times, after that frame. */
            while (now_ < time) {
                Frame(now_ + 1);
                for (; next < c.blasts.size() && c.blasts[next].time == now_; next++)
                    host->HornBlow(c.blasts[next].type);
            }
            Frame(now_); /* shows what the blasts of this time did */
            EXPECT_EQ(Panel(LAMP), value) << "at " << time << " ms";
        }
    }
}

TEST_P(HornLamp, WrittenOnlyAtTheBlastAndWhenItsTimeIsUp)
{
    /* The reminder lamp shares the horn lamp's element: what the reminder
     * writes stays until the horn lamp itself is written again. Its timer
     * runs on after the lamp went out, writing 0 each further duration. */
    Start("klaxonindicator=60,2000\nreminderkey=7\nreminderindicator=60\n");
    Frame(1000);
    host->HornBlow(0);
    const struct {
        int32_t time;
        int presses;   /* of the reminder key, after the frame at time */
        int32_t lamp;  /* expected after the presses */
    } steps[] = {
        {1000, 0, 1}, {1500, 2, 0}, {2980, 0, 0}, {2980, 1, 1},
        {3000, 0, 0}, /* the time is up */
        {3020, 2, 1}, {4980, 0, 1},
        {5000, 0, 0}, /* and up again */
        {5020, 2, 1}, {6980, 0, 1}, {7000, 0, 0},
    };
    for (const auto &step : steps) {
        RunUntil(step.time);
        for (int i = 0; i < step.presses; i++)
            host->KeyDown(7);
        EXPECT_EQ(Panel(LAMP), step.lamp) << "at " << step.time << " ms";
    }
}

/* Frames only at the blasts and the looks: off at the first frame at or
 * after the blast's time plus its type's duration. */
TEST_P(HornLamp, LitForTheDurationSeenOnlyAtSomeFrames)
{
    struct Blast {
        int time, type;
    };
    struct Look {
        int time, lamp;
    };
    const struct {
        const char *name;
        std::string config;
        std::vector<Blast> blasts;
        std::vector<Look> looks;
    } cases[] = {
        {"type 0: 2 s", "klaxonindicator=60,2000,500\n", {{1000, 0}},
         {{1000, 1}, {2999, 1}, {3000, 0}, {5000, 0}}},
        {"type 1: 0.5 s", "klaxonindicator=60,2000,500\n", {{1000, 1}},
         {{1000, 1}, {1499, 1}, {1500, 0}, {3000, 0}}},
        {"type 2: nothing", "klaxonindicator=60,2000,500\n", {{1000, 2}}, {{1000, 0}, {1100, 0}}},
        {"type -1: nothing", "klaxonindicator=60,2000,500\n", {{1000, -1}},
         {{1000, 0}, {1100, 0}}},
        {"type 1 without a third value: nothing", "klaxonindicator=60,2000\n", {{1000, 1}},
         {{1000, 0}, {1100, 0}}},
        {"type 0 without a third value", "klaxonindicator=60,2000\n", {{1000, 0}},
         {{2999, 1}, {3000, 0}}},
        {"no duration at all: nothing", "klaxonindicator=60\n", {{1000, 0}, {1200, 1}},
         {{1000, 0}, {1300, 0}}},
        {"a blast while lit restarts with its own duration", "klaxonindicator=60,2000,500\n",
         {{1000, 0}, {2800, 1}}, {{3000, 1}, {3299, 1}, {3300, 0}}},
        {"a longer blast while lit", "klaxonindicator=60,2000,500\n", {{1000, 1}, {1400, 0}},
         {{1500, 1}, {3399, 1}, {3400, 0}}},
        {"an ignored blast does not restart", "klaxonindicator=60,2000\n",
         {{1000, 0}, {2800, 1}}, {{2999, 1}, {3000, 0}}},
        {"duration 0: off at the next frame", "klaxonindicator=60,0,0\n", {{1000, 0}},
         {{1000, 0}, {1020, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(900, 0, 0);
        size_t next = 0;
        for (const Look &look : c.looks) {
            while (next < c.blasts.size() && c.blasts[next].time <= look.time) {
                if (c.blasts[next].time > now_)
                    Frame(c.blasts[next].time);
                host->HornBlow(c.blasts[next].type);
                ++next;
            }
            Frame(look.time);
            EXPECT_EQ(Panel(LAMP), look.lamp) << "at " << look.time;
        }
    }
}

/* The travel meter on elements 70 ... 74, hundreds to hundredths. */
class TravelMeter : public HostTest {};
HOST_TEST_SUITE(TravelMeter);

const char *const ALL_ELEMENTS =
    "travelmeter100=70\ntravelmeter10=71\ntravelmeter1=72\ntravelmeter01=73\ntravelmeter001=74\n";

TEST_P(TravelMeter, WholeCountsOfEachUnitTruncatedTowardZero)
{
    struct Case {
        int32_t mode;
        double location;
        int32_t values[5];
    };
    const Case cases[] = {
        {0, 12345.6, {0, 1, 12, 123, 1234}},
        {2, 12345.6, {0, 1, 12, 123, 1234}},
        {0, 0.0, {0, 0, 0, 0, 0}},
        {0, 9.99, {0, 0, 0, 0, 0}},
        {0, 99999.99, {0, 9, 99, 999, 9999}},
        {0, 100000.0, {1, 10, 100, 1000, 10000}},
        {0, 999999.0, {9, 99, 999, 9999, 99999}},
        /* A mode other than -1 and 1 counts metres. */
        {-5, 12345.6, {0, 1, 12, 123, 1234}},
        /* Behind the origin: negative, toward zero. */
        {0, -150.0, {0, 0, 0, -1, -15}},
        {0, -12345.6, {0, -1, -12, -123, -1234}},
        /* Miles with the single-precision divisor, a hair below 1.609. */
        {1, 16090.0, {0, 1, 10, 100, 1000}},
        {1, 160900.0, {1, 10, 100, 1000, 10000}},
        /* Just short of 10 000 miles by a double-precision mile. */
        {1, 16089999.9, {100, 1000, 10000, 100000, 1000000}},
        {1, 1609.0, {0, 0, 1, 10, 100}},
        {1, 1609.0 * 0.5, {0, 0, 0, 5, 50}},
        {1, -1609.0, {0, 0, -1, -10, -100}},
        {1, -16090.0, {0, -1, -10, -100, -1000}},
        /* Beyond the panel's integer range the values stop at its ends. */
        {0, 1.0e12, {10000000, 100000000, 1000000000, INT32_MAX, INT32_MAX}},
        {0, -1.0e12, {-10000000, -100000000, -1000000000, INT32_MIN, INT32_MIN}},
        {0, INFINITY, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}},
        {0, NAN, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.location));
        Start(std::string(ALL_ELEMENTS) + "travelmetermode=" + std::to_string(c.mode) + "\n");
        Frame(1000, 10.0f, c.location);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(Panel(70 + i), c.values[i]) << "element " << 70 + i;
    }
}

TEST_P(TravelMeter, FollowsTheTrainEveryFrame)
{
    Start(std::string(ALL_ELEMENTS) + "travelmetermode=0\n");
    const std::pair<double, int32_t> route[] = {{5000.0, 500}, {5009.9, 500}, {5010.0, 501},
                                                {4990.0, 499}, {-10.0, -1}};
    for (const auto &[location, hundredths] : route) {
        Frame(now_ + 20, 10.0f, location);
        EXPECT_EQ(Panel(74), hundredths) << "at " << location << " m";
    }
}

TEST_P(TravelMeter, CountsKeptBetweenFramesMatchCountsFromScratch)
{
    /* The meter keeps its counts while the distance stays where they hold:
     * walk forward and back across the ends of the finest unit, by steps
     * much smaller and larger than it, through the origin and out of range
     * and back, and compare every element with the count at that location. */
    const double route[] = {0.0,         4.0,          9.999999,    10.0,       10.000001, 9.9999999999,
                            19.99,       20.0,         5000.0,      4999.99999, 5000.0,    -0.0,
                            -0.000001,   -9.99999,     -10.0,       -10.000001, -9.9,      16089.9999,
                            16090.0,     16090.00001,  160899.9999, 160900.0,   1.0e12,    1.0e12 + 1.0e5,
                            NAN,         16090.0,      INFINITY,    -INFINITY,  123.4,     123.4,
                            1.0e15,      -1.0e15,      2.0e15,      123.45,     99999.99,  100000.0};
    const double steps[5] = {100000.0, 10000.0, 1000.0, 100.0, 10.0};
    for (int mode : {0, 1}) {
        Start(std::string(ALL_ELEMENTS) + "travelmetermode=" + std::to_string(mode) + "\n");
        double unit = mode == 1 ? static_cast<double>(1.609f) : 1.0;
        for (double location : route) {
            Frame(now_ + 20, 10.0f, location);
            for (int i = 0; i < 5; i++) {
                double count = std::trunc(location / unit / steps[i]);
                int32_t expected = std::isnan(count)             ? 0
                                   : count >= 2147483647.0  ? INT32_MAX
                                   : count <= -2147483648.0 ? INT32_MIN
                                                            : static_cast<int32_t>(count);
                EXPECT_EQ(Panel(70 + i), expected) << "mode " << mode << " at " << location << " m, element " << 70 + i;
            }
        }
    }
}

TEST_P(TravelMeter, RewrittenEveryFrameAlsoWhenUnchanged)
{
    /* The door lamp shares the units' element; a door event writes 0 to
     * it (no door side announced), and the next frame shows the meter. */
    Start("travelmetermode=0\ntravelmeter1=50\ndoorindicator=50\n");
    for (int i = 0; i < 3; i++) {
        Frame(now_ + 20, 0.0f, 12345.6);
        EXPECT_EQ(Panel(50), 12);
        if (i % 2)
            host->DoorOpen();
        else
            host->DoorClose();
        EXPECT_EQ(Panel(50), 0);
    }
}

TEST_P(TravelMeter, OffOrElementsNotAssigned)
{
    /* Mode -1: nothing written; an element at -1: that one not written. */
    Start(std::string(ALL_ELEMENTS) + "travelmetermode=-1\n");
    Frame(1000, 10.0f, 12345.6);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Panel(70 + i), 0);

    Start("travelmetermode=0\ntravelmeter1=72\n");
    Frame(1000, 10.0f, 12345.6);
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        EXPECT_EQ(Panel(i), i == 72 ? 12 : 0) << "element " << i;
}

} // namespace
