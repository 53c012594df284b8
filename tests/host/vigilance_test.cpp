/* The vigilance device: its four phases, intervals, suspension, resets by
 * driver activity and release of its brake. */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

// Panel and sound elements that the checks read. They must equal vigilancelamp and vigilancealarm
// in the configs below, because the helpers read these two elements whatever a script configures.
const int LAMP = 40, ALARM = 41;
// One above eight brake notches. The value depends on the notch count: the script with 4 notches
// expects 5 instead.
const int32_t EMERGENCY = 9;
// Equals vigilancekey in VIGILANCE. VIGILANCE_FAST names no key, yet its scripts press 2 and
// expect a reset, so they also rely on 2 being the default.
const int32_t VIGILANCE_KEY = 2;

/* Lamp 10 s after the wait starts, alarm 3 s later, brake 2 s after that. */
const std::string VIGILANCE = "vigilance=1\n"
                              "vigilancelamp=40\n"
                              "vigilancealarm=41\n"
                              "vigilancekey=2\n"
                              "vigilanceinterval=10000\n"
                              "vigilancedelay1=3000\n"
                              "vigilancedelay2=2000\n";

// A failure trace prints the op as its number, counted from FRAME = 0, so "op 4" in a message
// means KEY.
enum Op { FRAME, POWER, BRAKE, REVERSER, KEY, HORN, INIT };

// INT32_MIN is no value that a case expects, so it can mark a field as unchecked while 0 and
// negative values stay usable as expectations.
const int32_t ANY = INT32_MIN; /* not checked at this step */
const int32_t STOP = SoundStop;
const int32_t LOOP = SoundPlayLooping;

/* FRAME: arg is the clock time; the other ops pass arg to their entry point.
 * The brake is the one returned by the latest frame. */
struct Step {
    Op op;
    int32_t arg;
    // Used by FRAME only; the other ops leave the speed of the latest frame in force.
    float speed;
    int32_t lamp;
    int32_t alarm;
    // Events carry ANY here: no frame runs in such a step, so the command at hand would still be
    // that of the frame before.
    int32_t brake;
};

struct Script {
    const char *name;
    std::string config;
    // Sets the expected emergency notch: 8 notches give 9, 4 give 5.
    int32_t brakeNotches;
    std::vector<Step> steps;
};

/* Lamp 1 s after the wait starts, alarm 0.5 s later, brake 0.4 s after that. */
const std::string VIGILANCE_FAST = "vigilance=1\nvigilancelamp=40\nvigilancealarm=41\n"
                                   "vigilanceinterval=1000\nvigilancedelay1=500\n"
                                   "vigilancedelay2=400\n";

// Tests either call the helpers directly or describe a run as steps for Play. In both, the device
// moves on only in frames, while driver events act between them and are dated by the latest frame.
class Vigilance : public HostTest {
protected:
    /* Starts the device's wait at time 1000, moving. */
    void StartMoving(const std::string &extra = "")
    {
        // The extra lines come after the base config and may repeat its keys; tests such as the
        // one with vigilanceinterval=0 need the later line to win.
        Start(VIGILANCE + extra);
        // The first frame only starts the wait. With the base config the lamp is then due at
        // 11000, the alarm at 14000 and the brake at 16000.
        Frame(1000, 50.0f, 0);
    }
    // Callers pass Frame(...) as the last argument, so the frame has already run when the body
    // reads the panel and the sound.
    void ExpectPhase(int32_t lamp, int32_t alarm, int32_t brake, const HandleCommand &out)
    {
        EXPECT_EQ(Panel(LAMP), lamp);
        EXPECT_EQ(Sound(ALARM), alarm);
        EXPECT_EQ(out.brake, brake);
    }
    /* From a wait started at 1000 while moving, one frame at each step. */
    void RunToBrake()
    {
        // All three frames are needed, since a frame advances the device by one phase at most: a
        // single jump to 16000 would only light the lamp.
        Frame(11000);
        Frame(14000);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(Frame(16000).brake, EMERGENCY);
    }
    /* The lamp lights exactly interval ms after start, not one ms before. */
    void ExpectLampDue(int32_t start, int32_t interval)
    {
        // Needs a dark lamp and a wait that began at start. For 1000 and 5000 the frames run at
        // 5999 and 6000; afterwards the lamp is lit and the clock stands at the due time.
        Frame(start + interval - 1);
        EXPECT_EQ(Panel(LAMP), 0) << "wait from " << start << " of " << interval;
        Frame(start + interval);
        EXPECT_EQ(Panel(LAMP), 1) << "wait from " << start << " of " << interval;
    }

