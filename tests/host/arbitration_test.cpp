/* How the driver's handles, the doors and the reverser settings combine
 * into the brake, power and reverser the host applies, step by step. */
#include <string>
#include <vector>

#include "host_fixture.h"

/* One host call and the handles of the frame after it. Ops: B brake,
 * P power, R reverser, O doors open, C doors closed, S the train's speed
 * (km/h) from this frame on, I initialise with mode arg. */
struct Step {
    char op;
    int32_t arg;
    int32_t brake, power, reverser;
};

struct Script {
    const char *name;
    const char *config;
    std::vector<Step> steps;
    // A row that stops after its steps keeps these defaults; the small train row appends 4, 3, 2
    // and so runs with 4 brake notches, 3 power notches and mode 2. They must stay behind the
    // steps, or the positional initialisers shift.
    int32_t brakeNotches = 8, powerNotches = 5, initMode = 2;
};

// Two ways to drive the host: Do for tests that check outputs by hand, RunScripts for tables of
// steps. Both go through Apply and then run one frame 20 later than the last, because the outputs
// are read from that frame and not from the call itself.
class Arbitration : public HostTest {
protected:
    /* Applies one driver action and returns the frame's outputs. */
    HandleCommand Do(char handle, int32_t value)
    {
        // Only a copy is handed over, so an S action has no effect through Do; such tests set the
        // speed with an explicit Frame call, which the following Do calls keep.
        float speed = speed_;
        // The three zeros fill the expected outputs, which Apply does not read.
        Apply({handle, value, 0, 0, 0}, speed);
        return Frame(now_ + 20);
    }

    /* Each script on a fresh plug-in; every step is checked in the frame
     * that follows it. */
    void RunScripts(const std::vector<Script> &scripts)
    {
        for (const Script &script : scripts) {
            SCOPED_TRACE(script.name);
            Start(script.config, script.brakeNotches, script.powerNotches, script.initMode);
            float speed = 0.0f;
            Frame(100, speed, 0.0);
            int n = 0;
            for (const Step &s : script.steps) {
                SCOPED_TRACE(::testing::Message() << "step " << n++ << ": " << s.op << s.arg);
                // Apply takes the speed by reference, so an S step stays in force for the later
                // steps of the same script.
                Apply(s, speed);
                HandleCommand h = Frame(now_ + 20, speed, 0.0);
                // Non-fatal checks let the script run on after a mismatch, so one run shows each
                // step that deviates.
                EXPECT_EQ(h.brake, s.brake);
                EXPECT_EQ(h.power, s.power);
                EXPECT_EQ(h.reverser, s.reverser);
                EXPECT_EQ(h.constantSpeed, 0);
            }
        }
    }

private:
    void Apply(const Step &s, float &speed)
    {
        switch (s.op) {
        case 'B': host->SetBrake(s.arg); break;
        case 'P': host->SetPower(s.arg); break;
        case 'R': host->SetReverser(s.arg); break;
        case 'O': host->DoorOpen(); break;
        case 'C': host->DoorClose(); break;
        case 'S': speed = static_cast<float>(s.arg); break;
        case 'I': host->Initialize(s.arg); break;
        // A mistyped letter fails the test instead of passing as a step that does nothing.
        default: ADD_FAILURE() << "unknown step " << s.op;
        }
    }
};
HOST_TEST_SUITE(Arbitration);

static std::string Describe(const Step &s)
{
    return std::string(1, s.op) + " " + std::to_string(s.arg);
}

TEST_P(Arbitration, TractionInterlockSequences)
{
    // Brake 1 cuts power 3, and releasing the brake does not bring it back. Power 2 is still
    // refused because the handle came from 3; only passing through 0 makes the next notch count,
    // so 0 and then 1 gives 1. The reverser column is not compared here.
    const Step sequence[] = {
        {'P', 3, 0, 3, 0}, {'B', 1, 1, 0, 0}, {'B', 0, 0, 0, 0}, {'P', 2, 0, 0, 0},
        {'P', 0, 0, 0, 0}, {'P', 1, 0, 1, 0},
        /* power taken from 0 under an applied brake, until the brake changes */
        {'P', 0, 0, 0, 0}, {'B', 2, 2, 0, 0}, {'P', 1, 2, 1, 0}, {'B', 1, 1, 0, 0},
        {'B', 0, 0, 0, 0}, {'P', 2, 0, 0, 0}};
    Start("tractioninterlock=1\n");
    for (const Step &s : sequence) {
        HandleCommand out = Do(s.op, s.arg);
        EXPECT_EQ(out.brake, s.brake) << Describe(s);
        EXPECT_EQ(out.power, s.power) << Describe(s);
    }
}

