#include <gtest/gtest.h>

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
    OperateBrake(9, true);
    OperateBrake(9, true);
    EXPECT_EQ(gHandles.brake, 9);
    OperateBrake(9, false);
    EXPECT_EQ(gHandles.brake, 9);
    OperateBrake(9, false);
    EXPECT_EQ(gHandles.brake, 3);

    SetPowerHandle(4);
    EXPECT_EQ(gHandles.power, 4);
    OperatePower(2, true);
    EXPECT_EQ(gHandles.power, 2);
    SetPowerHandle(1);
    EXPECT_EQ(gHandles.power, 1);
    OperatePower(2, false);
    OperatePower(0, true);
    EXPECT_EQ(gHandles.power, 0);
    OperatePower(0, false);
    EXPECT_EQ(gHandles.power, 1);
}

TEST_F(Arbitration, OutOfRangeRequestsChangeNothing)
{
    for (int32_t notch : {-1, 10, INT32_MIN, INT32_MAX})
        OperateBrake(notch, true);
    for (int32_t notch : {-1, 6, INT32_MIN, INT32_MAX})
        OperatePower(notch, true);
    for (int32_t position : {-2, 2, INT32_MIN})
        OperateReverser(position, true);
    EXPECT_EQ(gHandles.brake, 0);
    EXPECT_EQ(gHandles.power, 0);
    EXPECT_EQ(gHandles.reverser, 0);
    EXPECT_EQ(BrakeRequests(0), 1);
}

TEST_F(Arbitration, OutputKeepsItsValueWhenNothingIsRequested)
{
    SetBrakeHandle(4);
    SetBrakeHandle(-3);
    EXPECT_EQ(gDriver.brake, -3);
    EXPECT_EQ(gHandles.brake, 4);
    SetBrakeHandle(2);
    EXPECT_EQ(gHandles.brake, 2);
}

TEST_F(Arbitration, WithdrawalWithoutRequestIsCountedBelowZero)
{
    OperateBrake(5, false);
    EXPECT_EQ(BrakeRequests(5), -1);
    OperateBrake(5, true);
    EXPECT_EQ(gHandles.brake, 0);
    OperateBrake(5, true);
    EXPECT_EQ(gHandles.brake, 5);
}

TEST_F(Arbitration, RequestsBeforeTheCountersExistAreIgnored)
{
    DestroyTrainControl();
    OperateBrake(3, true);
    OperatePower(3, true);
    EXPECT_EQ(BrakeRequests(3), 0);
    EXPECT_EQ(PowerRequests(3), 0);
    InitTrainControl(2);
    EXPECT_EQ(gHandles.brake, 0);
}

TEST_F(Arbitration, NotchCountsAreThoseOfTheLastInitialisation)
{
    gTrainspecs.brakeNotches = 4;
    gTrainspecs.powerNotches = 2;
    EXPECT_EQ(EmergencyBrakeNotch(), 9);
    OperateBrake(9, true);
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
        OperateBrake(c.used + 2, true);
        EXPECT_EQ(gHandles.brake, c.used + 1);
    }
}

TEST_F(Arbitration, NeutralBeatsForwardBeatsReverse)
{
    const struct {
        int32_t driver, source, withSource;
    } cases[] = {{1, 0, 0}, {-1, 0, 0}, {-1, 1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "driver " << c.driver << ", source " << c.source);
        DestroyTrainControl();
        InitTrainControl(2);
        SetReverserHandle(c.driver);
        OperateReverser(c.source, true);
        EXPECT_EQ(gHandles.reverser, c.withSource);
        OperateReverser(c.source, false);
        EXPECT_EQ(gHandles.reverser, c.driver) << "the driver's position once withdrawn";
    }
}