    // Only FRAME steps replace it.
    HandleCommand last_{}; /* of the latest frame */

    void Apply(const Step &s)
    {
        switch (s.op) {
        case FRAME:
            // Each scripted frame also moves the train on by 1.0, so a script has to give only
            // time and speed.
            last_ = Frame(s.arg, s.speed, location_ + 1.0);
            break;
        case POWER:
            host->SetPower(s.arg);
            break;
        case BRAKE:
            host->SetBrake(s.arg);
            break;
        case REVERSER:
            host->SetReverser(s.arg);
            break;
        case KEY:
            host->KeyDown(s.arg);
            break;
        case HORN:
            host->HornBlow(s.arg);
            break;
        case INIT:
            host->Initialize(s.arg);
            break;
        }
    }

    // Applies the steps in order and checks after each one, before the next can change anything.
    // Events are therefore checked for their immediate effect, without a frame in between.
    void Play(const std::vector<Step> &steps)
    {
        for (size_t i = 0; i < steps.size(); i++) {
            const Step &s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i) + " (op " + std::to_string(s.op) + ", arg " +
                         std::to_string(s.arg) + ")");
            Apply(s);
            if (s.lamp != ANY) {
                EXPECT_EQ(Panel(LAMP), s.lamp);
            }
            if (s.alarm != ANY) {
                EXPECT_EQ(Sound(ALARM), s.alarm);
            }
            if (s.brake != ANY) {
                EXPECT_EQ(last_.brake, s.brake);
            }
        }
    }

    void PlayScripts(const std::vector<Script> &scripts)
    {
        for (const Script &c : scripts) {
            SCOPED_TRACE(c.name);
            Start(c.config, c.brakeNotches);
            // Drops the command of the previous script, so that a script opening with an event
            // does not start from it.
            last_ = HandleCommand{};
            Play(c.steps);
            Unload();
        }
    }
};
HOST_TEST_SUITE(Vigilance);

// The frames come in pairs, one a millisecond before a phase is due and one at the due time. The
// last, at 60000, shows that the brake stays on when nobody reacts.
TEST_P(Vigilance, LampAlarmAndBrakeFollowOnTime)
{
    StartMoving();
    const struct {
        int32_t time, lamp, alarm, brake;
    } steps[] = {
        {10999, 0, SoundStop, 0},        {11000, 1, SoundStop, 0},
        {13999, 1, SoundStop, 0},        {14000, 1, SoundPlayLooping, 0},
        {15999, 1, SoundPlayLooping, 0}, {16000, 1, SoundPlayLooping, EMERGENCY},
        {60000, 1, SoundPlayLooping, EMERGENCY},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.time);
        ExpectPhase(step.lamp, step.alarm, step.brake, Frame(step.time));
    }
}

TEST_P(Vigilance, LateFramesTakeOneStepEach)
{
    /* Each delay counts from when the previous step was due, one step a frame. */
    StartMoving();
    // By 30000 all three phases are overdue, yet this frame only lights the lamp. Were the delays
    // counted from the frame that lit it, the alarm would wait until 33000 instead of sounding at
    // 30020.
    ExpectPhase(1, SoundStop, 0, Frame(30000));
    ExpectPhase(1, SoundPlayLooping, 0, Frame(30020));
    ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(30040));
}

TEST_P(Vigilance, OffDeviceDoesNothing)
{
    // The second vigilance line overrides the 1 in the base config. The run to 100000 then passes
    // every due time with nothing shown.
    Start(VIGILANCE + "vigilance=0\n");
    Frame(1000, 50.0f, 0);
    ExpectPhase(0, SoundStop, 0, RunUntil(100000, 1000));
}

