/* Power gaps: pickups followed through gaps announced by type-20 beacons,
 * and the power cut, limit and lamp of each behaviour; the driver's reminder. */
#include <cfenv>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

const int LAMP = 10;
const int REMINDER_LAMP = 11, REMINDER_KEY = 7;

/* One frame of a drive: where the train is, and the effective power and
 * power lamp expected there. */
struct At {
    double location;
    int32_t power;
    int32_t lamp;
};

/* Scripted drives: host calls with the effective power and the lamps
 * expected after every frame. ANY: a lamp not checked in this step. */
const int ANY = -99;

enum Kind { FRAME, BEACON, POWER, KEY, INIT };

/* FRAME: location, speed, expected power, expected power lamp, expected
 * reminder lamp. BEACON: a = optional value, b = type. POWER: driver's
 * notch a. KEY: key code a. INIT: Initialize(a). */
struct Step {
    Kind kind;
    double location;
    float speed;
    int a;
    int b;
    int c;
};

Step F(double location, float speed, int power, int lamp, int reminderLamp = ANY)
{
    return {FRAME, location, speed, power, lamp, reminderLamp};
}
Step Gap(int length, int type = 20) { return {BEACON, 0, 0, length, type, 0}; }
Step Driver(int notch) { return {POWER, 0, 0, notch, 0, 0}; }
Step Key(int key) { return {KEY, 0, 0, key, 0, 0}; }
Step Init(int mode) { return {INIT, 0, 0, mode, 0, 0}; }

struct Script {
    const char *name;
    std::string config;
    int powerNotches;
    std::vector<Step> steps;
};

const std::string COMMON = "powerindicator=10\nreminderindicator=11\nreminderkey=7\n";

std::string Gaps(int behaviour, const std::string &pickups)
{
    return COMMON + "powergapbehaviour=" + std::to_string(behaviour) +
           "\npowerpickuppoints=" + pickups + "\n";
}

const std::vector<Script> SCRIPTS = {
    {"CutWhileTheOnePickupIsInTheGap", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20), F(1000, 50, 5, 1), F(1000.5, 50, 0, 0),
      F(1019.9, 50, 0, 0), F(1020, 50, 0, 0), F(1020.1, 50, 5, 1),
      /* the record is gone: passing the gap again in either direction does nothing */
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
    /* one pickup under two overlapping gaps: the second entry asks for a
     * negative notch, which is ignored on the way in and on the way out */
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
    /* two records that exit and are discarded in the same frame */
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
    /* ignored beacons: zero length, not moving forwards, another type */
    {"ZeroLengthBeaconIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(0), F(1005, 50, 5, 1)}},
    {"BeaconAtStandstillIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 0, 5, 1), Gap(20), F(1005, 50, 5, 1), F(1025, 50, 5, 1)}},
    {"BeaconWhileReversingIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1030, -10, 5, 1), Gap(20), F(1025, -10, 5, 1), F(1000, -10, 5, 1),
      F(1040, 10, 5, 1), F(1060, 10, 5, 1)}},
    {"OtherBeaconTypeIgnored", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1), Gap(20, 21), F(1005, 50, 5, 1)}},
    /* the driver's reminder */
    {"ReminderKeyTogglesCutAndLamp", Gaps(0, "0"), 5,
     {Driver(5), F(1000, 0, 5, 1, 0), Key(REMINDER_KEY), F(1020, 0, 0, 1, 1),
      Key(REMINDER_KEY + 1), F(1040, 0, 0, 1, 1), Key(REMINDER_KEY), F(1060, 0, 5, 1, 0)}},
    {"ReinitialisationClearsTheReminderAndItsLamp", Gaps(0, "0"), 5,
     {Driver(5), Key(REMINDER_KEY), F(1000, 0, 0, 1, 1), Init(2), Driver(5),
      F(1020, 0, 5, 1, 0), Key(REMINDER_KEY), F(1040, 0, 0, 1, 1), Key(REMINDER_KEY),
      F(1060, 0, 5, 1, 0)}},
    {"ReminderAndGapEachHoldTheirOwnCut", Gaps(2, "0"), 5,
     {Driver(5), F(1000, 50, 5, 1, 0), Gap(50), F(1005, 50, 0, 0, 0), Key(REMINDER_KEY),
      F(1010, 50, 0, 0, 1), Key(REMINDER_KEY), F(1020, 50, 0, 0, 0), Key(REMINDER_KEY),
      F(1055, 50, 0, 1, 1), Key(REMINDER_KEY), F(1060, 50, 5, 1, 0)}},
};