TEST_P(Arbitration, WithoutInterlockBrakeAndPowerCoexist)
{
    // The value 2 must behave like a missing setting: brake 4 and power 3 stand side by side.
    for (const char *config : {"", "tractioninterlock=2\n"}) {
        Start(config);
        HandleCommand out = Do('P', 3);
        out = Do('B', 4);
        EXPECT_EQ(out.brake, 4) << config;
        EXPECT_EQ(out.power, 3) << config;
    }
}

TEST_P(Arbitration, InitialEmergencyBrakeSetsTheLatch)
{
    // Mode 1 starts in emergency, notch 9 with 8 notches. The brake is released to 0 first, then
    // power is taken from 0.
    Start("tractioninterlock=1\n", 8, 5, 1);
    HandleCommand out = Do('B', 0);
    out = Do('P', 2);
    EXPECT_EQ(out.power, 2) << "moving the power handle from 0 clears the latch";
    // A fresh start, so that the brake goes from the initial 9 straight to 3 with no power
    // movement in between.
    Start("tractioninterlock=1\n", 8, 5, 1);
    EXPECT_EQ(Do('B', 3).power, 0);
}

TEST_P(Arbitration, ReverserControlOneOnlyAllowsNeutralWhileMoving)
{
    Start("reversercontrol=1\n");
    const Step standing[] = {{'R', 1, 0, 0, 1}};
    EXPECT_EQ(Do('R', standing[0].arg).reverser, 1);
    // From here the train moves at 10 km/h, and a refused direction leaves the output where it
    // was: 1 at first, then 0 once neutral has been accepted.
    Frame(now_ + 20, 10.0f, 5.0);
    EXPECT_EQ(Do('R', -1).reverser, 1) << "refused while moving";
    EXPECT_EQ(Do('R', 0).reverser, 0) << "neutral is always accepted";
    EXPECT_EQ(Do('R', 1).reverser, 0);
    Frame(now_ + 20, -0.5f, 4.0);
    EXPECT_EQ(Do('R', 1).reverser, 0) << "moving backwards counts as moving";
    Frame(now_ + 20, 0.0f, 4.0);
    EXPECT_EQ(Do('R', -1).reverser, -1);
}

TEST_P(Arbitration, ReverserControlOneRefusalKeepsTheDriversRecord)
{
    Start("reversercontrol=1\nneutralrvrbrake=1\n");
    Do('R', 1);
    Frame(now_ + 20, 10.0f, 5.0);
    // Refused at 10 km/h, so the recorded position must remain 1. The later move to neutral
    // withdraws the recorded position; if -1 had been recorded, the old forward request would be
    // left behind.
    Do('R', -1);
    Frame(now_ + 20, 0.0f, 5.0);
    HandleCommand out = Do('R', 0);
    EXPECT_EQ(out.reverser, 0);
    EXPECT_EQ(out.brake, 8);
    out = Do('R', 1);
    EXPECT_EQ(out.reverser, 1) << "the forward request was the one withdrawn";
    EXPECT_EQ(out.brake, 0);
}

TEST_P(Arbitration, ReverserControlTwoForcesNeutralUntilInitialisation)
{
    Start("reversercontrol=2\n");
    EXPECT_EQ(Do('R', 1).reverser, 1);
    Frame(now_ + 20, 20.0f, 10.0);
    // Moving the reverser at 20 km/h locks it in neutral. Standing still again does not lift the
    // lock, so both directions give 0 until Initialize.
    EXPECT_EQ(Do('R', 0).reverser, 0);
    Frame(now_ + 20, 0.0f, 10.0);
    EXPECT_EQ(Do('R', 1).reverser, 0);
    EXPECT_EQ(Do('R', -1).reverser, 0);
    host->Initialize(2);
    EXPECT_EQ(Do('R', 1).reverser, 1);
}