TEST_P(Vigilance, IntervalFollowsTheEffectivePowerNotch)
{
    // The notch indexes the list of intervals, starting at 0. Notches beyond the list take its
    // last value, so notch 4 waits 4000 like notch 2.
    const struct {
        int32_t notch, interval;
    } cases[] = {{0, 10000}, {1, 5000}, {2, 4000}, {4, 4000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notch);
        Start(VIGILANCE + "vigilanceinterval=10000,5000,4000\nindependentvigilance=1\n");
        host->SetPower(c.notch);
        Frame(1000, 50.0f, 0);
        ExpectLampDue(1000, c.interval);
    }
}

TEST_P(Vigilance, IntervalUsesTheEffectiveNotchNotTheDriversHandle)
{
    /* Doors that lock the power make the effective notch 0. */
    Start(VIGILANCE + "vigilanceinterval=10000,5000\nindependentvigilance=1\ndoorpowerlock=1\n");
    // The driver's notch 3 would select 5000 and light the lamp at 6000; the expected 11000 can
    // only come from the effective notch 0.
    host->SetPower(3);
    host->DoorOpen();
    Frame(1000, 50.0f, 0);
    ExpectLampDue(1000, 10000);
}

TEST_P(Vigilance, PowerChangeDuringAWaitChangesItsLength)
{
    // The device must be independent here: otherwise moving the power handle would itself reset
    // the wait and hide the change of length.
    Start(VIGILANCE + "vigilanceinterval=10000,5000\nindependentvigilance=1\n");
    Frame(1000, 50.0f, 0);
    Frame(6000);
    EXPECT_EQ(Panel(LAMP), 0);
    // 5000 ms of the wait have passed, half of the interval for notch 0. Notch 1 needs only 5000
    // from the same start, so the lamp is already due in the next frame.
    host->SetPower(1);
    Frame(6020);
    EXPECT_EQ(Panel(LAMP), 1);
}

struct SuspendCase {
    // From 0 up, a speed limit that is inclusive and ignores direction: 20 suspends at 20 and -20,
    // but not at 20.5. The value -2 suspends on a neutral reverser at any speed; -1 and -3 never
    // suspend.
    int32_t inactiveSpeed;
    float speed;
    int32_t reverser;
    bool suspended;
};

TEST_P(Vigilance, SuspensionBySpeedOrNeutralReverser)
{
    const SuspendCase cases[] = {
        {0, 0.0f, 1, true},    {0, 0.1f, 1, false},    {0, -0.1f, 1, false},
        {20, 20.0f, 1, true},  {20, -20.0f, 1, true},  {20, 20.5f, 1, false},
        {20, -21.0f, 1, false}, {-1, 0.0f, 1, false},  {-3, 0.0f, 0, false},
        {-2, 0.0f, 1, false},  {-2, 0.0f, -1, false},  {-2, 50.0f, 0, true},
        {-2, 0.0f, 0, true},
    };
    for (const SuspendCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "inactive " << c.inactiveSpeed << " speed "
                                          << c.speed << " reverser " << c.reverser);
        Start(VIGILANCE + "vigilanceinactivespeed=" + std::to_string(c.inactiveSpeed) + "\n");
        host->SetReverser(c.reverser);
        Frame(1000, c.speed, 0);
        // The moment the lamp is due if the wait began at 1000; a suspended device has no wait
        // running and stays dark.
        Frame(11000);
        EXPECT_EQ(Panel(LAMP), c.suspended ? 0 : 1);
    }
}

TEST_P(Vigilance, WaitStartsAfreshWhenTheSuspensionEnds)
{
    Start(VIGILANCE);
    Frame(1000, 0.0f, 0);
    Frame(50000, 0.0f, 0);
    Frame(50020, 10.0f, 0);
    // The wait counts from the last suspended frame at 50000, not from the first moving one at
    // 50020, so the lamp is due at 60000.
    ExpectLampDue(50000, 10000);
}