class PowerGap : public HostTest {
protected:
    /* Starts with the driver at the top power notch, standing at 0 m. */
    void StartAtFullPower(const std::string &config, int32_t powerNotches = 5)
    {
        Start(config + "powerindicator=10\n", 8, powerNotches);
        top_ = powerNotches;
        host->SetPower(top_);
        Frame(1000, 0.0f, 0.0);
    }

    /* Pickups at the reported location and 30 m behind it. */
    void StartTwoPickups(const std::string &behaviour)
    {
        StartAtFullPower("powergapbehaviour=" + behaviour + "\npowerpickuppoints=0,30\n");
    }

    /* A gap beacon passed at this location and speed. */
    void PassBeacon(double location, int32_t length, float speed = 20.0f)
    {
        Frame(now_ + 20, speed, location);
        host->SetBeaconData(Beacon(20, 0, length));
    }

    void Drive(float speed, const std::vector<At> &steps)
    {
        for (const At &step : steps) {
            HandleCommand handles = Frame(now_ + 20, speed, step.location);
            EXPECT_EQ(handles.power, step.power) << "at " << step.location << " m, " << speed << " km/h";
            EXPECT_EQ(Panel(LAMP), step.lamp) << "lamp at " << step.location << " m";
        }
    }

    /* Standing, the driver's notch must take effect at every notch up and
     * down: a request left in force, or a withdrawal never placed, shows
     * as a notch that does not follow the handle. */
    void ExpectNoGapRequestsLeft()
    {
        std::vector<int32_t> notches;
        for (int32_t n = top_; n >= 0; n--)
            notches.push_back(n);
        for (int32_t n = 1; n <= top_; n++)
            notches.push_back(n);
        for (int32_t n : notches) {
            host->SetPower(n);
            EXPECT_EQ(Frame(now_ + 20, 0.0f, location_).power, n) << "driver at notch " << n;
        }
    }

    int32_t top_ = 5;

    void RunScript(const Script &script)
    {
        SCOPED_TRACE(script.name);
        Start(script.config, 8, script.powerNotches, 2);
        ASSERT_TRUE(host);
        int time = 1000;
        for (size_t i = 0; i < script.steps.size(); ++i) {
            const Step &s = script.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.kind) {
            case FRAME: {
                HandleCommand out = Frame(time += 20, s.speed, s.location);
                EXPECT_EQ(out.power, s.a);
                if (s.b != ANY) {
                    EXPECT_EQ(Panel(LAMP), s.b);
                }
                if (s.c != ANY) {
                    EXPECT_EQ(Panel(REMINDER_LAMP), s.c);
                }
                break;
            }
            case BEACON: host->SetBeaconData(Beacon(s.b, 0, s.a)); break;
            case POWER: host->SetPower(s.a); break;
            case KEY: host->KeyDown(s.a); break;
            case INIT: host->Initialize(s.a); break;
            }
        }
    }
};
HOST_TEST_SUITE(PowerGap);

