/*
 * Checks how the door events add brake and power requests to the driver's handles and take them
 * back again. Each test starts the plugin, sets handles, opens or closes the doors and reads the
 * combined result from a frame. Requests must be placed and withdrawn in pairs: one too many would
 * outlast the closing, one withdrawal too many would cancel a request of the driver's.
 */
#include "host_fixture.h"

class Doors : public HostTest {};
HOST_TEST_SUITE(Doors);

TEST_P(Doors, OpenDoorsRequestPowerAndBrakeAsConfigured)
{
    // The driver holds power notch 3 and no brake, so the columns show the effect of the doors
    // alone. Brake 8 is full service and 9 emergency; doorpowerlock=2 and doorapplybrake=3 request
    // nothing.
    const struct { const char *config; int32_t brake, power; } cases[] = {
        {"doorpowerlock=1\n", 0, 0},
        {"doorpowerlock=2\n", 0, 3},
        {"doorapplybrake=1\n", 8, 3},
        {"doorapplybrake=2\n", 9, 3},
        {"doorapplybrake=3\n", 0, 3},
        {"doorpowerlock=1\ndoorapplybrake=2\n", 9, 0}};
    for (const auto &c : cases) {
        Start(c.config);
        host->SetPower(3);
        host->DoorOpen();
        HandleCommand open = Frame(0);
        EXPECT_EQ(open.brake, c.brake) << c.config;
        EXPECT_EQ(open.power, c.power) << c.config;
        host->DoorClose();
        HandleCommand closed = Frame(20);
        EXPECT_EQ(closed.brake, 0) << c.config;
        EXPECT_EQ(closed.power, 3) << c.config;
    }
}

TEST_P(Doors, SecondOpenPlacesNothingMore)
{
    Start("doorpowerlock=1\ndoorapplybrake=1\n");
    host->SetPower(2);
    host->DoorOpen();
    host->DoorOpen();
    host->DoorClose();
    HandleCommand out = Frame(0);
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, 2);
}

TEST_P(Doors, CloseWithoutOpenWithdrawsNothing)
{
    Start("doorpowerlock=1\ndoorapplybrake=2\n");
    host->DoorClose();
    host->DoorClose();
    host->SetBrake(9);
    host->SetPower(0);
    HandleCommand out = Frame(0);
    EXPECT_EQ(out.brake, 9) << "the driver's emergency brake still counts";
    EXPECT_EQ(out.power, 0);
}

TEST_P(Doors, OpenAcrossAnInitialisationLeavesTheArbitrationBalanced)
{
    Start("doorpowerlock=1\ndoorapplybrake=2\n");
    host->DoorOpen();
    EXPECT_EQ(Frame(0).brake, 9);
    host->Initialize(2);
    HandleCommand fresh = Frame(20);
    EXPECT_EQ(fresh.brake, 0) << "the arbitration starts afresh without the door requests";
    // The initialisation has already dropped the door requests, so this close has nothing to
    // withdraw, although an open came before it.
    host->DoorClose();
    host->SetPower(4);
    host->SetBrake(9);
    HandleCommand out = Frame(40);
    EXPECT_EQ(out.brake, 9) << "the driver's emergency brake is not cancelled";
    host->SetBrake(0);
    EXPECT_EQ(Frame(60).power, 4);
    host->SetPower(0);
    EXPECT_EQ(Frame(80).power, 0) << "the driver's notch 0 is not cancelled";
    host->DoorOpen();
    EXPECT_EQ(Frame(100).brake, 9);
    host->DoorClose();
    EXPECT_EQ(Frame(120).brake, 0);
}
