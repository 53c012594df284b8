/*
 * Tests how requests for brake, power and reverser from the driver and from other sources are
 * combined into gHandles. A request raises a counter for its notch and a withdrawal lowers it, and
 * the output is chosen from the notches whose counter is above zero. Beside the counters, notes
 * record which source asked for what, and ListRequests returns them. The counters exist only
 * between InitTrainControl and DestroyTrainControl, so tests that need another mode or other notch
 * counts call both again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plugin/config/confload.h"
#include "plugin/control/traincontrol.h"
#include "plugin/host/atsplugin.h"

/* The arbitration alone, with 8 brake and 5 power notches. */
class Arbitration : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaults();
        Load();
        gTrainspecs = ATS_VEHICLESPEC{8, 5, 0, 0, 1};
        gState = ATS_VEHICLESTATE{};
        DestroyTrainControl();
        // Mode 2 leaves brake, power and reverser at 0, so a test sees its own requests without an
        // initial brake above them.
        InitTrainControl(2);
    }
    void TearDown() override
    {
        DestroyTrainControl();
        ScrapConfig();
    }
};

TEST_F(Arbitration, InitialRequestsFollowTheMode)
{
    // Mode 1 asks for the emergency notch, 8 + 1 = 9, and mode 0 for full service, 8. Any other
    // value, known or not, starts with the brake released.
    const struct { int32_t mode, brake; } cases[] = {{1, 9}, {0, 8}, {2, 0}, {-1, 0}, {7, 0}};
    for (const auto &c : cases) {
        DestroyTrainControl();
        InitTrainControl(c.mode);
        EXPECT_EQ(gDriver.brake, c.brake) << "mode " << c.mode;
        EXPECT_EQ(gHandles.brake, c.brake) << "mode " << c.mode;
        EXPECT_EQ(BrakeRequests(c.brake), 1);
        EXPECT_EQ(PowerRequests(0), 1);
        EXPECT_EQ(ReverserRequests(0), 1);
        EXPECT_EQ(gHandles.power, 0);
        EXPECT_EQ(gHandles.reverser, 0);
    }
}

TEST_F(Arbitration, HighestBrakeAndLowestPowerWin)
{
    SetBrakeHandle(3);
    OperateBrake(9, true, ATS_BY_AWS);
    // The same notch asked for twice is counted twice, so the first withdrawal leaves 9 in force
    // and the second lets the driver's 3 through.
    OperateBrake(9, true, ATS_BY_AWS);
    EXPECT_EQ(gHandles.brake, 9);
    OperateBrake(9, false, ATS_BY_AWS);
    EXPECT_EQ(gHandles.brake, 9);
    OperateBrake(9, false, ATS_BY_AWS);
    EXPECT_EQ(gHandles.brake, 3);

    SetPowerHandle(4);
    EXPECT_EQ(gHandles.power, 4);
    OperatePower(2, true, ATS_BY_POWER_GAP);
    EXPECT_EQ(gHandles.power, 2);
    // The driver's own notch is just another request: 1 is below the 2 asked for by the power gap
    // and wins while both are in force.
    SetPowerHandle(1);
    EXPECT_EQ(gHandles.power, 1);
    OperatePower(2, false, ATS_BY_POWER_GAP);
    OperatePower(0, true, ATS_BY_POWER_GAP);
    EXPECT_EQ(gHandles.power, 0);
    OperatePower(0, false, ATS_BY_POWER_GAP);
    EXPECT_EQ(gHandles.power, 1);
}