TEST_P(Vigilance, NeutralSuspensionUsesTheEffectiveReverser)
{
    /* Moving the reverser while moving forces the effective reverser to
     * neutral while the driver's stays in reverse. */
    Start(VIGILANCE + "vigilanceinactivespeed=-2\nreversercontrol=2\n");
    host->SetReverser(1);
    Frame(1000, 30.0f, 0);
    host->SetReverser(-1);
    Frame(1020);
    // Long after 11000, when the lamp would have lit had the device looked at the driver's handle,
    // which is not neutral.
    Frame(30000);
    EXPECT_EQ(Panel(LAMP), 0);
}

TEST_P(Vigilance, SequenceGoesOnOnceTheLampIsLit)
{
    StartMoving();
    Frame(11000);
    ASSERT_EQ(Panel(LAMP), 1);
    // A speed of 0 would suspend a device that is still waiting. With the lamp lit it no longer
    // does, and alarm and brake keep their times.
    ExpectPhase(1, SoundStop, 0, Frame(12000, 0.0f, 0));
    ExpectPhase(1, SoundPlayLooping, 0, Frame(14000));
    ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(16000));
}

/* Driver activities other than the vigilance key. */
const struct Activity {
    // Names the activity in failure traces.
    const char *name;
    std::function<void(PluginHost &)> act;
} ACTIVITIES[] = {
    {"power", [](PluginHost &h) { h.SetPower(1); }},
    {"brake", [](PluginHost &h) { h.SetBrake(1); }},
    {"reverser", [](PluginHost &h) { h.SetReverser(1); }},
    {"horn", [](PluginHost &h) { h.HornBlow(0); }},
    {"other key", [](PluginHost &h) { h.KeyDown(7); }},
};

// Covers each phase before the brake; once the brake is on, these activities no longer reset
// anything.
TEST_P(Vigilance, AnyActivityResetsWhenNotIndependent)
{
    for (const Activity &a : ACTIVITIES) {
        /* In the wait, with the lamp lit, with the alarm sounding. */
        for (int32_t at : {5000, 11000, 14000}) {
            SCOPED_TRACE(::testing::Message() << a.name << " at " << at);
            StartMoving();
            for (int32_t time : {5000, 11000, 14000})
                if (time <= at)
                    Frame(time);
            ASSERT_EQ(Sound(ALARM), at == 14000 ? SoundPlayLooping : SoundStop);
            a.act(*host);
            // Checked without a frame in between: the reset writes lamp and alarm off within the
            // call itself.
            EXPECT_EQ(Panel(LAMP), 0);
            EXPECT_EQ(Sound(ALARM), SoundStop);
            // The new wait counts from the latest frame. After an activity at 5000 the lamp is due
            // at 15000, no longer at 11000.
            ExpectLampDue(at, 10000);
        }
    }
}

TEST_P(Vigilance, OnlyTheVigilanceKeyResetsWhenIndependent)
{
    // Any value other than 0 makes the device independent, negative ones included.
    for (int32_t independent : {1, 2, -1}) {
        for (const Activity &a : ACTIVITIES) {
            SCOPED_TRACE(::testing::Message() << a.name << ", independent " << independent);
            StartMoving("independentvigilance=" + std::to_string(independent) + "\n");
            Frame(11000);
            Frame(14000);
            a.act(*host);
            // Gives a reset that only acted in the next frame the chance to show. The time stays
            // below 16000, when the brake would come on.
            Frame(14020);
            EXPECT_EQ(Panel(LAMP), 1);
            EXPECT_EQ(Sound(ALARM), SoundPlayLooping);
            host->KeyDown(VIGILANCE_KEY);
            EXPECT_EQ(Panel(LAMP), 0);
            EXPECT_EQ(Sound(ALARM), SoundStop);
            ExpectLampDue(14020, 10000);
        }
    }
}

TEST_P(Vigilance, VigilanceKeyIsConfigurable)
{
    // Without independence, key 2 would reset as an ordinary key and the test could not tell the
    // two keys apart.
    StartMoving("independentvigilance=1\nvigilancekey=9\n");
    Frame(11000);
    host->KeyDown(VIGILANCE_KEY);
    EXPECT_EQ(Panel(LAMP), 1);
    host->KeyDown(9);
    EXPECT_EQ(Panel(LAMP), 0);
}