TEST_P(PowerGap, CutWhileTheOnePickupIsInTheGap)
{
    StartAtFullPower("powergapbehaviour=2\n");
    EXPECT_EQ(Panel(LAMP), 1);
    PassBeacon(1000, 20);
    Drive(20.0f, {{1000.0, 5, 1}, {1000.01, 0, 0}, {1010, 0, 0}, {1020, 0, 0}, {1020.01, 5, 1}});
    /* The record is gone: backing up and running over the place again
     * cuts nothing. */
    Drive(-10.0f, {{1010, 5, 1}, {990, 5, 1}});
    Drive(10.0f, {{1001, 5, 1}, {1015, 5, 1}, {1030, 5, 1}});
    ExpectNoGapRequestsLeft();
}

TEST_P(PowerGap, ReversingOutOfTheGapRestoresThePowerAtItsStart)
{
    StartAtFullPower("powergapbehaviour=2\n");
    PassBeacon(1000, 20);
    Drive(20.0f, {{1005, 0, 0}, {1010, 0, 0}});
    Drive(0.0f, {{1010, 0, 0}});
    Drive(-5.0f, {{1005, 0, 0}, {1000, 0, 0}, {999.99, 5, 1}, {995, 5, 1}});
    /* Forwards again: the record kept after backing out cuts again. */
    Drive(5.0f, {{1000, 5, 1}, {1000.5, 0, 0}, {1019, 0, 0}, {1021, 5, 1}});
    ExpectNoGapRequestsLeft();
}

TEST_P(PowerGap, StandstillProcessesNoTransition)
{
    StartAtFullPower("powergapbehaviour=2\n");
    PassBeacon(1000, 20);
    /* The location moves at speed 0: nothing is entered ... */
    Drive(0.0f, {{1010, 5, 1}});
    Drive(10.0f, {{1011, 0, 0}});
    /* ... and nothing left, even beyond the end. */
    Drive(0.0f, {{1050, 0, 0}, {1060, 0, 0}});
    Drive(10.0f, {{1061, 5, 1}});
    ExpectNoGapRequestsLeft();
}

TEST_P(PowerGap, GapPassedWithinOneFrameCutsForThatFrameOnly)
{
    for (int behaviour : {1, 2, 3}) {
        SCOPED_TRACE("behaviour " + std::to_string(behaviour));
        StartAtFullPower("powergapbehaviour=" + std::to_string(behaviour) + "\n");
        PassBeacon(1000, 5, 100.0f);
        Drive(100.0f, {{1010, 0, 0}, {1020, 5, 1}, {1030, 5, 1}});
        ExpectNoGapRequestsLeft();
    }
}

TEST_P(PowerGap, AnyPickupInAGapCutsAndTheLampShowsTheLastTransition)
{
    /* Pickups 10 m apart in a 15 m gap: two are in it at a time. */
    StartAtFullPower("powergapbehaviour=2\npowerpickuppoints=0,10,20\n");
    PassBeacon(1000, 15);
    Drive(10.0f, {
                     {1005, 0, 0},  /* first in */
                     {1012, 0, 0},  /* second in */
                     {1016, 0, 1},  /* first out: lamp on, power still cut */
                     {1021, 0, 0},  /* third in */
                     {1026, 0, 1},  /* second out */
                     {1034, 0, 1},
                     {1036, 5, 1},  /* third out */
                 });
    ExpectNoGapRequestsLeft();
}