TEST_F(Arbitration, OutOfRangeRequestsChangeNothing)
{
    // Brake notches run from 0 to 9 and power notches from 0 to 5, so 10 and 6 are the first
    // values that would reach past the counters.
    for (int32_t notch : {-1, 10, INT32_MIN, INT32_MAX})
        OperateBrake(notch, true, ATS_BY_AWS);
    for (int32_t notch : {-1, 6, INT32_MIN, INT32_MAX})
        OperatePower(notch, true, ATS_BY_POWER_GAP);
    for (int32_t position : {-2, 2, INT32_MIN})
        OperateReverser(position, true, ATS_BY_STEAM_REVERSER);
    EXPECT_EQ(gHandles.brake, 0);
    EXPECT_EQ(gHandles.power, 0);
    EXPECT_EQ(gHandles.reverser, 0);
    EXPECT_EQ(BrakeRequests(0), 1);
}

TEST_F(Arbitration, OutputKeepsItsValueWhenNothingIsRequested)
{
    SetBrakeHandle(4);
    // The new position is stored as given, but its request is out of range and dropped while that
    // for 4 has been withdrawn. With no brake request left, the output keeps its last value
    // instead of falling to 0.
    SetBrakeHandle(-3);
    EXPECT_EQ(gDriver.brake, -3);
    EXPECT_EQ(gHandles.brake, 4);
    SetBrakeHandle(2);
    EXPECT_EQ(gHandles.brake, 2);
}

TEST_F(Arbitration, WithdrawalWithoutRequestIsCountedBelowZero)
{
    // The counter goes to -1, so the next request only brings it back to 0 and has no effect. The
    // second one reaches 1 and brakes.
    OperateBrake(5, false, ATS_BY_AWS);
    EXPECT_EQ(BrakeRequests(5), -1);
    OperateBrake(5, true, ATS_BY_AWS);
    EXPECT_EQ(gHandles.brake, 0);
    OperateBrake(5, true, ATS_BY_AWS);
    EXPECT_EQ(gHandles.brake, 5);
}

TEST_F(Arbitration, RequestsBeforeTheCountersExistAreIgnored)
{
    DestroyTrainControl();
    OperateBrake(3, true, ATS_BY_AWS);
    OperatePower(3, true, ATS_BY_POWER_GAP);
    EXPECT_EQ(BrakeRequests(3), 0);
    EXPECT_EQ(PowerRequests(3), 0);
    // Requests made without counters are lost and not kept for later, so the new counters start
    // with the driver's alone.
    InitTrainControl(2);
    EXPECT_EQ(gHandles.brake, 0);
}

TEST_F(Arbitration, NotchCountsAreThoseOfTheLastInitialisation)
{
    // Changing the specification has no effect on a running arbitration: notch 9 stays valid until
    // the next initialisation reads 4 and 2.
    gTrainspecs.brakeNotches = 4;
    gTrainspecs.powerNotches = 2;
    EXPECT_EQ(EmergencyBrakeNotch(), 9);
    OperateBrake(9, true, ATS_BY_AWS);
    EXPECT_EQ(gHandles.brake, 9);
    DestroyTrainControl();
    InitTrainControl(1);
    EXPECT_EQ(EmergencyBrakeNotch(), 5);
    EXPECT_EQ(ServiceBrakeNotch(), 4);
    EXPECT_EQ(PowerNotchCount(), 2);
    EXPECT_EQ(gHandles.brake, 5);
}

TEST_F(Arbitration, UnusableNotchCountsAreBounded)
{
    // Counts below 0 become 0 and those too large become 1000. The emergency notch lies one above,
    // so 1001 is the highest brake request accepted and 1002 is ignored.
    const struct { int32_t given, used; } cases[] = {
        {-5, 0}, {0, 0}, {INT32_MAX, 1000}, {INT32_MIN, 0}};
    for (const auto &c : cases) {
        gTrainspecs.brakeNotches = c.given;
        gTrainspecs.powerNotches = c.given;
        DestroyTrainControl();
        InitTrainControl(1);
        EXPECT_EQ(ServiceBrakeNotch(), c.used);
        EXPECT_EQ(PowerNotchCount(), c.used);
        EXPECT_EQ(gHandles.brake, c.used + 1);
        OperateBrake(c.used + 2, true, ATS_BY_AWS);
        EXPECT_EQ(gHandles.brake, c.used + 1);
    }
}