TEST_P(Vigilance, HandlesAndOtherKeysDoNotReleaseTheBrake)
{
    for (const Activity &a : ACTIVITIES) {
        SCOPED_TRACE(a.name);
        StartMoving();
        RunToBrake();
        // At a stand the vigilance key would release the brake, so the speed cannot be what keeps
        // it applied here.
        Frame(16020, 0.0f, 0);
        a.act(*host);
        ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(16040));
    }
}

struct ReleaseCase {
    // Only exactly 1 allows a release while moving; 2 behaves like 0.
    int32_t cancellable;
    float speed;
    bool releases;
};

TEST_P(Vigilance, VigilanceKeyReleasesAtStandOrWhenCancellable)
{
    const ReleaseCase cases[] = {
        {0, 0.0f, true}, {0, 30.0f, false}, {0, -1.0f, false},
        {1, 30.0f, true}, {2, 30.0f, false}, {1, 0.0f, true},
    };
    for (const ReleaseCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cancellable " << c.cancellable << " speed "
                                          << c.speed);
        StartMoving("vigilancecancellable=" + std::to_string(c.cancellable) + "\n");
        RunToBrake();
        Frame(16020, c.speed, 0);
        host->KeyDown(VIGILANCE_KEY);
        if (c.releases) {
            // The train moves again at once because a stand would suspend the new wait. That wait
            // still counts from 16020, the latest frame before the key, which makes the lamp due
            // at 26020.
            ExpectPhase(0, SoundStop, 0, Frame(16040, 30.0f, 0));
            ExpectLampDue(16020, 10000);
        } else {
            ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(16040));
        }
    }
}

TEST_P(Vigilance, BrakeReleasesItselfAtStandWithAutoRelease)
{
    for (int32_t autoRelease : {0, 1, 2}) {
        SCOPED_TRACE(autoRelease);
        // An inactive speed of -1 turns suspension off; otherwise the new wait after the release
        // at a stand would never run and the lamp would not light at 31000.
        StartMoving("vigilanceautorelease=" + std::to_string(autoRelease) +
                    "\nvigilanceinactivespeed=-1\n");
        RunToBrake();
        // A speed of 0.5 is not yet a stand, so even with automatic release the brake holds.
        ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(20000, 0.5f, 0));
        if (autoRelease == 1) {
            ExpectPhase(0, SoundStop, 0, Frame(21000, 0.0f, 0));
            /* The cycle starts again from the release. */
            ExpectLampDue(21000, 10000);
        } else {
            ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(40000, 0.0f, 0));
        }
    }
}

TEST_P(Vigilance, ReleaseReturnsToTheDriversNotch)
{
    Start(VIGILANCE);
    // Set before the sequence, so that a return to notch 2 can be told from a plain release to 0.
    host->SetBrake(2);
    Frame(1000, 50.0f, 0);
    RunToBrake();
    Frame(16020, 0.0f, 0);
    host->KeyDown(VIGILANCE_KEY);
    EXPECT_EQ(Frame(16040).brake, 2);
}

TEST_P(Vigilance, IntervalOfZeroLightsTheLampInTheFirstFrameOfTheWait)
{
    StartMoving("vigilanceinterval=0\n");
    EXPECT_EQ(Panel(LAMP), 0) << "the first frame only starts the wait";
    // An interval of 0 still takes one frame to act, whether a frame or the key began the wait.
    Frame(1020);
    EXPECT_EQ(Panel(LAMP), 1);
    host->KeyDown(VIGILANCE_KEY);
    EXPECT_EQ(Panel(LAMP), 0);
    Frame(1040);
    EXPECT_EQ(Panel(LAMP), 1) << "a wait started by the driver";
}

TEST_P(Vigilance, UnassignedKeyNeverMatches)
{
    StartMoving("independentvigilance=1\nvigilancekey=-1\n");
    Frame(11000);
    // The pressed key equals the configured -1, so a bare comparison of the two would count it as
    // the vigilance key.
    host->KeyDown(-1);
    EXPECT_EQ(Panel(LAMP), 1);
    Frame(14000);
    // Standing here lets a matching key release the brake, which makes the next check meaningful.
    ASSERT_EQ(Frame(16000, 0.0f, 0).brake, EMERGENCY);
    host->KeyDown(-1);
    ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(16020));
}