TEST_P(PowerGap, PowerLimitedInProportionToThePickupsInGaps)
{
    struct Case {
        const char *name;
        int32_t notches;
        const char *pickups;
        int32_t length;
        std::vector<At> drive;
    };
    const Case cases[] = {
        /* 5 notches, 2 pickups: one gapped removes round(2.5) = 3. */
        {"two pickups, short gap", 5, "0,30", 10,
         {{1005, 2, 1}, {1011, 5, 1}, {1035, 2, 1}, {1039, 2, 1}, {1041, 5, 1}}},
        /* 4 notches, 3 pickups: limits 3, 1, 0 in, 1, 3, none out. */
        {"three pickups, long gap", 4, "0,10,20", 100,
         {{1001, 3, 1}, {1011, 1, 1}, {1021, 0, 0}, {1101, 1, 1}, {1111, 3, 1}, {1121, 4, 1}}},
        /* All pickups in one frame: the limits stack up to 0 at once. */
        {"three pickups entered at once", 4, "0,10,20", 100,
         {{1025, 0, 0}, {1125, 4, 1}}},
        /* One pickup: any gap cuts the power completely. */
        {"one pickup", 4, "0", 10, {{1001, 0, 0}, {1011, 4, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartAtFullPower(std::string("powergapbehaviour=1\npowerpickuppoints=") + c.pickups + "\n",
                         c.notches);
        PassBeacon(1000, c.length);
        Drive(10.0f, c.drive);
        ExpectNoGapRequestsLeft();
    }
}

TEST_P(PowerGap, EveryUnlistedNonZeroBehaviourLimitsInProportion)
{
    for (const char *behaviour : {"7", "-1"}) {
        SCOPED_TRACE(behaviour);
        StartAtFullPower(std::string("powergapbehaviour=") + behaviour +
                         "\npowerpickuppoints=0,30\n");
        PassBeacon(1000, 10);
        Drive(10.0f, {{1005, 2, 1}, {1015, 5, 1}});
        ExpectNoGapRequestsLeft();
    }
}

TEST_P(PowerGap, OverlappingGapsCountMorePickupsThanTheTrainHas)
{
    /* One pickup in two gaps at once: the second limit is below notch 0 and
     * changes nothing; the power is back only when both are left. */
    StartAtFullPower("powergapbehaviour=1\n");
    PassBeacon(1000, 100);
    Drive(10.0f, {{1001, 0, 0}});
    PassBeacon(1050, 100, 10.0f);
    Drive(10.0f, {{1051, 0, 0}, {1101, 0, 0}, {1149, 0, 0}, {1151, 5, 1}});
    ExpectNoGapRequestsLeft();
}

TEST_P(PowerGap, CutOnlyOnceAllPickupsAreInGaps)
{
    struct Case {
        const char *name;
        int32_t length;
        std::vector<At> drive;
    };
    /* Pickups 30 m apart. */
    const Case cases[] = {
        {"gap longer than the spacing", 50,
         {{1001, 5, 1}, {1031, 0, 0}, {1051, 0, 0}, {1079, 0, 0}, {1081, 5, 1}}},
        {"gap shorter than the spacing", 10,
         {{1001, 5, 1}, {1011, 5, 1}, {1031, 5, 1}, {1041, 5, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartAtFullPower("powergapbehaviour=3\npowerpickuppoints=0,30\n");
        PassBeacon(1000, c.length);
        Drive(10.0f, c.drive);
        ExpectNoGapRequestsLeft();
    }
}

TEST_P(PowerGap, PickupsBackingOutOfTheGapLeaveItAtItsStart)
{
    struct Case {
        const char *behaviour;
        std::vector<At> backwards;
    };
    /* Pickups 30 m apart in a 50 m gap, both in it after the first frame;
     * the rear pickup backs out first. Forwards again, both enter at once
     * and leave at once. */
    const Case cases[] = {
        {"1", {{1029, 2, 1}, {1001, 2, 1}, {999, 5, 1}}},
        /* The lamp shows the last exit while the front pickup holds the cut. */
        {"2", {{1029, 0, 1}, {1001, 0, 1}, {999, 5, 1}}},
        /* The cut holds until both are out. */
        {"3", {{1029, 0, 0}, {1001, 0, 0}, {999, 5, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("behaviour ") + c.behaviour);
        StartTwoPickups(c.behaviour);
        PassBeacon(1000, 50);
        Drive(10.0f, {{1040, 0, 0}});
        Drive(-10.0f, c.backwards);
        Drive(10.0f, {{1031, 0, 0}, {1081, 5, 1}});
        ExpectNoGapRequestsLeft();
    }
}

TEST_P(PowerGap, ReversingIntoAGapEntersNothing)
{
    StartAtFullPower("powergapbehaviour=2\n");
    PassBeacon(1000, 20);
    /* Carried beyond the gap's end standing, then backing through it. */
    Drive(0.0f, {{1030, 5, 1}});
    Drive(-10.0f, {{1021, 5, 1}, {1010, 5, 1}, {1001, 5, 1}, {990, 5, 1}});
    Drive(10.0f, {{1001, 0, 0}, {1021, 5, 1}});
    ExpectNoGapRequestsLeft();
}

TEST_P(PowerGap, InitialisationInAGapStartsTheCountsAfresh)
{
    struct Case {
        const char *behaviour;
        std::vector<At> before, after;
    };
    /* Pickups 30 m apart; a 100 m gap at 1000 is cut short by the
     * initialisation, then a 50 m gap at 2000 is passed from scratch. A
     * count or cut left over would shift every limit of the second gap. */
    const Case cases[] = {
        {"1", {{1001, 2, 1}, {1031, 0, 0}},
         {{1032, 5, 1}, {2001, 2, 1}, {2031, 0, 0}, {2051, 2, 1}, {2081, 5, 1}}},
        {"3", {{1001, 5, 1}, {1031, 0, 0}},
         {{1032, 5, 1}, {2001, 5, 1}, {2031, 0, 0}, {2051, 0, 0}, {2081, 5, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("behaviour ") + c.behaviour);
        StartTwoPickups(c.behaviour);
        PassBeacon(1000, 100);
        Drive(10.0f, c.before);
        host->Initialize(2);
        host->SetPower(5);
        Drive(10.0f, {c.after.front()});
        PassBeacon(2000, 50, 10.0f);
        Drive(10.0f, std::vector<At>(c.after.begin() + 1, c.after.end()));
        ExpectNoGapRequestsLeft();
    }
}

TEST_P(PowerGap, ThePowerLampIsWrittenOnlyAtTransitions)
{
    /* The reminder lamp shares the power lamp's element, so a lamp written
     * in every frame would overwrite what the reminder showed. */
    for (const char *behaviour : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("behaviour ") + behaviour);
        StartAtFullPower(std::string("powergapbehaviour=") + behaviour +
                         "\nreminderkey=7\nreminderindicator=10\n");
        EXPECT_EQ(Panel(LAMP), 1) << "lit at initialisation";
        host->KeyDown(7);
        host->KeyDown(7);
        PassBeacon(1000, 20);
        Drive(10.0f, {{1000, 5, 0}, {1005, 0, 0}});
        host->KeyDown(7);
        Drive(10.0f, {{1010, 0, 1}, {1020, 0, 1}});
        host->KeyDown(7);
        Drive(10.0f, {{1020, 0, 0}, {1021, 5, 1}});
        host->KeyDown(7);
        host->KeyDown(7);
        Drive(10.0f, {{1030, 5, 0}});
    }
}

TEST_P(PowerGap, BeaconsThatCreateNoGap)
{
    struct Case {
        const char *name;
        const char *behaviour;
        int32_t type;
        int32_t length;
        float speed;
    };
    const Case cases[] = {
        {"behaviour 0", "0", 20, 20, 20.0f},
        {"length 0", "2", 20, 0, 20.0f},
        {"passed standing", "2", 20, 20, 0.0f},
        {"passed reversing", "2", 20, 20, -20.0f},
        {"another type", "2", 21, 20, 20.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartAtFullPower(std::string("powergapbehaviour=") + c.behaviour + "\n");
        Frame(now_ + 20, c.speed, 1000);
        host->SetBeaconData(Beacon(c.type, 0, c.length));
        Drive(10.0f, {{1001, 5, 1}, {1010, 5, 1}, {1030, 5, 1}});
    }
}

TEST_P(PowerGap, NegativeLengthIsAVeryLongGap)
{
    StartAtFullPower("powergapbehaviour=2\n");
    PassBeacon(1000, -1);
    Drive(100.0f, {{1001, 0, 0}, {1.0e6, 0, 0}, {4.0e9, 0, 0}, {1000 + 4294967295.0 + 1, 5, 1}});
}

TEST_P(PowerGap, PickupOffsetsPlaceTheGapStartBeyondTheBeacon)
{
    /* Offsets are added to the location at the beacon, in list order. */
    StartAtFullPower("powergapbehaviour=2\npowerpickuppoints=25\n");
    PassBeacon(1000, 10);
    Drive(10.0f, {{1001, 5, 1}, {1024, 5, 1}, {1026, 0, 0}, {1036, 5, 1}});
}

TEST_P(PowerGap, GapListKeepsItsBoundDroppingTheOldestIdleRecord)
{
    /* A gap at 2000 that the train backs away from before reaching it,
     * then so many gap beacons passed at 1500 that the list is full. */
    for (int extra : {4095, 4096}) {
        SCOPED_TRACE(std::to_string(extra) + " records after the first");
        StartAtFullPower("powergapbehaviour=2\n");
        PassBeacon(2000, 10);
        Drive(-10.0f, {{1500, 5, 1}});
        Frame(now_ + 20, 10.0f, 1500);
        for (int i = 0; i < extra; i++)
            host->SetBeaconData(Beacon(20, 0, 10));
        Drive(10.0f, {{1505, 0, 0}, {1511, 5, 1}});
        /* Kept while the list has room for it; dropped when it was the
         * oldest record without a pickup in its gap. */
        int32_t power = extra < 4096 ? 0 : 5;
        Drive(10.0f, {{2001, power, power == 5 ? 1 : 0}, {2011, 5, 1}});
        ExpectNoGapRequestsLeft();
    }
}

TEST_P(PowerGap, InitialisationForgetsTheGapsAndRelightsTheLamp)
{
    StartAtFullPower("powergapbehaviour=2\n");
    PassBeacon(1000, 100);
    Drive(10.0f, {{1001, 0, 0}});
    host->Initialize(2);
    host->SetPower(5);
    Drive(10.0f, {{1002, 5, 1}, {1050, 5, 1}, {1101, 5, 1}});
    ExpectNoGapRequestsLeft();
}

TEST_P(PowerGap, ScriptedDrives)
{
    for (const Script &script : SCRIPTS)
        RunScript(script);
}

/* Every behaviour with one of two pickups in a short gap. */
TEST_P(PowerGap, BehaviourChoosesCutLimitOrNothing)
{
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
        EXPECT_EQ(Frame(1040, 50, 1015).power, 5);
    }
}

/* The driver's reminder: a key that locks the power off, with its lamp. */
class Reminder : public HostTest {
protected:
    /* The power and the reminder lamp after the next frame. */
    void ExpectPowerAndLamp(int32_t power, int32_t lamp)
    {
        EXPECT_EQ(Frame(now_ + 20).power, power);
        EXPECT_EQ(Panel(REMINDER_LAMP), lamp);
    }

    void Press(int32_t power, int32_t lamp)
    {
        host->KeyDown(REMINDER_KEY);
        ExpectPowerAndLamp(power, lamp);
    }
};
HOST_TEST_SUITE(Reminder);

TEST_P(Reminder, KeyTogglesThePowerCutAndTheLamp)
{
    Start("reminderkey=7\nreminderindicator=11\n");
    host->SetPower(4);
    ExpectPowerAndLamp(4, 0);
    for (int round = 0; round < 2; round++) {
        Press(0, 1);
        Press(4, 0);
    }
    /* Other keys leave it alone. */
    for (int key = 0; key < 16; key++)
        if (key != REMINDER_KEY)
            host->KeyDown(key);
    ExpectPowerAndLamp(4, 0);
}

TEST_P(Reminder, NoKeyAssignedNoReminder)
{
    Start("reminderindicator=11\n");
    host->SetPower(4);
    for (int key = -1; key < 16; key++)
        host->KeyDown(key);
    ExpectPowerAndLamp(4, 0);
}

TEST_P(Reminder, InitialisationClearsTheReminderAndItsLamp)
{
    Start("reminderkey=7\nreminderindicator=11\n");
    /* Set before the first frame, into the plug-in's own panel, and set
     * again in a frame: neither survives the initialisation. */
    host->SetPower(4);
    Press(0, 1);
    Press(4, 0);
    Press(0, 1);

    host->Initialize(2);
    host->SetPower(4);
    ExpectPowerAndLamp(4, 0);

    /* The next press sets it again: its request was discarded, not left
     * withdrawn. */
    Press(0, 1);
    Press(4, 0);
}

TEST_P(Reminder, HoldsTheCutAgainstGapExits)
{
    Start("reminderkey=7\npowergapbehaviour=2\n");
    host->SetPower(5);
    Frame(1000, 10.0f, 1000);
    host->SetBeaconData(Beacon(20, 0, 10));
    EXPECT_EQ(Frame(1020, 10.0f, 1000).power, 5);
    host->KeyDown(REMINDER_KEY);
    EXPECT_EQ(Frame(1040, 10.0f, 1000).power, 0);
    EXPECT_EQ(Frame(1060, 10.0f, 1005).power, 0); /* enters the gap */
    EXPECT_EQ(Frame(1080, 10.0f, 1011).power, 0); /* leaves it */
    host->KeyDown(REMINDER_KEY);
    EXPECT_EQ(Frame(1100, 10.0f, 1020).power, 5);
}

/* Behaviour 1's limit with the notches removed rounded half up in whole
 * numbers, also where the float formula falls just short of a half (7 of
 * 10 pickups on 45 notches remove 32, not 31), and whatever rounding mode
 * the host runs in (6 pickups on 3 notches: one gapped removes 2). */
class PowerGapShare : public PowerGap {
protected:
    /* Pickups 1 m apart; the train stands with the given number of them
     * in one long gap. */
    void ExpectExactShares()
    {
        const struct {
            int32_t pickups, notches, gapped, limit;
        } cases[] = {{10, 45, 7, 13}, {22, 11, 15, 3}, {20, 90, 7, 58}, {30, 75, 11, 47},
                     {6, 3, 1, 2},    {6, 3, 5, 0},    {2, 5, 1, 2},    {4, 4, 3, 1},
                     {3, 7, 1, 5}};
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(c.pickups) + " pickups, " + std::to_string(c.notches) +
                         " notches, " + std::to_string(c.gapped) + " gapped");
            std::string points = "0";
            for (int metres = 1; metres < c.pickups; metres++)
                points += "," + std::to_string(metres);
            StartAtFullPower("powergapbehaviour=1\npowerpickuppoints=" + points + "\n", c.notches);
            PassBeacon(1000, 1000);
            EXPECT_EQ(Frame(now_ + 20, 10.0f, 1000 + c.gapped - 0.5).power, c.limit);
        }
    }
};
HOST_TEST_SUITE(PowerGapShare);

TEST_P(PowerGapShare, ProportionalLimitRoundsHalvesUpExactly)
{
    ExpectExactShares();
}

/* Only the native library runs in the test's own process and so shares its
 * rounding mode; the DLLs run in the bridge's. */
class PowerGapShareNative : public PowerGapShare {};
INSTANTIATE_TEST_SUITE_P(Native, PowerGapShareNative, ::testing::Values(Backend::Native),
                         BackendName);

TEST_P(PowerGapShareNative, ProportionalLimitIgnoresTheRoundingMode)
{
    struct TowardZero {
        TowardZero() { fesetround(FE_TOWARDZERO); }
        ~TowardZero() { fesetround(FE_TONEAREST); }
    } mode;
    ExpectExactShares();
}

} // namespace
