/* Power gaps and the driver's reminder, driven through the exports: each
 * case is a script of host calls with the effective power and the lamps
 * expected after every frame. */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

// These three numbers must match powerindicator, reminderindicator and reminderkey in kCommon,
// which spells them out as text. Changing one side alone makes the scripts read the wrong lamp or
// press the wrong key.
const int kPowerLamp = 10;
const int kReminderLamp = 11;
const int kReminderKey = 7;
const int kAny = -99; // lamp value not checked in this step

enum Kind { FRAME, BEACON, POWER, KEY, INIT };

/* FRAME: location, speed, expected power, expected power lamp, expected
 * reminder lamp. BEACON: a = optional value, b = type. POWER: driver's
 * notch a. KEY: key code a. INIT: Initialize(a). */
struct Step {
    // The builders below fill these members by position, so reordering them silently changes the
    // meaning of every script.
    Kind kind;
    double location;
    float speed;
    int a;
    int b;
    int c;
};

// Leaving out reminderLamp stores kAny, so Run skips that lamp; only the reminder scripts pass a
// value for it.
Step F(double location, float speed, int power, int lamp, int reminderLamp = kAny)
{
    return {FRAME, location, speed, power, lamp, reminderLamp};
}
// The length travels in a and the type in b, the order Run expects when it builds the beacon. Type
// 20 is the one the gap scripts rely on; the script that passes 21 expects no effect.
Step Gap(int length, int type = 20) { return {BEACON, 0, 0, length, type, 0}; }
Step Driver(int notch) { return {POWER, 0, 0, notch, 0, 0}; }
Step Key(int key) { return {KEY, 0, 0, key, 0, 0}; }
Step Init(int mode) { return {INIT, 0, 0, mode, 0, 0}; }

struct Script {
    const char *name;
    std::string config;
    // Handed to Start as the number of power notches. A proportional limit depends on it, so the
    // expected powers of a script hold only for this count.
    int powerNotches;
    std::vector<Step> steps;
};

// Must stay above kScripts: both are initialised at run time in order of definition, and Gaps
// reads this string while the table is being built.
const std::string kCommon = "powerindicator=10\nreminderindicator=11\nreminderkey=7\n";

// Builds the config for one behaviour and a comma-separated list of pickup offsets. An offset
// shifts the gap for that pickup: with a beacon at 1000 and length 20, offset 25 is expected to
// cut after 1025 and up to 1045, and offset -10 up to 1010.
std::string Gaps(int behaviour, const std::string &pickups)
{
    return kCommon + "powergapbehaviour=" + std::to_string(behaviour) +
           "\npowerpickuppoints=" + pickups + "\n";
}