TEST_P(Arbitration, NeutralReverserBrake)
{
    // With 8 notches, 1 asks for full service (8), while 2 and also -1 ask for emergency (9).
    const struct { const char *config; int32_t brake; } cases[] = {
        {"neutralrvrbrake=1\n", 8}, {"neutralrvrbrake=2\n", 9}, {"neutralrvrbrake=-1\n", 9}};
    for (const auto &c : cases) {
        Start(c.config);
        EXPECT_EQ(Frame(0).brake, c.brake) << c.config << ": in force from the start";
        EXPECT_EQ(Do('R', 1).brake, 0) << c.config;
        EXPECT_EQ(Do('R', 0).brake, c.brake) << c.config;
        // The repeated neutral must not place a second request, or the single move to -1 below
        // would leave one behind and the brake would stay on.
        EXPECT_EQ(Do('R', 0).brake, c.brake) << c.config;
        EXPECT_EQ(Do('R', -1).brake, 0) << c.config << ": one report of neutral, one request";
        EXPECT_EQ(Do('R', 1).brake, 0) << c.config;
        // Going from -1 to 1 must withdraw nothing. In the cases that use notch 9, a second
        // withdrawal would leave its count at -1, and this request would only raise it to 0
        // without braking.
        EXPECT_EQ(Do('B', 9).brake, 9) << c.config << ": no counter left below zero";
    }
}

TEST_P(Arbitration, NeutralReverserBrakeOffByDefault)
{
    Start("");
    EXPECT_EQ(Do('R', 0).brake, 0);
    EXPECT_EQ(Do('R', 1).brake, 0);
}

TEST_P(Arbitration, DriversHandlesBecomeRequests)
{
    Start("");
    // With 5 power and 8 brake notches, power 6 and -1 and brake 10 are out of range and leave the
    // outputs at their last values, here 4 and 0. Brake 9 is still valid, as emergency is one
    // above the notch count.
    const Step sequence[] = {
        {'B', 3, 3, 0, 0}, {'P', 4, 3, 4, 0}, {'R', 1, 3, 4, 1}, {'R', -1, 3, 4, -1},
        {'B', 0, 0, 4, -1}, {'P', 6, 0, 4, -1}, {'P', -1, 0, 4, -1}, {'P', 2, 0, 2, -1},
        {'B', 10, 0, 2, -1}, {'B', 9, 9, 2, -1}};
    for (const Step &s : sequence) {
        HandleCommand out = Do(s.op, s.arg);
        EXPECT_EQ(out.brake, s.brake) << Describe(s);
        EXPECT_EQ(out.power, s.power) << Describe(s);
        EXPECT_EQ(out.reverser, s.reverser) << Describe(s);
        EXPECT_EQ(out.constantSpeed, 0);
    }
}

TEST_P(Arbitration, DoorRequestsMeetTheDriversHandles)
{
    Start("doorpowerlock=1\ndoorapplybrake=1\nreverserindex=3\n");
    Do('R', 1);
    Do('P', 5);
    Do('B', 2);
    // The door requests lie over the driver's without replacing them: 8 wins over 2 and power
    // drops to 0, and closing the doors gives back 2 and 5 with no handle moved.
    host->DoorOpen();
    HandleCommand out = Frame(now_ + 20);
    EXPECT_EQ(out.brake, 8);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(out.reverser, 1);
    host->DoorClose();
    out = Frame(now_ + 20);
    EXPECT_EQ(out.brake, 2);
    EXPECT_EQ(out.power, 5);
}

/* Scripted sequences of handles, doors and initialisations. */
TEST_P(Arbitration, InitialBrakeModeFollowsTheNotchCount)
{
    // Mode 1 gives emergency, the notch count plus one (4 gives 5, 0 gives 1); mode 0 gives full
    // service, the count itself; mode 2 gives 0.
    struct Case {
        int32_t brakeNotches, mode, brake;
    } cases[] = {
        {4, 1, 5}, {4, 0, 4}, {4, 2, 0}, {0, 1, 1}, {0, 0, 0}, {1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.brakeNotches << " notches, mode " << c.mode);
        Start("", c.brakeNotches, 5, c.mode);
        HandleCommand h = Frame(100, 0.0f, 0.0);
        EXPECT_EQ(h.brake, c.brake);
        EXPECT_EQ(h.power, 0);
        EXPECT_EQ(h.reverser, 0);
        /* The driver's first brake is a request like any other. */
        host->SetBrake(0);
        EXPECT_EQ(Frame(200).brake, 0);
    }
}