TEST_F(Arbitration, NeutralBeatsForwardBeatsReverse)
{
    // Neutral wins from whichever side it comes, and forward wins over reverse, so this is neither
    // the highest nor the lowest position.
    const struct {
        int32_t driver, source, withSource;
    } cases[] = {{1, 0, 0}, {-1, 0, 0}, {-1, 1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "driver " << c.driver << ", source " << c.source);
        DestroyTrainControl();
        InitTrainControl(2);
        SetReverserHandle(c.driver);
        OperateReverser(c.source, true, ATS_BY_STEAM_REVERSER);
        EXPECT_EQ(gHandles.reverser, c.withSource);
        OperateReverser(c.source, false, ATS_BY_STEAM_REVERSER);
        EXPECT_EQ(gHandles.reverser, c.driver) << "the driver's position once withdrawn";
    }
}

/* The notes of who asked, as the desk host reads them. */
static std::vector<AtsRequest> InForce()
{
    // The first call, without a buffer, only returns the number of requests; the second fills a
    // vector of that size and has to report the same number.
    std::vector<AtsRequest> out(ListRequests(nullptr, 0));
    EXPECT_EQ(ListRequests(out.data(), static_cast<int32_t>(out.size())),
              static_cast<int32_t>(out.size()));
    return out;
}

// The result points into the given vector and lasts only as long as that does. Where a test passes
// InForce() directly, it therefore compares the pointer with null and does not read through it.
static const AtsRequest *Find(const std::vector<AtsRequest> &in, int32_t kind, int32_t source)
{
    for (const AtsRequest &r : in)
        if (r.kind == kind && r.source == source)
            return &r;
    return nullptr;
}

TEST_F(Arbitration, EachRequestIsNotedWithItsSourceWithoutChangingTheOutcome)
{
    SetBrakeHandle(3);
    SetPowerHandle(4);
    OperateBrake(9, true, ATS_BY_AWS, 2700);
    OperateBrake(9, true, ATS_BY_VIGILANCE);
    OperatePower(2, true, ATS_BY_POWER_GAP, 1, 4);
    EXPECT_EQ(gHandles.brake, 9);
    // Both sources share the one counter of notch 9, while their notes stay apart with a count of
    // 1 each.
    EXPECT_EQ(BrakeRequests(9), 2);
    std::vector<AtsRequest> in = InForce();
    const AtsRequest *aws = Find(in, ATS_REQUEST_BRAKE, ATS_BY_AWS);
    ASSERT_NE(aws, nullptr);
    EXPECT_EQ(aws->notch, 9);
    EXPECT_EQ(aws->count, 1);
    EXPECT_EQ(aws->value, 2700);
    ASSERT_NE(Find(in, ATS_REQUEST_BRAKE, ATS_BY_VIGILANCE), nullptr);
    const AtsRequest *gap = Find(in, ATS_REQUEST_POWER, ATS_BY_POWER_GAP);
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->notch, 2);
    EXPECT_EQ(gap->of, 4);
    const AtsRequest *driver = Find(in, ATS_REQUEST_BRAKE, ATS_BY_DRIVER);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->notch, 3) << "the driver's withdrawn notch 0 is gone";

    // Only the note of this source goes. The other request for notch 9 is still counted, so the
    // output does not change.
    OperateBrake(9, false, ATS_BY_AWS);
    in = InForce();
    EXPECT_EQ(Find(in, ATS_REQUEST_BRAKE, ATS_BY_AWS), nullptr);
    EXPECT_NE(Find(in, ATS_REQUEST_BRAKE, ATS_BY_VIGILANCE), nullptr);
    EXPECT_EQ(gHandles.brake, 9);
}

