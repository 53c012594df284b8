/* AWS magnets, the acknowledgement countdown, the brake and its release. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int INDICATOR = 10, ACK_BUTTON = 11, HORN = 20, BELL = 21;
const int32_t EMERGENCY = 9; /* 8 brake notches */

const std::string AWS = "system=1\n"
                        "awsindicator=10\n"
                        "awswarningsound=20\n"
                        "awsclearsound=21\n"
                        "awsacknowledgekey=0,11\n"
                        "awsdelay=3000\n";

class Aws : public HostTest {
protected:
    void Warning() { host->SetBeaconData(Beacon(44001, 0, 0)); }
    void Clear() { host->SetBeaconData(Beacon(44000, 5, 0)); }
    void Acknowledge() { host->KeyDown(0); host->KeyUp(0); }
    /* A warning at 1000 while moving: the brake is due at 4000. */
    void StartWithWarning(const std::string &extra = "")
    {
        Start(AWS + extra);
        Frame(1000, 80.0f, 0);
        Warning();
    }

    void ExpectWarningOutputs(int32_t indicator)
    {
        EXPECT_EQ(Panel(INDICATOR), indicator);
        EXPECT_EQ(Sound(HORN), SoundPlayLooping);
        EXPECT_EQ(Sound(BELL), SoundStop);
    }
    void ExpectClearOutputs()
    {
        EXPECT_EQ(Panel(INDICATOR), 0);
        EXPECT_EQ(Sound(HORN), SoundStop);
        EXPECT_EQ(Sound(BELL), SoundPlayOnce);
    }
};
HOST_TEST_SUITE(Aws);

struct MagnetCase {
    int32_t type, signal;
    float speed;
    int32_t minSpeed;
    bool warns;
};

TEST_P(Aws, MagnetWarnsOrClearsBySignalAndSpeed)
{
    const MagnetCase cases[] = {
        {44000, 4, 50.0f, 0, false},   {44000, 3, 50.0f, 0, true},
        {44000, 0, 50.0f, 0, true},    {44000, -1, 50.0f, 0, true},
        {44000, 4, 30.0f, 30, true},   {44000, 4, 30.01f, 30, false},
        {44000, 4, 0.0f, 0, true},     {44000, 9, 29.9f, 30, true},
        {44001, 9, 100.0f, 0, true},   {44001, 4, 100.0f, -5, true},
    };
    for (const MagnetCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " signal " << c.signal
                                          << " speed " << c.speed << " min " << c.minSpeed);
        for (int appear : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "awsindicatorappear " << appear);
            Start(AWS + "awsminspeed=" + std::to_string(c.minSpeed) +
                  "\nawsindicatorappear=" + std::to_string(appear) + "\n");
            /* An acknowledged warning first, so that every output must be
             * written by the magnet under test to show its value. */
            Frame(1000, c.speed, 0);
            Warning();
            Acknowledge();
            ASSERT_EQ(Panel(INDICATOR), 1);
            ASSERT_EQ(Sound(HORN), SoundStop);
            host->SetBeaconData(Beacon(c.type, c.signal, 0));
            if (c.warns)
                ExpectWarningOutputs(appear == 1 ? 1 : 0);
            else
                ExpectClearOutputs();
            /* Only a warning starts a countdown that ends in the brake. */
            EXPECT_EQ(Frame(1000 + 3000).brake, c.warns ? EMERGENCY : 0);
        }
    }
}

TEST_P(Aws, MagnetsActOnlyWhereAwsIsFitted)
{
    const struct {
        int32_t system;
        bool fitted;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}, {-1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        Start(AWS + "system=" + std::to_string(c.system) + "\n");
        Frame(1000, 50.0f, 0);
        Warning();
        EXPECT_EQ(Sound(HORN), c.fitted ? SoundPlayLooping : SoundStop);
        EXPECT_EQ(Frame(5000).brake, c.fitted ? EMERGENCY : 0);
        Clear();
        EXPECT_EQ(Sound(BELL), c.fitted ? SoundPlayOnce : SoundStop);
    }
}

TEST_P(Aws, MagnetPassedBackwardsIsIgnored)
{
    Start(AWS);
    Frame(1000, -30.0f, 0);
    Warning();
    Clear();
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Sound(BELL), SoundStop);
    EXPECT_EQ(Frame(9000).brake, 0);
}