TEST_P(Arbitration, HighestBrakeAndLowestPowerWin)
{
    // Equal requests have to be counted. With doors and neutral both asking for 9, closing the
    // doors removes one and 9 stays; leaving neutral removes the other and the driver's 3 returns.
    // In the last script the handle moves from 4 to 2 under the lock, and 2 is what appears
    // afterwards.
    RunScripts({
        {"the driver above full service",
         "doorapplybrake=1\n",
         {{'O', 0, 8, 0, 0}, {'B', 9, 9, 0, 0}, {'B', 2, 8, 0, 0}, {'C', 0, 2, 0, 0}}},
        {"two emergency requests",
         "doorapplybrake=2\nneutralrvrbrake=2\n",
         {{'R', 1, 0, 0, 1},
          {'B', 3, 3, 0, 1},
          {'O', 0, 9, 0, 1},
          {'R', 0, 9, 0, 0},
          {'C', 0, 9, 0, 0},
          {'R', 1, 3, 0, 1}}},
        {"power cut by the doors",
         "doorpowerlock=1\n",
         {{'P', 4, 0, 4, 0}, {'O', 0, 0, 0, 0}, {'P', 2, 0, 0, 0}, {'C', 0, 0, 2, 0}}},
    });
}

TEST_P(Arbitration, TractionInterlock)
{
    // The interlock watches the effective brake, not the driver's handle. In the third script
    // leaving neutral lowers it from 8 to 2, and that change alone cuts the power. A change to 0
    // does not cut, as the second script shows, but power once cut stays off until the handle has
    // been at 0.
    RunScripts({
        {"power from 0 is taken under a brake until the brake changes",
         "tractioninterlock=1\n",
         {{'B', 2, 2, 0, 0}, {'P', 1, 2, 1, 0}, {'P', 3, 2, 3, 0}, {'B', 1, 1, 0, 0}}},
        {"any later brake change that leaves a brake cuts it",
         "tractioninterlock=1\n",
         {{'B', 2, 2, 0, 0}, {'P', 1, 2, 1, 0}, {'B', 0, 0, 1, 0}, {'B', 1, 1, 0, 0},
          {'B', 0, 0, 0, 0}}},
        {"a withdrawal that leaves a brake cuts the power",
         "tractioninterlock=1\nneutralrvrbrake=1\n",
         {{'B', 2, 8, 0, 0},
          {'P', 1, 8, 1, 0},
          {'R', 1, 2, 0, 1},
          {'B', 0, 0, 0, 1},
          {'P', 0, 0, 0, 1},
          {'P', 2, 0, 2, 1}}},
        {"a door brake cuts the power too",
         "tractioninterlock=1\ndoorapplybrake=1\n",
         {{'P', 3, 0, 3, 0},
          {'O', 0, 8, 0, 0},
          {'C', 0, 0, 0, 0},
          {'P', 4, 0, 0, 0},
          {'P', 0, 0, 0, 0},
          {'P', 2, 0, 2, 0}}},
    });
}

/* An out-of-range handle withdraws the driver's request and places none:
 * the outputs follow the other requests or keep their values. */
TEST_P(Arbitration, OutOfRangeHandles)
{
    // That the request is really withdrawn shows in the first script: after brake 10 the output
    // keeps 3, yet closing the doors leaves 8, because no request remains to fall back to. The
    // last script has no power notches, so power 1 is out of range, and its emergency notch is 1.
    RunScripts({
        {"brake above emergency",
         "doorapplybrake=1\n",
         {{'B', 3, 3, 0, 0},
          {'B', 10, 3, 0, 0},
          {'O', 0, 8, 0, 0},
          {'C', 0, 8, 0, 0},
          {'B', 2, 2, 0, 0},
          {'B', -1, 2, 0, 0},
          {'B', 9, 9, 0, 0},
          {'B', 0, 0, 0, 0}}},
        {"power out of range under the door lock",
         "doorpowerlock=1\n",
         {{'P', 4, 0, 4, 0}, {'P', 7, 0, 4, 0}, {'O', 0, 0, 0, 0}, {'C', 0, 0, 0, 0},
          {'P', 1, 0, 1, 0}}},
        {"reverser out of range",
         "",
         {{'R', 1, 0, 0, 1}, {'R', 5, 0, 0, 1}, {'R', -1, 0, 0, -1}, {'R', 2, 0, 0, -1},
          {'R', 0, 0, 0, 0}}},
        {"small train",
         "doorapplybrake=1\n",
         {{'P', 3, 0, 3, 0}, {'P', 4, 0, 3, 0}, {'B', 5, 5, 3, 0}, {'B', 6, 5, 3, 0},
          {'B', 0, 0, 3, 0}, {'O', 0, 4, 3, 0}},
         4, 3, 2},
        {"train without notches",
         "",
         {{'P', 1, 1, 0, 0}, {'B', 0, 0, 0, 0}, {'B', 2, 0, 0, 0}, {'B', 1, 1, 0, 0}},
         0, 0, 1},
    });
}

