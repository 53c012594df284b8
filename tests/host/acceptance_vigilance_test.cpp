/* Acceptance cases for the vigilance device and overspeed control, written
 * from the device descriptions alone and run through the host's entry
 * points. Each case is a script: frames and driver events, each followed by
 * the lamp, the alarm and the effective brake it must leave. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

// Runs scripted frames and driver events against the host and compares the lamp, the alarm sound
// and the returned brake after each one. Steps built by small helpers are collected in scripts;
// each script loads its own configuration, plays its steps in order and unloads again. Both
// devices share this machinery and differ in the panel and sound elements handed to the player.
// Overspeed scripts leave their frame times open and have them filled in before playing. Cases
// that need a running check between frames drive the host directly instead.
enum Op { FRAME, POWER, BRAKE, REVERSER, KEY, HORN, INIT };

constexpr int32_t kAny = INT32_MIN; // not checked at this step
constexpr int32_t kStop = SoundStop;
constexpr int32_t kLoop = SoundPlayLooping;

/* FRAME: arg is the clock time; the other ops pass arg to their entry point.
 * The brake is the one returned by the latest frame. */
struct Step {
    Op op;
    int32_t arg;
    float speed;
    // The element numbers are not part of the step: Play receives them, so the same field serves
    // the vigilance lamp and the overspeed indicator.
    int32_t lamp;
    int32_t alarm;
    int32_t brake;
};

struct Script {
    const char *name;
    std::string config;
    // The expected brakes depend on this: vigilance applies one notch more than the count (8 gives
    // 9, 4 gives 5), overspeed control the count itself (8 gives 8, 4 gives 4).
    int32_t brakeNotches;
    std::vector<Step> steps;
};

/* Vigilance lamp and alarm at 3 and 4, overspeed indicator and alarm at 5
 * and 6, in every configuration below. */
const char *kVigilance = "vigilance=1\nvigilancelamp=3\nvigilancealarm=4\n"
                         "vigilanceinterval=1000\nvigilancedelay1=500\nvigilancedelay2=400\n";
// The three speed thresholds are left out on purpose of the defaults case, which uses this string
// alone; other scripts append theirs.
const char *kOverspeed = "overspeedcontrol=1\noverspeedindicator=5\noverspeedalarm=6\n";

class AcceptanceSafety : public HostTest {
protected:
    // Updated by FRAME steps alone, so a brake expectation on any other step would be compared
    // with the frame before it.
    HandleCommand last{};