// The gap starts at the location of the last frame before the beacon, and both ends count only
// once they are passed. After Gap(20) at 1000 the power is still 5 at 1000, 0 at 1000.5 and at
// 1020, and 5 again at 1020.1. Reversing past the start restores the power as well, but only while
// the pickup is still inside: 0 at 1000 and 5 at 999.9. A frame at speed 0 moves nothing, so
// entries and exits wait for the next moving frame.
const std::vector<Script> kScripts = {
    {"CutWhileTheOnePickupIsInTheGap", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20), F(1000, 50, 5, 1), F(1000.5, 50, 0, 0),
      F(1019.9, 50, 0, 0), F(1020, 50, 0, 0), F(1020.1, 50, 5, 1),
      // the record is gone: passing the gap again in either direction does nothing
      F(1010, -10, 5, 1), F(1005, 10, 5, 1), F(1015, 10, 5, 1)}},
    {"BackingOutOfTheGapRestoresAndReentryCutsAgain", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20), F(1005, 50, 0, 0), F(1010, 0, 0, 0),
      F(1000, -5, 0, 0), F(999.9, -5, 5, 1), F(995, -5, 5, 1), F(999.99, 5, 5, 1),
      F(1000.1, 5, 0, 0), F(1020.5, 5, 5, 1), F(1030, 5, 5, 1)}},
    {"StandingStillProcessesNothingAndEntryWinsOverExit", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20), F(1005, 0, 5, 1), F(1030, 0, 5, 1),
      F(1030.5, 10, 0, 0), F(1031, 10, 5, 1), F(1032, 10, 5, 1)}},
    {"GapPassedWithinOneFrameCutsForExactlyOneFrame", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(5), F(1010, 50, 0, 0), F(1020, 50, 5, 1),
      F(1030, 50, 5, 1)}},
    {"ProportionalShortGapLimitsForOneFrame", Gaps(1, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(5), F(1010, 50, 0, 0), F(1020, 50, 5, 1)}},
    {"PickupOffsetMovesTheGapBack", Gaps(2, "25"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20), F(1020, 50, 5, 1), F(1025, 50, 5, 1),
      F(1026, 50, 0, 0), F(1045, 50, 0, 0), F(1045.5, 50, 5, 1)}},
    {"TwoPickupsCutByAnyLampShowsTheLastTransition", Gaps(2, "0,30"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(50), F(1005, 50, 0, 0), F(1035, 50, 0, 0),
      F(1050.5, 50, 0, 1), F(1079, 50, 0, 1), F(1080.5, 50, 5, 1)}},
    {"ProportionalTwoPickupsShortGap", Gaps(1, "0,30"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(10), F(1005, 50, 2, 1), F(1010.5, 50, 5, 1),
      F(1030.5, 50, 2, 1), F(1040.5, 50, 5, 1), F(1050, 50, 5, 1)}},
    {"ProportionalThreePickupsLongGap", Gaps(1, "0,10,20"), 4,
     {Driver(4), F(1000, 50, 4, 1), Gap(100), F(1005, 50, 3, 1), F(1015, 50, 1, 1),
      F(1025, 50, 0, 0), F(1100.5, 50, 1, 1), F(1110.5, 50, 3, 1), F(1120.5, 50, 4, 1),
      F(1130, 50, 4, 1)}},
    {"ProportionalLimitStillFollowsTheDriverBelowIt", Gaps(1, "0,30"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(10), F(1005, 50, 2, 1), Driver(1),
      F(1006, 50, 1, 1), Driver(4), F(1007, 50, 2, 1), F(1010.5, 50, 4, 1)}},
    // one pickup under two overlapping gaps: the second entry asks for a
    // negative notch, which is ignored on the way in and on the way out
    {"OverlappingGapsOnOnePickup", Gaps(1, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(50), F(1010, 50, 0, 0), Gap(50), F(1020, 50, 0, 0),
      F(1050.5, 50, 0, 0), F(1060.5, 50, 5, 1), F(1070, 50, 5, 1)}},
    {"AllPickupsCutFromSecondEntryToSecondExit", Gaps(3, "0,30"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(50), F(1005, 50, 5, 1), F(1030, 50, 5, 1),
      F(1030.5, 50, 0, 0), F(1050.5, 50, 0, 0), F(1080, 50, 0, 0), F(1080.5, 50, 5, 1),
      Driver(3), F(1100, 50, 3, 1)}},
    {"AllPickupsGapShorterThanSpacingCutsNothing", Gaps(3, "0,30"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(10), F(1005, 50, 5, 1), F(1015, 50, 5, 1),
      F(1035, 50, 5, 1), F(1045, 50, 5, 1), Driver(2), F(1046, 50, 2, 1), Driver(5),
      F(1047, 50, 5, 1)}},
    {"AllPickupsCutOutlastsABackedOutPickup", Gaps(3, "0,30"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(50), F(1035, 50, 0, 0), F(1025, -5, 0, 0),
      F(1035, 5, 0, 0), F(1050.5, 5, 0, 0), F(1080.5, 5, 5, 1), F(1090, 5, 5, 1)}},
    {"AllPickupsBackedOutRestores", Gaps(3, "0,30"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(50), F(1035, 50, 0, 0), F(1025, -5, 0, 0),
      F(999, -5, 5, 1), F(1001, 5, 5, 1), F(1031, 5, 0, 0)}},
    // two records that exit and are discarded in the same frame
    {"TwoExitsInOneFrame", Gaps(2, "0,1"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(5), F(1010, 50, 0, 0), F(1020, 50, 5, 1)}},
    {"ProportionalTwoExitsInOneFrame", Gaps(1, "0,1"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(5), F(1001.5, 50, 0, 0), F(1020, 50, 5, 1)}},
    {"PickupAheadOfTheReportedLocation", Gaps(2, "-10"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20), F(1000.5, 50, 0, 0), F(1010, 50, 0, 0),
      F(1010.5, 50, 5, 1)}},
    {"BeaconTakesTheLastReportedLocation", Gaps(2, "0"), 5,
     {Driver(5), F(990, 50, 5, 1), Gap(20), F(990.5, 50, 0, 0), F(1010, 50, 0, 0),
      F(1010.5, 50, 5, 1)}},
    {"BehaviourZeroIgnoresGapsButLightsTheLamp", Gaps(0, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20), F(1005, 50, 5, 1), F(1025, 50, 5, 1)}},
    {"NegativeLengthIsAVeryLongGap", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(-1), F(1005, 50, 0, 0), F(1.0e9, 50, 0, 0),
      F(4294968295.0, 50, 0, 0), F(4294968296.0, 50, 5, 1)}},
    {"ReinitialisationInAGapForgetsIt", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(50), F(1005, 50, 0, 0), Init(2), Driver(5),
      F(1010, 50, 5, 1), F(1060, 50, 5, 1)}},
    // ignored beacons: zero length, not moving forwards, another type
    {"ZeroLengthBeaconIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(0), F(1005, 50, 5, 1)}},
    {"BeaconAtStandstillIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 0, 5, 1), Gap(20), F(1005, 50, 5, 1), F(1025, 50, 5, 1)}},
    {"BeaconWhileReversingIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1030, -10, 5, 1), Gap(20), F(1025, -10, 5, 1), F(1000, -10, 5, 1),
      F(1040, 10, 5, 1), F(1060, 10, 5, 1)}},
    {"OtherBeaconTypeIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20, 21), F(1005, 50, 5, 1)}},
    // the driver's reminder
    {"ReminderKeyTogglesCutAndLamp", Gaps(0, "0"), 5,
     {Driver(5), F(1000, 0, 5, 1, 0), Key(kReminderKey), F(1020, 0, 0, 1, 1),
      Key(kReminderKey + 1), F(1040, 0, 0, 1, 1), Key(kReminderKey), F(1060, 0, 5, 1, 0)}},
    {"ReinitialisationClearsTheReminderButNotItsLamp", Gaps(0, "0"), 5,
     {Driver(5), Key(kReminderKey), F(1000, 0, 0, 1, 1), Init(2), Driver(5),
      F(1020, 0, 5, 1, 1), Key(kReminderKey), F(1040, 0, 0, 1, 1), Key(kReminderKey),
      F(1060, 0, 5, 1, 0)}},
    {"ReminderAndGapEachHoldTheirOwnCut", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1, 0), Gap(50), F(1005, 50, 0, 0, 0), Key(kReminderKey),
      F(1010, 50, 0, 0, 1), Key(kReminderKey), F(1020, 50, 0, 0, 0), Key(kReminderKey),
      F(1055, 50, 0, 1, 1), Key(kReminderKey), F(1060, 50, 5, 1, 0)}},
};

