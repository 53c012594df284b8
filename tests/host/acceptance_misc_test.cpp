/* Door lamps, the horn lamp and the travel meter, driven through the
 * exports. */
#include <climits>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

// Scripted cases feed the plug-in door events, horn blasts and locations through its exports, then
// compare panel elements with expected values. Each case starts with its own configuration and
// runs a first frame before reading anything. An event is followed by a frame before its lamp is
// read, since the check is on what the frame writes. Time is carried by hand, so the steps of a
// case depend on their order.
const int kLeft = 50, kRight = 51;
// Must match the first value of klaxonindicator in the horn cases.
const int kHorn = 60;
const int kAny = -99;

class AcceptanceMisc : public HostTest {};
HOST_TEST_SUITE(AcceptanceMisc);

enum DoorKind { SIDE, OPEN, CLOSE, MOVE, INIT, CHECK };
// The kind decides which of a and b are read; for INIT, a is the mode passed to Initialize. Unread
// fields are 0.
struct DoorStep {
    DoorKind kind;
    int a; // SIDE: beacon optional value; MOVE: speed; CHECK: first lamp
    int b; // CHECK: second lamp
};
DoorStep Side(int v) { return {SIDE, v, 0}; }
DoorStep Move(int speed) { return {MOVE, speed, 0}; }
// A check runs a frame of its own, so it also moves the clock on by 20 ms.
DoorStep Lamps(int left, int right) { return {CHECK, left, right}; }
const DoorStep Open = {OPEN, 0, 0}, Close = {CLOSE, 0, 0}, Init = {INIT, 2, 0};

// A side lights the lamps it names but does not darken the other one: side -1 then 1 at a stand
// leaves both lit, and only a close and reopening leaves the right one alone. Side 0 darkens both.
// While moving, a side is merely remembered: after -1, passing 1, 0 and 2 at speed 30 leaves 1, 0
// showing, and the next opening shows 1, 1 for the last one, 2.
TEST_P(AcceptanceMisc, DoorLamps)
{
    const std::string both = "doorindicator=50,51\n";
    const struct {
        const char *name;
        std::string config;
        std::vector<DoorStep> steps;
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
        // Kept across steps, so a check after Move still runs its frame at that speed and does not
        // stop the train.
        float speed = 0;
        int time = 1000;
        Frame(time, speed, 0);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const DoorStep &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.kind) {
            case SIDE: host->SetBeaconData(Beacon(23, 0, s.a)); break;
            case OPEN: host->DoorOpen(); break;
            case CLOSE: host->DoorClose(); break;
            // The frame runs at once, so that the new speed is known before a following beacon
            // arrives.
            case MOVE: speed = static_cast<float>(s.a); Frame(time += 20, speed, 0); break;
            case INIT: host->Initialize(s.a); break;
            case CHECK:
                Frame(time += 20, speed, 0);
                EXPECT_EQ(Panel(kLeft), s.a);
                EXPECT_EQ(Panel(kRight), s.b);
                break;
            }
        }
    }
}

/* The horn lamp: lit at the blast, off at the first frame at or after the
 * blast's time plus its type's duration. */
TEST_P(AcceptanceMisc, HornLamp)
{
    struct Blast {
        int time, type;
    };
    struct Look {
        int time, lamp;
    };
    // The values of klaxonindicator are the element, the duration for type 0 and that for type 1.
    // With 60,2000,500 a type 0 blast at 1000 would end at 3000, but a type 1 blast at 2800 moves
    // the end to 2800 + 500 = 3300.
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
        // Blasts are delivered once each, so both lists of a case must be in ascending time.
        size_t next = 0;
        for (const Look &look : c.looks) {
            // The comparison includes equal times: a blast at 1000 must sound before the look at
            // 1000, which expects the lamp lit.
            while (next < c.blasts.size() && c.blasts[next].time <= look.time) {
                // Brings the clock to the blast's time first, as the duration counts from there;
                // skipped if the clock is already that far, so that it never runs back.
                if (c.blasts[next].time > now_)
                    Frame(c.blasts[next].time);
                host->HornBlow(c.blasts[next].type);
                ++next;
            }
            // For a look at the blast's own time this is a second frame at the same clock value,
            // and the one that shows the lamp.
            Frame(look.time);
            EXPECT_EQ(Panel(kHorn), look.lamp) << "at " << look.time;
        }
    }
}

// Each element holds the whole distance counted in its own unit, not a single digit, cut towards
// zero and limited to the 32-bit range.
TEST_P(AcceptanceMisc, TravelMeter)
{
    // The elements run from 70 to 74 in the order of values[], which lets the loop below find
    // value i at 70 + i.
    const std::string all = "travelmeter100=70\ntravelmeter10=71\ntravelmeter1=72\n"
                            "travelmeter01=73\ntravelmeter001=74\n";
    // Mode 1 counts 1609 to the unit, mode -1 leaves the elements at 0, and the other modes listed
    // count 1000. So 12345.6 in mode 0 is 12.3456 units: 12 units, 123 tenths, 1234 hundredths. At
    // -150 the tenths are -1.5, cut to -1. At 1.0e12 the tenths would be 1.0e10, so INT_MAX is
    // expected.
    const struct {
        int mode;
        double location;
        int values[5]; // hundreds, tens, units, tenths, hundredths
    } cases[] = {
        {0, 12345.6, {0, 1, 12, 123, 1234}},
        {2, 12345.6, {0, 1, 12, 123, 1234}},
        {-5, 12345.6, {0, 1, 12, 123, 1234}},
        {0, 100000, {1, 10, 100, 1000, 10000}},
        {0, 99999.99, {0, 9, 99, 999, 9999}},
        {0, -150, {0, 0, 0, -1, -15}},
        {0, 9.99, {0, 0, 0, 0, 0}},
        {1, 16090, {0, 1, 10, 100, 1000}},
        {1, 160900, {1, 10, 100, 1000, 10000}},
        {1, 1609, {0, 0, 1, 10, 100}},
        {1, -1609, {0, 0, -1, -10, -100}},
        {0, 1.0e12, {10000000, 100000000, 1000000000, INT_MAX, INT_MAX}},
        {0, -1.0e12, {-10000000, -100000000, -1000000000, INT_MIN, INT_MIN}},
        {-1, 12345.6, {0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.location));
        Start(all + "travelmetermode=" + std::to_string(c.mode) + "\n");
        // One frame is enough, as the expected values follow from the location passed in it.
        Frame(1000, 0, c.location);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Panel(70 + i), c.values[i]) << "element " << 70 + i;
    }
}

} // namespace