    void Apply(const Step &s)
    {
        switch (s.op) {
        case FRAME:
            // The location moves on by 1 per frame whatever the speed, even at a stand or in
            // reverse.
            last = Frame(s.arg, s.speed, location_ + 1.0);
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

    void Play(const std::vector<Step> &steps, int lampIndex, int alarmIndex)
    {
        for (size_t i = 0; i < steps.size(); i++) {
            const Step &s = steps[i];
            // The op is printed as its number in the enum: 0 is FRAME, 4 is KEY, 6 is INIT.
            SCOPED_TRACE("step " + std::to_string(i) + " (op " + std::to_string(s.op) + ", arg " +
                         std::to_string(s.arg) + ")");
            Apply(s);
            if (s.lamp != kAny) {
                // A mismatch does not end the script, so one wrong stage may be followed by
                // further failures; the first step reported is the one to look at.
                EXPECT_EQ(Panel(lampIndex), s.lamp);
            }
            if (s.alarm != kAny) {
                EXPECT_EQ(Sound(alarmIndex), s.alarm);
            }
            if (s.brake != kAny) {
                EXPECT_EQ(last.brake, s.brake);
            }
        }
    }

    void PlayScripts(const std::vector<Script> &scripts, int lampIndex, int alarmIndex)
    {
        for (const Script &c : scripts) {
            SCOPED_TRACE(c.name);
            Start(c.config, c.brakeNotches);
            // Without this, a step placed before the first frame would be compared with the brake
            // left by the previous script.
            last = HandleCommand{};
            Play(c.steps, lampIndex, alarmIndex);
            Unload();
        }
    }
};
HOST_TEST_SUITE(AcceptanceSafety);

Step F(int32_t time, float speed, int32_t lamp, int32_t alarm, int32_t brake)
{
    return {FRAME, time, speed, lamp, alarm, brake};
}
Step E(Op op, int32_t arg, int32_t lamp = kAny, int32_t alarm = kAny)
{
    // An event returns no brake, so that field stays unchecked; the effect on the brake shows in
    // the next frame.
    return {op, arg, 0.0f, lamp, alarm, kAny};
}

/* From the wait's start at 1000 to the brake application at 2900, with the
 * intervals of kVigilance. */
std::vector<Step> ToBrake(std::vector<Step> then)
{
    // 1000 + 1000 lights the lamp at 2000, 500 more sounds the alarm at 2500, 400 more brakes at
    // 2900. The 9 requires a script with 8 notches.
    std::vector<Step> steps = {F(1000, 50, 0, kStop, 0), F(2000, 50, 1, kStop, 0),
                               F(2500, 50, 1, kLoop, 0), F(2900, 50, 1, kLoop, 9)};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

std::string With(const std::string &base, const std::string &extra)
{
    return base + extra;
}

/* ---- vigilance ---- */

TEST_P(AcceptanceSafety, VigilanceSequence)
{
    // In the coarse script the lamp is due at 2000 but first seen at 2200. The alarm must still
    // come at 2500, not 2700, and the brake, due at 2900, appears in the next frame at 3100. In
    // the lengthened wait, power 1 selects the 3000 interval, counted from 1000 and not from the
    // change after 1500: the lamp lights at 4000.
    std::vector<Script> scripts = {
        {"coarse frames: each delay counts from when the stage was due",
         kVigilance,
         8,
         {F(1000, 50, 0, kStop, 0), F(1900, 50, 0, kStop, 0), F(2200, 50, 1, kStop, 0),
          F(2500, 50, 1, kLoop, 0), F(2800, 50, 1, kLoop, 0), F(3100, 50, 1, kLoop, 9)}},
        {"the emergency notch follows the notch count",
         kVigilance,
         4,
         {F(1000, -50, 0, kStop, 0), F(2000, -50, 1, kStop, 0), F(2500, -50, 1, kLoop, 0),
          F(2900, -50, 1, kLoop, 5)}},
        {"defaults: one minute, then three and three seconds",
         "vigilance=1\nvigilancelamp=3\nvigilancealarm=4\n",
         8,
         {F(1000, 50, 0, kStop, 0), F(60999, 50, 0, kStop, 0), F(61000, 50, 1, kStop, 0),
          F(63999, 50, 1, kStop, 0), F(64000, 50, 1, kLoop, 0), F(66999, 50, 1, kLoop, 0),
          F(67000, 50, 1, kLoop, 9)}},
        {"any value other than 0 switches the device on",
         "vigilance=-3\nvigilancelamp=3\nvigilancealarm=4\nvigilanceinterval=1000\n",
         8,
         {F(1000, 50, 0, kStop, 0), F(2000, 50, 1, kStop, 0)}},
        {"a higher notch during the wait lengthens it from the same start",
         "vigilance=1\nvigilancelamp=3\nindependentvigilance=1\n"
         "vigilanceinterval=1000,3000\n",
         8,
         {F(1000, 50, 0, kAny, 0), F(1500, 50, 0, kAny, 0), E(POWER, 1), F(2000, 50, 0, kAny, 0),
          F(3999, 50, 0, kAny, 0), F(4000, 50, 1, kAny, 0)}},
        {"neutral once the alarm sounds does not suspend the device",
         With(kVigilance, "vigilanceinactivespeed=-2\nindependentvigilance=1\n"),
         8,
         {E(REVERSER, 1), F(1000, 50, 0, kStop, 0), F(2000, 50, 1, kStop, 0),
          F(2500, 50, 1, kLoop, 0), E(REVERSER, 0, 1, kLoop), F(2600, 50, 1, kLoop, 0),
          F(2900, 50, 1, kLoop, 9)}},
    };
    PlayScripts(scripts, 3, 4);
}

/* A reset writes the lamp off even while waiting; an initialisation does
 * too. The driver's reverser shares the element and leaves 2 (reverse) in
 * it before the first frame. */
TEST_P(AcceptanceSafety, VigilanceLampWrittenOffByResetAndInitialisation)
{
    struct Case {
        const char *independent;
        bool reinitialise;
        int32_t shown;
    } cases[] = {{"1", false, 2}, {"1", true, 0}, {"0", false, 0}};
    // With independent vigilance the reverser is no reset and its 2 survives; initialising
    // afterwards, or a reverser that does reset, replaces it with 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("independent ") + c.independent +
                     (c.reinitialise ? ", initialised again" : ""));
        Start(std::string("vigilance=1\nvigilancelamp=3\nreverserindex=3\n"
                          "independentvigilance=") +
              c.independent + "\n");
        host->SetReverser(-1);
        if (c.reinitialise)
            host->Initialize(2);
        // The default interval is one minute, so the lamp cannot be due here and the element shows
        // what the earlier calls left.
        Frame(1000, 50, 0);
        EXPECT_EQ(Panel(3), c.shown);
        Unload();
    }
}

/* Activity that does not reset leaves the whole sequence on its schedule. */
TEST_P(AcceptanceSafety, VigilanceActivityThatDoesNotReset)
{
    struct Case {
        const char *extra;
        // Chooses the stage: 1800 is still waiting, 2200 has the lamp lit, 2600 has the alarm
        // sounding.
        int32_t before; // time of the last frame before the activity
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
        Start(With(kVigilance, c.extra));
        Frame(1000, 50, 0);
        RunUntil(c.before);
        const int32_t lamp = Panel(3), alarm = Sound(4);
        // The zeros are not expectations in use: Apply performs the step and Play does the
        // comparing.
        Apply({c.op, c.arg, 0, 0, 0, 0});
        // The driver's own notch passes through to the returned brake until the device overrides
        // it: the BRAKE case reads 1 at 2880 and 9 at 2900.
        const int32_t driverBrake = c.op == BRAKE ? c.arg : 0;
        if (c.resets) {
            EXPECT_EQ(Panel(3), 0);
            // The new wait runs from the last frame before the key: pressed after 1800, the lamp
            // is still off at 2780 and lights at 2800.
            EXPECT_EQ(RunUntil(c.before + 980).brake, driverBrake);
            EXPECT_EQ(Panel(3), 0);
            Frame(c.before + 1000);
            EXPECT_EQ(Panel(3), 1);
        } else {
            EXPECT_EQ(Panel(3), lamp);
            EXPECT_EQ(Sound(4), alarm);
            // No reset means the original schedule holds, with the brake due at 2900 and not a
            // frame earlier.
            EXPECT_EQ(RunUntil(2880).brake, driverBrake);
            EXPECT_EQ(Frame(2900).brake, 9);
        }
        Unload();
    }
}

TEST_P(AcceptanceSafety, VigilanceCycleAfterARelease)
{
    const std::string autoRelease = With(kVigilance, "vigilanceautorelease=1\n");
    // After a stand the wait counts from the last standing frame, not the first moving one:
    // standing at 6000 and moving at 6500 lights the lamp at 7000, and standing at 3200 lights it
    // at 4200. Automatic release needs a speed of exactly 0; 0.1 in either direction keeps the
    // brake on.
    std::vector<Script> scripts = {
        {"released at a stand: suspended until moving again", kVigilance, 8,
         ToBrake({F(3000, 0, 1, kLoop, 9), E(KEY, 2, 0, kStop), F(6000, 0, 0, kStop, 0),
                  F(6500, 20, 0, kStop, 0), F(6999, 20, 0, kStop, 0), F(7000, 20, 1, kStop, 0)})},
        {"released by itself at the first frame at a stand", autoRelease, 8,
         ToBrake({F(3000, 10, 1, kLoop, 9), F(3100, 0, 0, kStop, 0), F(3200, 0, 0, kStop, 0),
                  F(3300, 30, 0, kStop, 0), F(4199, 30, 0, kStop, 0), F(4200, 30, 1, kStop, 0),
                  F(4700, 30, 1, kLoop, 0), F(5100, 30, 1, kLoop, 9)})},
        {"no release by itself while creeping either way", autoRelease, 8,
         ToBrake(
             {F(3100, 0.1f, 1, kLoop, 9), F(3200, -0.1f, 1, kLoop, 9), F(3300, 0, 0, kStop, 0)})},
    };
    PlayScripts(scripts, 3, 4);
}

/* The lamp and alarm are written when their stage changes, not every frame:
 * after the host switches arrays they show what the plug-in's own arrays
 * held until the next change. */
TEST_P(AcceptanceSafety, VigilanceWritesOnlyOnAChange)
{
    Start(kVigilance);
    Play({F(1000, 50, 0, kStop, 0), F(2000, 50, 1, kStop, 0)}, 3, 4);
    // 77 matches no expected value, so a leftover fill would be noticed. The lamp reads 0 although
    // its stage is still in force, and at 2500 the alarm alone is written, leaving the lamp at 0.
    host->NewArrays(77, 77);
    Play({F(2100, 50, 0, kStop, 0), F(2499, 50, 0, kStop, 0), F(2500, 50, 0, kLoop, 0)}, 3, 4);
}

/* ---- overspeed control ---- */

Step S(float speed, int32_t indicator, int32_t alarm, int32_t brake)
{
    // The time is a placeholder that PlaySpeeds must replace; passing such a step straight to
    // PlayScripts would run a frame at INT32_MIN.
    return {FRAME, kAny, speed, indicator, alarm, brake};
}

class AcceptanceOverspeed : public AcceptanceSafety {
protected:
    /* Frames 20 ms apart at the speeds of the script. */
    void PlaySpeeds(const std::vector<Script> &scripts)
    {
        // Works on a copy because the times are written into the steps.
        std::vector<Script> timed = scripts;
        for (Script &s : timed) {
            // Restarts for each script, and the increment comes first, so the first frame is at
            // 1020. Other ops keep their arg, which is a value and not a time.
            int32_t t = 1000;
            for (Step &step : s.steps)
                if (step.op == FRAME)
                    step.arg = t += 20;
        }
        PlayScripts(timed, 5, 6);
    }
};
HOST_TEST_SUITE(AcceptanceOverspeed);

TEST_P(AcceptanceOverspeed, Thresholds)
{
    // Speed counts by magnitude, so -3e9 brakes like 3e9. With both thresholds at 2147483647, 2e9
    // stays below them while 3e9 is limited to that value and reaches them. A speed of 0.5
    // releases at a safe speed of 0, and 999.9 does not yet reach the default 1000. Between
    // warning and overspeed, as at 70 with 60 and 80, the indicator and alarm come without the
    // brake.
    std::vector<Script> scripts = {
        {"the full service notch follows the notch count",
         With(kOverspeed, "warningspeed=60\noverspeed=80\nsafespeed=40\n"),
         4,
         {S(90, 1, kLoop, 4), S(10, 0, kStop, 0)}},
        {"defaults: the brake comes at 1000 and not before",
         kOverspeed,
         8,
         {S(999.9f, 1, kLoop, 0), S(1000, 1, kLoop, 8), S(0, 0, kStop, 0)}},
        {"speeds beyond the integer range count as the largest",
         With(kOverspeed, "warningspeed=2147483647\noverspeed=2147483647\nsafespeed=0\n"),
         8,
         {S(2e9f, 0, kStop, 0), S(3e9f, 1, kLoop, 8), S(0.5f, 0, kStop, 0), S(-3e9f, 1, kLoop, 8),
          S(-1e30f, 1, kLoop, 8), S(-0.5f, 0, kStop, 0)}},
        {"any value other than 0 switches it on",
         "overspeedcontrol=-4\noverspeedindicator=5\noverspeedalarm=6\n"
         "warningspeed=60\noverspeed=80\nsafespeed=40\n",
         8,
         {S(70, 1, kLoop, 0), S(100, 1, kLoop, 8)}},
    };
    PlaySpeeds(scripts);
}

} // namespace