class AcceptancePowerGap : public HostTest {
protected:
    // Plays the steps in order against one started host. Only FRAME steps check anything; the
    // other kinds change the inputs, so their effect is seen at the next frame of the script.
    void Run(const Script &script)
    {
        SCOPED_TRACE(script.name);
        Start(script.config, 8, script.powerNotches, 2);
        // A failed ASSERT returns from Run only. That keeps the steps from using a missing host,
        // while the caller's loop goes on with the next script.
        ASSERT_TRUE(host);
        // Only frames advance the clock, and they do so before the call: the first frame is at
        // 1020 and each later one 20 ms after it. Beacons, keys and notches fall between two
        // frames and take no time.
        int time = 1000;
        for (size_t i = 0; i < script.steps.size(); ++i) {
            const Step &s = script.steps[i];
            // All frame checks share the same source lines, so the script name and this index are
            // what tell a failing step apart.
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.kind) {
            case FRAME: {
                HandleCommand out = Frame(time += 20, s.speed, s.location);
                EXPECT_EQ(out.power, s.a);
                if (s.b != kAny) {
                    EXPECT_EQ(Panel(kPowerLamp), s.b);
                }
                if (s.c != kAny) {
                    EXPECT_EQ(Panel(kReminderLamp), s.c);
                }
                break;
            }
            // The optional value s.a carries the gap length. The middle argument stays 0 in every
            // script.
            case BEACON: host->SetBeaconData(Beacon(s.b, 0, s.a)); break;
            case POWER: host->SetPower(s.a); break;
            case KEY: host->KeyDown(s.a); break;
            case INIT: host->Initialize(s.a); break;
            }
        }
    }
};
HOST_TEST_SUITE(AcceptancePowerGap);

TEST_P(AcceptancePowerGap, Scripts)
{
    // Every script goes through its own Start, so the order of the table does not matter, and a
    // failed expectation in one does not stop the rest.
    for (const Script &script : kScripts)
        Run(script);
}

/* Every behaviour with one of two pickups in a short gap. */
TEST_P(AcceptancePowerGap, BehaviourChoosesCutLimitOrNothing)
{
    // At 1005 the pickup at 0 is inside the gap from 1000 to 1010 and the one at 30 is not.
    // Behaviour 2 cuts for a single pickup, 3 waits for both and 0 does nothing. Behaviour 1
    // allows half of 5 notches, which comes out as 2; the values 4 and -1 are expected to act like
    // 1.
    const struct {
        int behaviour;
        int power;
    } cases[] = {{2, 0}, {1, 2}, {4, 2}, {-1, 2}, {3, 5}, {0, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        Start(Gaps(c.behaviour, "0,30"));
        host->SetPower(5);
        Frame(1000, 50, 1000);
        host->SetBeaconData(Beacon(20, 0, 10));
        EXPECT_EQ(Frame(1020, 50, 1005).power, c.power);
        // At 1015 the first pickup has left the gap and the second reaches it only after 1030, so
        // every behaviour must give the full notch back.
        EXPECT_EQ(Frame(1040, 50, 1015).power, 5);
    }
}

} // namespace
