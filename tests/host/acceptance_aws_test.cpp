/* AWS and TPWS corner cases seen from the host: timers started at the clock's
 * zero or with no delay, the rarer rows of the state tables, and states that
 * a new initialisation must drop without withdrawing a request. Each case is
 * a short script of host calls and the outputs expected after them. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

/* Every output on an element of its own, the reset key apart from the
 * acknowledgement key so that each can be pressed alone. */
const char *const kBase =
    "system=2\n"
    "awsindicator=1\n"
    "awswarningsound=2\n"
    "awsclearsound=3\n"
    "awsacknowledgekey=0\n"
    "awsdelay=2000\n"
    "awsindicatorappear=1\n"
    "tpwsindicator=5\n"
    "tpwsindicator2=6\n"
    "tpwswarningsound=8\n"
    "tpwsresetkey=1\n"
    "tpwsstopdelay=5\n";

enum { IND = 1, HORN = 2, BELL = 3, DEMAND = 5, OVERRIDE = 6, ALARM = 8 };
enum { ACK = 0, RESET = 1 };
enum { LOOP = SoundPlayLooping, ONCE = SoundPlayOnce, STOP = SoundStop };
constexpr int EMERGENCY = 9; /* 8 brake notches */

/* One host call, or one check of what the host sees after the calls so far. */
struct Op {
    enum Kind { Frame, FrameKeep, Down, Bcn, Rev, Init, NewArrays, Panel, Sound, Brake } kind;
    int a;
    int b;
    int c;
    float speed;
};

Op F(int t, float v) { return {Op::Frame, t, 0, 0, v}; }
Op F(int t) { return {Op::FrameKeep, t, 0, 0, 0}; }
Op Down(int key) { return {Op::Down, key, 0, 0, 0}; }
Op B(int type, int signal, int optional = 0) { return {Op::Bcn, type, signal, optional, 0}; }
Op Rev(int position) { return {Op::Rev, position, 0, 0, 0}; }
Op Init(int mode) { return {Op::Init, mode, 0, 0, 0}; }
/* The host passes new arrays, all elements set to fill, from the next frame on. */
Op NewArrays(int fill) { return {Op::NewArrays, fill, 0, 0, 0}; }
Op P(int index, int value) { return {Op::Panel, index, value, 0, 0}; }
Op S(int index, int value) { return {Op::Sound, index, value, 0, 0}; }
/* The brake notch returned by the latest frame. */
Op Brk(int notch) { return {Op::Brake, notch, 0, 0, 0}; }

struct Script {
    const char *name;
    const char *config; /* appended to kBase: a later line wins */
    std::vector<Op> ops;
};

class AcceptanceBrSafety : public HostTest {
protected:
    void Run(const Script &s)
    {
        Start(std::string(kBase) + s.config);
        ASSERT_TRUE(host);
        HandleCommand last = {};
        for (size_t i = 0; i < s.ops.size(); ++i) {
            const Op &op = s.ops[i];
            SCOPED_TRACE(std::string(s.name) + ", step " + std::to_string(i + 1));
            switch (op.kind) {
            case Op::Frame: last = HostTest::Frame(op.a, op.speed, 0.0); break;
            case Op::FrameKeep: last = HostTest::Frame(op.a); break;
            case Op::Down: host->KeyDown(op.a); break;
            case Op::Bcn: host->SetBeaconData(Beacon(op.a, op.b, op.c)); break;
            case Op::Rev: host->SetReverser(op.a); break;
            case Op::Init: host->Initialize(op.a); break;
            case Op::NewArrays: host->NewArrays(op.a, op.a); break;
            case Op::Panel: EXPECT_EQ(HostTest::Panel(op.a), op.b) << "panel " << op.a; break;
            case Op::Sound: EXPECT_EQ(HostTest::Sound(op.a), op.b) << "sound " << op.a; break;
            case Op::Brake: EXPECT_EQ(last.brake, op.a); break;
            }
        }
    }
};

HOST_TEST_SUITE(AcceptanceBrSafety);

/* AWS brake applied at 3000 while moving at 30 km/h. */
std::vector<Op> AwsBraked(std::vector<Op> tail)
{
    std::vector<Op> ops = {F(1000, 30), B(44001, 0), F(3000), Brk(EMERGENCY)};
    ops.insert(ops.end(), tail.begin(), tail.end());
    return ops;
}