TEST_P(Aws, UnacknowledgedWarningBrakesAtTheDelay)
{
    /* A further warning during the countdown gives no more time. */
    for (int32_t secondWarning : {0, 2500, 3999}) {
        SCOPED_TRACE(secondWarning);
        StartWithWarning();
        if (secondWarning) {
            Frame(secondWarning);
            Warning();
        }
        EXPECT_EQ(Frame(3999).brake, 0);
        EXPECT_EQ(Frame(4000).brake, EMERGENCY);
        EXPECT_EQ(Sound(HORN), SoundPlayLooping);
        /* Acknowledging while moving does not release with awsbrakecancel=0. */
        Acknowledge();
        EXPECT_EQ(Frame(20000).brake, EMERGENCY);
    }
}

TEST_P(Aws, AcknowledgementInTimeStopsTheHorn)
{
    StartWithWarning();
    Frame(3999);
    host->KeyDown(0);
    EXPECT_EQ(Panel(INDICATOR), 1);
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Frame(4000).brake, 0);
    EXPECT_EQ(RunUntil(30000, 500).brake, 0);
    /* A later warning starts a countdown of its own. */
    Warning();
    EXPECT_EQ(Frame(32999).brake, 0);
    EXPECT_EQ(Frame(33000).brake, EMERGENCY);
}

TEST_P(Aws, AcknowledgementInIdleChangesNothing)
{
    Start(AWS);
    Frame(1000, 80.0f, 0);
    host->KeyDown(0);
    EXPECT_EQ(Panel(INDICATOR), 0);
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Frame(9000).brake, 0);
}

TEST_P(Aws, ClearMagnetEndsACountdownButNotABrake)
{
    for (bool afterBrake : {false, true}) {
        SCOPED_TRACE(afterBrake ? "brake applied" : "countdown");
        StartWithWarning("awsbrakecancel=2\n");
        Frame(afterBrake ? 4000 : 2000);
        Clear();
        ExpectClearOutputs();
        EXPECT_EQ(RunUntil(9000, 500).brake, afterBrake ? EMERGENCY : 0);
        /* Only the acknowledgement releases the brake. */
        host->KeyDown(0);
        EXPECT_EQ(Frame(9020).brake, 0);
    }
}

/* Acknowledging an applied brake, while moving and then at a stand:
 * the effective brake after each step, by awsbrakecancel=. */
struct CancelCase {
    int32_t cancel;
    int32_t afterMovingAck;    /* frame after the acknowledgement, still moving */
    int32_t atFirstStandstill; /* first frame at a stand, no further key */
    int32_t afterStandingAck;  /* frame after an acknowledgement at a stand */
};