TEST_P(Vigilance, InitialisationStartsAFreshWait)
{
    StartMoving();
    RunToBrake();
    host->Initialize(2);
    // Lamp, alarm and brake are all gone, and this first frame starts the wait: lamp at 30000,
    // alarm at 33000, brake at 35000.
    ExpectPhase(0, SoundStop, 0, Frame(20000, 50.0f, 0));
    ExpectLampDue(20000, 10000);
    ExpectPhase(1, SoundPlayLooping, 0, Frame(33000));
    ExpectPhase(1, SoundPlayLooping, EMERGENCY, Frame(35000));
    Frame(35020, 0.0f, 0);
    host->KeyDown(VIGILANCE_KEY);
    ExpectPhase(0, SoundStop, 0, Frame(35040));
}

TEST_P(Vigilance, InitialisationWritesLampAndAlarmOff)
{
    /* The reverser display and the TPWS alarm share the lamp's and the
     * alarm's elements and write them before the first frame; only the
     * initialisation's own writes turn them off again, device on or off. */
    const struct {
        const char *device;
        bool reinitialise;
        int32_t lamp, alarm;
    } cases[] = {
        {"vigilance=1\n", false, 1, SoundPlayLooping},
        {"vigilance=1\n", true, 0, SoundStop},
        {"vigilance=0\n", true, 0, SoundStop},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << "reinitialised " << c.reinitialise);
        // Independence keeps the reverser movement below from resetting the device, since a reset
        // would write the lamp off as well.
        Start(VIGILANCE + c.device +
              "independentvigilance=1\nreverserindex=40\nsystem=2\ntpwswarningsound=41\n");
        host->SetReverser(1);
        host->SetBeaconData(Beacon(44003, 0, 0));
        if (c.reinitialise)
            host->Initialize(2);
        Frame(1000, 0.0f, 0);
        EXPECT_EQ(Panel(LAMP), c.lamp);
        EXPECT_EQ(Sound(ALARM), c.alarm);
    }
}

TEST_P(Vigilance, LampAndAlarmOutsideTheArraysWriteNothing)
{
    for (const char *indices : {"vigilancelamp=256\nvigilancealarm=-2\n",
                                "vigilancelamp=-7\nvigilancealarm=100000\n"}) {
        SCOPED_TRACE(indices);
        StartMoving(indices);
        // The sequence must reach the brake and later release it even when neither lamp nor alarm
        // can be shown.
        RunToBrake();
        // Scans both arrays completely, so a write that landed on some other element would be
        // found too.
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            ASSERT_EQ(Panel(i), 0) << "panel " << i;
            ASSERT_EQ(Sound(i), SoundStop) << "sound " << i;
        }
        Frame(16020, 0.0f, 0);
        host->KeyDown(VIGILANCE_KEY);
        EXPECT_EQ(Frame(16040).brake, 0);
    }
}

/* Scripts of frames and driver events, each followed by the lamp, the
 * alarm and the effective brake it must leave. */
Step F(int32_t time, float speed, int32_t lamp, int32_t alarm, int32_t brake)
{
    return {FRAME, time, speed, lamp, alarm, brake};
}
// An event checks nothing unless asked, and never the brake.
Step E(Op op, int32_t arg, int32_t lamp = ANY, int32_t alarm = ANY)
{
    return {op, arg, 0.0f, lamp, alarm, ANY};
}

/* From the wait's start at 1000 to the brake application at 2900, with the
 * intervals of VIGILANCE_FAST. */