/* TPWS trip at 1000 at 50 km/h. */
std::vector<Op> Tripped(std::vector<Op> tail)
{
    std::vector<Op> ops = {F(1000, 50), B(44003, 0), F(1020), Brk(EMERGENCY), S(ALARM, LOOP)};
    ops.insert(ops.end(), tail.begin(), tail.end());
    return ops;
}

TEST_P(AcceptanceBrSafety, AwsTimings)
{
    const std::vector<Script> table = {
        {"a delay of 0 brakes at the next frame, even at the same time", "awsdelay=0\n",
         {F(1000, 50), B(44001, 0), F(1000), Brk(EMERGENCY)}},
        /* A countdown started at 0 looks unstarted: it starts at the next frame. */
        {"a warning at time 0 counts from the next frame", "",
         {F(0, 50), B(44001, 0), F(20), F(2019), Brk(0), F(2020), Brk(EMERGENCY)}},
        {"indications while a release is armed leave it armed", "awsbrakecancel=1\n",
         AwsBraked({Down(ACK), B(44000, 4), S(HORN, STOP), S(BELL, ONCE), P(IND, 0), F(3020),
                    Brk(EMERGENCY), B(44001, 0), S(HORN, LOOP), S(BELL, STOP), P(IND, 1),
                    F(3040), Brk(EMERGENCY), F(3060, 0), Brk(0), S(HORN, STOP), P(IND, 0),
                    F(20000), Brk(0)})},
    };
    for (const Script &s : table)
        Run(s);
}

TEST_P(AcceptanceBrSafety, TpwsStopDelay)
{
    const std::vector<Script> table = {
        /* The first frame at a stand both starts the delay and tests it. */
        {"cancel 1 with a stop delay of 0 releases at the first stand",
         "tpwsbrakecancel=1\ntpwsstopdelay=0\n",
         Tripped({Down(RESET), F(1040), Brk(EMERGENCY), F(2000, 0), Brk(0)})},
        {"cancel 1 pressed after a long stand releases at the next frame", "tpwsbrakecancel=1\n",
         Tripped({F(2000, 0), F(20000), Brk(EMERGENCY), S(ALARM, LOOP), Down(RESET),
                  S(ALARM, STOP), F(20020), Brk(0), P(DEMAND, 1), F(20040), P(DEMAND, 0)})},
        {"a second trip during a demand keeps the stop delay", "",
         Tripped({F(2000, 0), F(4000), B(44003, 0), F(7000), Down(RESET), S(ALARM, STOP),
                  F(7020), Brk(0)})},
        /* A host that passes new arrays sees the lamp again at once. */
        {"the demand lamp is written every frame", "",
         Tripped({NewArrays(77), F(1040), P(DEMAND, 1)})},
    };
    for (const Script &s : table)
        Run(s);
}

TEST_P(AcceptanceBrSafety, StartupTestAgainstBrakes)
{
    const std::vector<Script> table = {
        {"acknowledging the test does not release an AWS brake", "startuptest=1\n",
         {F(1000, 0), B(44001, 0), F(3000), Brk(EMERGENCY), Rev(1), S(HORN, LOOP), Down(ACK),
          S(HORN, STOP), F(3020), Brk(EMERGENCY), Down(ACK), F(3040), Brk(0)}},
        {"ending the lamp test darkens the lamps during a demand", "startuptest=2\n",
         {F(1000, 50), Rev(1), F(1020), P(DEMAND, 1), B(44003, 0), F(1040), P(DEMAND, 1),
          Brk(EMERGENCY), Down(ACK), F(1060), P(DEMAND, 0), P(OVERRIDE, 0), Brk(EMERGENCY),
          S(ALARM, LOOP), Down(RESET), F(1080), P(DEMAND, 1)}},
    };
    for (const Script &s : table)
        Run(s);
}

/* An armed release must not survive a new initialisation: it would
 * withdraw a request that the new run never placed, and the next trip or
 * warning would then fail to brake. */
TEST_P(AcceptanceBrSafety, ArmedReleasesEndWithTheRun)
{
    const std::vector<Script> table = {
        {"TPWS", "tpwsbrakecancel=1\ntpwsstopdelay=0\n",
         Tripped({Down(RESET), Init(2), F(2000, 0), Brk(0), B(44003, 0), F(2020),
                  Brk(EMERGENCY)})},
        {"AWS", "awsbrakecancel=1\n",
         AwsBraked({Down(ACK), Init(2), F(3020, 0), Brk(0), B(44001, 0), F(5019), Brk(0),
                    F(5020), Brk(EMERGENCY)})},
    };
    for (const Script &s : table)
        Run(s);
}

} // namespace