TEST_P(Aws, BrakeReleaseFollowsAwsBrakeCancel)
{
    const CancelCase cases[] = {
        {0, EMERGENCY, EMERGENCY, 0},
        {1, EMERGENCY, 0, 0},
        {2, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const CancelCase &c : cases) {
        SCOPED_TRACE(c.cancel);
        StartWithWarning("awsbrakecancel=" + std::to_string(c.cancel) + "\n");
        ASSERT_EQ(Frame(4000).brake, EMERGENCY);
        Acknowledge();
        EXPECT_EQ(Frame(4020).brake, c.afterMovingAck);
        EXPECT_EQ(Frame(6000, 20.0f, 0).brake, c.afterMovingAck);
        /* The horn sounds exactly as long as the brake is applied. */
        EXPECT_EQ(Sound(HORN), c.afterMovingAck ? SoundPlayLooping : SoundStop);
        EXPECT_EQ(Frame(7000, 0.0f, 0).brake, c.atFirstStandstill);
        EXPECT_EQ(Sound(HORN), c.atFirstStandstill ? SoundPlayLooping : SoundStop);
        Acknowledge();
        EXPECT_EQ(Frame(7020).brake, c.afterStandingAck);
        EXPECT_EQ(Panel(INDICATOR), 0);
        EXPECT_EQ(Sound(HORN), SoundStop);
    }
}

/* At a stand every rule accepts the acknowledgement; awsbrakecancel=1
 * still leaves the release to the next frame, so horn and indicator change
 * only then. */
TEST_P(Aws, AcknowledgementAtAStandReleasesAtOnceOrInTheNextFrame)
{
    const struct {
        int32_t cancel;
        bool atOnce;
    } cases[] = {{0, true}, {1, false}, {2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cancel);
        StartWithWarning("awsindicatorappear=1\nawsbrakecancel=" + std::to_string(c.cancel) + "\n");
        ASSERT_EQ(Frame(4000).brake, EMERGENCY);
        ASSERT_EQ(Frame(5000, 0.0f, 0).brake, EMERGENCY);
        host->KeyDown(0);
        EXPECT_EQ(Sound(HORN), c.atOnce ? SoundStop : SoundPlayLooping);
        EXPECT_EQ(Panel(INDICATOR), c.atOnce ? 0 : 1);
        EXPECT_EQ(Frame(5020).brake, 0);
        EXPECT_EQ(Sound(HORN), SoundStop);
        EXPECT_EQ(Panel(INDICATOR), 0);
    }
}

TEST_P(Aws, ReleaseArmedWaitsForStandstillThroughFurtherPresses)
{
    StartWithWarning("awsbrakecancel=1\n");
    Frame(4000);
    Acknowledge();
    Acknowledge();
    EXPECT_EQ(Frame(5000, 0.5f, 0).brake, EMERGENCY);
    EXPECT_EQ(Frame(5020, 0.0f, 0).brake, 0);
    /* A fresh warning brakes again after the full delay. */
    Frame(6000, 40.0f, 0);
    Warning();
    EXPECT_EQ(Frame(8999).brake, 0);
    EXPECT_EQ(Frame(9000).brake, EMERGENCY);
}

TEST_P(Aws, WarningDuringTheBrakeStartsNoCountdown)
{
    /* Were the warning to start a countdown, the press would acknowledge it
     * instead of releasing the brake. */
    StartWithWarning();
    Frame(4000);
    Frame(5000, 0.0f, 0);
    Warning();
    ExpectWarningOutputs(0);
    EXPECT_EQ(Frame(6000).brake, EMERGENCY);
    host->KeyDown(0);
    EXPECT_EQ(Panel(INDICATOR), 0);
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Frame(6020).brake, 0);
}

TEST_P(Aws, BrakeReleasedReturnsToTheDriversNotch)
{
    Start(AWS + "awsbrakecancel=2\n");
    host->SetBrake(3);
    Frame(1000, 80.0f, 0);
    Warning();
    EXPECT_EQ(Frame(4000).brake, EMERGENCY);
    host->KeyDown(0);
    EXPECT_EQ(Frame(4020).brake, 3);
}

TEST_P(Aws, AcknowledgeButtonFollowsTheKeyInEveryState)
{
    for (int32_t system : {0, 1}) {
        SCOPED_TRACE(system);
        Start(AWS + "system=" + std::to_string(system) + "\nawsbrakecancel=1\n");
        Frame(1000, 80.0f, 0);
        auto press = [&](const char *state) {
            SCOPED_TRACE(state);
            host->KeyDown(0);
            EXPECT_EQ(Panel(ACK_BUTTON), 1);
            host->KeyUp(0);
            EXPECT_EQ(Panel(ACK_BUTTON), 0);
        };
        press("idle");
        Warning();
        Frame(2000);
        host->KeyDown(0);
        EXPECT_EQ(Panel(ACK_BUTTON), 1);
        /* Other keys leave the button as it is. */
        host->KeyDown(1);
        host->KeyUp(1);
        EXPECT_EQ(Panel(ACK_BUTTON), 1);
        host->KeyUp(0);
        EXPECT_EQ(Panel(ACK_BUTTON), 0);
        Warning();
        Frame(5000);
        press("brake applied");
        press("release armed");
    }
}

TEST_P(Aws, AcknowledgeKeyWithoutButtonWritesNoPanelElement)
{
    Start("system=1\nawsacknowledgekey=0\nawsdelay=3000\n");
    Frame(1000, 80.0f, 0);
    int32_t before[256];
    for (int i = 0; i < 256; i++)
        before[i] = Panel(i);
    host->KeyDown(0);
    host->KeyUp(0);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(Panel(i), before[i]) << "panel " << i;
}