TEST_P(Arbitration, ReverserControl)
{
    // The lock overrides only the output. In the second script the driver's move to forward at a
    // stand withdraws the neutral brake, 8 to 0, although the reverser shown stays 0.
    RunScripts({
        {"locked in neutral by a move to forward",
         "reversercontrol=2\n",
         {{'S', 20, 0, 0, 0}, {'R', 1, 0, 0, 0}, {'S', 0, 0, 0, 0}, {'R', 0, 0, 0, 0},
          {'R', 1, 0, 0, 0}}},
        {"the neutral brake follows the driver, not the lock",
         "reversercontrol=2\nneutralrvrbrake=1\n",
         {{'R', 1, 0, 0, 1},
          {'S', 20, 0, 0, 1},
          {'R', 0, 8, 0, 0},
          {'S', 0, 8, 0, 0},
          {'R', 1, 0, 0, 0}}},
    });
}

/* One neutral-reverser request, in force from the initialisation while the
 * driver's reverser is reported in neutral. */
TEST_P(Arbitration, NeutralReverserBrakeScripts)
{
    // A re-initialisation resets the reverser to neutral and must leave exactly one request: after
    // it, a repeated neutral followed by forward gives brake 0. Positions 5 and 7 withdraw the
    // neutral brake but leave the reverser output at 0.
    RunScripts({
        {"over the driver's brake",
         "neutralrvrbrake=1\n",
         {{'B', 3, 8, 0, 0}, {'R', 1, 3, 0, 1}, {'B', 9, 9, 0, 1}, {'R', 0, 9, 0, 0},
          {'B', 0, 8, 0, 0}}},
        {"with the initial full service",
         "neutralrvrbrake=2\n",
         {{'R', 1, 8, 0, 1}, {'B', 0, 0, 0, 1}},
         8, 5, 0},
        {"placed again at a re-initialisation",
         "neutralrvrbrake=1\n",
         {{'R', 1, 0, 0, 1}, {'I', 2, 8, 0, 0}, {'R', 1, 0, 0, 1}, {'I', 2, 8, 0, 0},
          {'R', 0, 8, 0, 0}, {'R', 1, 0, 0, 1}}},
        {"an unknown position is not neutral",
         "neutralrvrbrake=1\n",
         {{'R', 5, 0, 0, 0}, {'R', -1, 0, 0, -1}, {'R', 0, 8, 0, 0}, {'R', 7, 0, 0, 0},
          {'R', 0, 8, 0, 0}}},
    });
}

/* Only a speed of exactly 0 is a stand, also for a negative zero. */
TEST_P(Arbitration, StandstillForReverserControlIsExact)
{
    // No tolerance is allowed: 1e-30 already refuses the change, while negative zero compares
    // equal to zero. A refusal shows as 0, the neutral of the initialisation.
    struct Case {
        float speed;
        bool accepted;
    } cases[] = {{0.0f, true}, {-0.0f, true}, {0.001f, false}, {-0.001f, false}, {1e-30f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        Start("reversercontrol=1\n");
        Frame(100, c.speed, 0.0);
        host->SetReverser(-1);
        EXPECT_EQ(Frame(200).reverser, c.accepted ? -1 : 0);
    }
}

/* Every initialisation places the driver's neutral, and the element shows
 * it, over whatever an earlier run left there. */
TEST_P(Arbitration, InitialisationShowsTheEffectiveNeutral)
{
    Start("effectivervrindex=13\n");
    host->SetReverser(-1);
    // This frame puts 2, the value for reverse, on the element, so the 0 expected below cannot be
    // a value that was simply there before.
    Frame(100, 0.0f, 0.0);
    EXPECT_EQ(Panel(13), 2);
    host->Initialize(2);
    HandleCommand h = Frame(200);
    EXPECT_EQ(h.reverser, 0);
    EXPECT_EQ(Panel(13), 0);
}