std::vector<Step> ToBrake(std::vector<Step> then)
{
    // The literal 9 is the emergency notch of eight, so only scripts with 8 brake notches can use
    // this. The steps appended must have times after 2900.
    std::vector<Step> steps = {F(1000, 50, 0, STOP, 0), F(2000, 50, 1, STOP, 0),
                               F(2500, 50, 1, LOOP, 0), F(2900, 50, 1, LOOP, 9)};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

TEST_P(Vigilance, Sequence)
{
    // In the coarse case the lamp is due at 2000 but seen at 2200. The alarm still comes at 2500,
    // not 2700, and the brake, due at 2900, in the frame at 3100.
    std::vector<Script> scripts = {
        {"coarse frames: each delay counts from when the stage was due",
         VIGILANCE_FAST,
         8,
         {F(1000, 50, 0, STOP, 0), F(1900, 50, 0, STOP, 0), F(2200, 50, 1, STOP, 0),
          F(2500, 50, 1, LOOP, 0), F(2800, 50, 1, LOOP, 0), F(3100, 50, 1, LOOP, 9)}},
        {"the emergency notch follows the notch count",
         VIGILANCE_FAST,
         4,
         {F(1000, -50, 0, STOP, 0), F(2000, -50, 1, STOP, 0), F(2500, -50, 1, LOOP, 0),
          F(2900, -50, 1, LOOP, 5)}},
        {"defaults: one minute, then three and three seconds",
         "vigilance=1\nvigilancelamp=40\nvigilancealarm=41\n",
         8,
         {F(1000, 50, 0, STOP, 0), F(60999, 50, 0, STOP, 0), F(61000, 50, 1, STOP, 0),
          F(63999, 50, 1, STOP, 0), F(64000, 50, 1, LOOP, 0), F(66999, 50, 1, LOOP, 0),
          F(67000, 50, 1, LOOP, 9)}},
        {"any value other than 0 switches the device on",
         "vigilance=-3\nvigilancelamp=40\nvigilancealarm=41\nvigilanceinterval=1000\n",
         8,
         {F(1000, 50, 0, STOP, 0), F(2000, 50, 1, STOP, 0)}},
        {"a higher notch during the wait lengthens it from the same start",
         "vigilance=1\nvigilancelamp=40\nindependentvigilance=1\n"
         "vigilanceinterval=1000,3000\n",
         8,
         {F(1000, 50, 0, ANY, 0), F(1500, 50, 0, ANY, 0), E(POWER, 1), F(2000, 50, 0, ANY, 0),
          F(3999, 50, 0, ANY, 0), F(4000, 50, 1, ANY, 0)}},
        {"neutral once the alarm sounds does not suspend the device",
         VIGILANCE_FAST + "vigilanceinactivespeed=-2\nindependentvigilance=1\n",
         8,
         {E(REVERSER, 1), F(1000, 50, 0, STOP, 0), F(2000, 50, 1, STOP, 0),
          F(2500, 50, 1, LOOP, 0), E(REVERSER, 0, 1, LOOP), F(2600, 50, 1, LOOP, 0),
          F(2900, 50, 1, LOOP, 9)}},
    };
    PlayScripts(scripts);
}

/* A reset writes the lamp off even while waiting; an initialisation does
 * too. The driver's reverser shares the element and leaves 2 (reverse) in
 * it before the first frame. */
TEST_P(Vigilance, LampWrittenOffByResetAndInitialisation)
{
    struct Case {
        const char *independent;
        bool reinitialise;
        // 2 means nobody wrote the lamp. In the last case the reverser movement is itself the
        // activity that resets, so it leaves 0 without an initialisation.
        int32_t shown;
    } cases[] = {{"1", false, 2}, {"1", true, 0}, {"0", false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("independent ") + c.independent +
                     (c.reinitialise ? ", initialised again" : ""));
        Start(std::string("vigilance=1\nvigilancelamp=40\nreverserindex=40\n"
                          "independentvigilance=") +
              c.independent + "\n");
        host->SetReverser(-1);
        if (c.reinitialise)
            host->Initialize(2);
        Frame(1000, 50, 0);
        EXPECT_EQ(Panel(LAMP), c.shown);
        Unload();
    }
}

/* Activity that does not reset leaves the whole sequence on its schedule. */
TEST_P(Vigilance, ActivityThatDoesNotReset)
{
    struct Case {
        const char *extra;
        int32_t before; /* time of the last frame before the activity */
        Op op;
        int32_t arg;
        bool resets;
    } cases[] = {
        {"independentvigilance=1\n", 1800, HORN, 0, false},
        {"independentvigilance=1\n", 1800, KEY, 2, true},
        {"independentvigilance=1\n", 2200, BRAKE, 1, false},
        {"independentvigilance=7\n", 2600, POWER, 1, false},
        {"independentvigilance=-1\n", 2600, KEY, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.extra) + " at " + std::to_string(c.before) + " op " +
                     std::to_string(c.op));
        Start(VIGILANCE_FAST + c.extra);
        Frame(1000, 50, 0);
        RunUntil(c.before);
        // Remembers what the phase shows, so one check serves activities during the wait, the lamp
        // and the alarm.
        const int32_t lamp = Panel(LAMP), alarm = Sound(ALARM);
        // Calling Apply directly bypasses the checks in Play, so the zeros for lamp, alarm and
        // brake are not expectations.
        Apply({c.op, c.arg, 0, 0, 0, 0});
        // A brake activity moves the real handle, and its notch is the effective one until the
        // emergency brake takes over.
        const int32_t driverBrake = c.op == BRAKE ? c.arg : 0;
        if (c.resets) {
            EXPECT_EQ(Panel(LAMP), 0);
            // The new wait counts from the frame before the key: after 1800 the lamp is due at
            // 2800, while the old schedule would have lit it at 2000.
            EXPECT_EQ(RunUntil(c.before + 980).brake, driverBrake);
            EXPECT_EQ(Panel(LAMP), 0);
            Frame(c.before + 1000);
            EXPECT_EQ(Panel(LAMP), 1);
        } else {
            EXPECT_EQ(Panel(LAMP), lamp);
            EXPECT_EQ(Sound(ALARM), alarm);
            // The last regular frame before the brake is due at 2900, as if nothing had been
            // pressed.
            EXPECT_EQ(RunUntil(2880).brake, driverBrake);
            EXPECT_EQ(Frame(2900).brake, 9);
        }
        Unload();
    }
}