TEST_F(Arbitration, AWithdrawalWithoutRequestIsNotListedAndCancelsTheNextRequest)
{
    OperateBrake(5, false, ATS_BY_DOORS);
    EXPECT_EQ(Find(InForce(), ATS_REQUEST_BRAKE, ATS_BY_DOORS), nullptr);
    // The notes count below zero just as the counters do: this request only evens out the early
    // withdrawal and is not listed.
    OperateBrake(5, true, ATS_BY_DOORS);
    EXPECT_EQ(Find(InForce(), ATS_REQUEST_BRAKE, ATS_BY_DOORS), nullptr);
    OperateBrake(5, true, ATS_BY_DOORS);
    EXPECT_NE(Find(InForce(), ATS_REQUEST_BRAKE, ATS_BY_DOORS), nullptr);
}

TEST_F(Arbitration, NotesStartAfreshAtInitialisationAndIgnoreRejectedRequests)
{
    // A valid request that is still in force at the new initialisation, so the three entries
    // expected afterwards show that old notes are dropped.
    OperateBrake(9, true, ATS_BY_TPWS);
    OperateBrake(10, true, ATS_BY_AWS);
    OperatePower(-1, true, ATS_BY_FUEL);
    EXPECT_EQ(Find(InForce(), ATS_REQUEST_BRAKE, ATS_BY_AWS), nullptr);
    EXPECT_EQ(Find(InForce(), ATS_REQUEST_POWER, ATS_BY_FUEL), nullptr);
    DestroyTrainControl();
    InitTrainControl(0);
    std::vector<AtsRequest> in = InForce();
    ASSERT_EQ(in.size(), 3u) << "the driver's three initial requests only";
    for (const AtsRequest &r : in)
        EXPECT_EQ(r.source, ATS_BY_DRIVER);
}

TEST_F(Arbitration, TheInterlockIsListedWhileItHoldsThePowerAtZero)
{
    gOpts[K_tractioninterlock].value = 1;
    SetPowerHandle(3);
    EXPECT_EQ(Find(InForce(), ATS_REQUEST_POWER, ATS_BY_TRACTION_INTERLOCK), nullptr);
    // Braking with power applied sets off the interlock, and releasing the brake does not bring
    // the power back although the handle still stands at 3. It ends when the handle has been moved
    // to 0, after which notch 1 is accepted.
    SetBrakeHandle(1);
    SetBrakeHandle(0);
    EXPECT_EQ(gHandles.power, 0);
    EXPECT_NE(Find(InForce(), ATS_REQUEST_POWER, ATS_BY_TRACTION_INTERLOCK), nullptr);
    SetPowerHandle(0);
    SetPowerHandle(1);
    EXPECT_EQ(Find(InForce(), ATS_REQUEST_POWER, ATS_BY_TRACTION_INTERLOCK), nullptr);
    gOpts[K_tractioninterlock].value = 0;
}

TEST_F(Arbitration, ARetaggedRequestKeepsItsCounter)
{
    OperatePower(2, true, ATS_BY_CUTOFF, 40);
    // Moves the note to another source and gives it a new value without a withdrawal and a new
    // request, so the counter stays at 1. From here on the withdrawal has to name the new source.
    RetagPowerRequest(2, ATS_BY_CUTOFF, ATS_BY_BOILER, 640, 1000);
    EXPECT_EQ(PowerRequests(2), 1);
    std::vector<AtsRequest> in = InForce();
    EXPECT_EQ(Find(in, ATS_REQUEST_POWER, ATS_BY_CUTOFF), nullptr);
    const AtsRequest *boiler = Find(in, ATS_REQUEST_POWER, ATS_BY_BOILER);
    ASSERT_NE(boiler, nullptr);
    EXPECT_EQ(boiler->value, 640);
    OperatePower(2, false, ATS_BY_BOILER);
    EXPECT_EQ(Find(InForce(), ATS_REQUEST_POWER, ATS_BY_BOILER), nullptr);
}