/* Outputs written before the first frame land in the plug-in's own arrays,
 * which the next frame copies to the host: only the initialisation's own
 * writes keep a horn or bell of the previous run from sounding again. */
TEST_P(Aws, InitialisationSilencesHornAndBell)
{
    const struct {
        int32_t type, signal, sound;
    } cases[] = {{44001, 0, HORN}, {44000, 5, BELL}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        Start(AWS + "awsminspeed=-1\n");
        host->SetBeaconData(Beacon(c.type, c.signal, 0));
        host->Initialize(2);
        Frame(1000, 0.0f, 0);
        EXPECT_EQ(Sound(c.sound), SoundStop);
        /* The warning's countdown went with the old run. */
        EXPECT_EQ(Frame(9000).brake, 0);
    }
}

TEST_P(Aws, AcknowledgeKeyIsConfigurable)
{
    StartWithWarning("awsacknowledgekey=7,11\n");
    host->KeyDown(0);
    EXPECT_EQ(Sound(HORN), SoundPlayLooping);
    EXPECT_EQ(Panel(ACK_BUTTON), 0);
    host->KeyDown(7);
    EXPECT_EQ(Sound(HORN), SoundStop);
    EXPECT_EQ(Panel(ACK_BUTTON), 1);
    EXPECT_EQ(Frame(9000).brake, 0);
}

/* AWS and TPWS corner cases seen from the host: timers started at the clock's
 * zero or with no delay, the rarer rows of the state tables, and states that
 * a new initialisation must drop without withdrawing a request. Each case is
 * a short script of host calls and the outputs expected after them. */
/* Every output on an element of its own, the reset key apart from the
 * acknowledgement key so that each can be pressed alone. */
const char *const BR_SAFETY =
    "system=2\n"
    "awsindicator=10\n"
    "awswarningsound=20\n"
    "awsclearsound=21\n"
    "awsacknowledgekey=0\n"
    "awsdelay=2000\n"
    "awsindicatorappear=1\n"
    "tpwsindicator=5\n"
    "tpwsindicator2=6\n"
    "tpwswarningsound=8\n"
    "tpwsresetkey=1\n"
    "tpwsstopdelay=5\n";

const int DEMAND = 5, OVERRIDE = 6, ALARM = 8;
const int ACK = 0, RESET = 1;
const int LOOP = SoundPlayLooping, ONCE = SoundPlayOnce, STOP = SoundStop;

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
    const char *config; /* appended to BR_SAFETY: a later line wins */
    std::vector<Op> ops;
};

class BrSafety : public HostTest {
protected:
    void Run(const Script &s)
    {
        Start(std::string(BR_SAFETY) + s.config);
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

HOST_TEST_SUITE(BrSafety);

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

TEST_P(BrSafety, AwsTimings)
{
    const std::vector<Script> table = {
        {"a delay of 0 brakes at the next frame, even at the same time", "awsdelay=0\n",
         {F(1000, 50), B(44001, 0), F(1000), Brk(EMERGENCY)}},
        /* A countdown started at 0 looks unstarted: it starts at the next frame. */
        {"a warning at time 0 counts from the next frame", "",
         {F(0, 50), B(44001, 0), F(20), F(2019), Brk(0), F(2020), Brk(EMERGENCY)}},
        {"indications while a release is armed leave it armed", "awsbrakecancel=1\n",
         AwsBraked({Down(ACK), B(44000, 4), S(HORN, STOP), S(BELL, ONCE), P(INDICATOR, 0), F(3020),
                    Brk(EMERGENCY), B(44001, 0), S(HORN, LOOP), S(BELL, STOP), P(INDICATOR, 1),
                    F(3040), Brk(EMERGENCY), F(3060, 0), Brk(0), S(HORN, STOP), P(INDICATOR, 0),
                    F(20000), Brk(0)})},
    };
    for (const Script &s : table)
        Run(s);
}

TEST_P(BrSafety, TpwsStopDelay)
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

TEST_P(BrSafety, StartupTestAgainstBrakes)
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
TEST_P(BrSafety, ArmedReleasesEndWithTheRun)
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