TEST_P(Vigilance, CycleAfterARelease)
{
    const std::string autoRelease = VIGILANCE_FAST + "vigilanceautorelease=1\n";
    // Each new cycle counts from the last frame at a stand. In the first script that is 6000, so
    // the lamp lights at 7000 although the train is first seen moving at 6500.
    std::vector<Script> scripts = {
        {"released at a stand: suspended until moving again", VIGILANCE_FAST, 8,
         ToBrake({F(3000, 0, 1, LOOP, 9), E(KEY, 2, 0, STOP), F(6000, 0, 0, STOP, 0),
                  F(6500, 20, 0, STOP, 0), F(6999, 20, 0, STOP, 0), F(7000, 20, 1, STOP, 0)})},
        {"released by itself at the first frame at a stand", autoRelease, 8,
         ToBrake({F(3000, 10, 1, LOOP, 9), F(3100, 0, 0, STOP, 0), F(3200, 0, 0, STOP, 0),
                  F(3300, 30, 0, STOP, 0), F(4199, 30, 0, STOP, 0), F(4200, 30, 1, STOP, 0),
                  F(4700, 30, 1, LOOP, 0), F(5100, 30, 1, LOOP, 9)})},
        {"no release by itself while creeping either way", autoRelease, 8,
         ToBrake(
             {F(3100, 0.1f, 1, LOOP, 9), F(3200, -0.1f, 1, LOOP, 9), F(3300, 0, 0, STOP, 0)})},
    };
    PlayScripts(scripts);
}

/* The lamp and alarm are written when their stage changes, not every frame:
 * after the host switches arrays they show what the plug-in's own arrays
 * held until the next change. */
TEST_P(Vigilance, WritesOnlyOnAChange)
{
    Start(VIGILANCE_FAST);
    Play({F(1000, 50, 0, STOP, 0), F(2000, 50, 1, STOP, 0)});
    host->NewArrays(77, 77);
    // The lamp reads 0 although its phase still lasts, because nothing rewrites it. At 2500 only
    // the alarm changes and appears in the new arrays; the lamp stays dark.
    Play({F(2100, 50, 0, STOP, 0), F(2499, 50, 0, STOP, 0), F(2500, 50, 0, LOOP, 0)});
}

} // namespace
