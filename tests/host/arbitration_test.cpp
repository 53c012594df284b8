#include "host_fixture.h"

class Arbitration : public HostTest {
protected:
    /* Applies one driver action and returns the frame's outputs. */
    HandleCommand Do(char handle, int32_t value)
    {
        if (handle == 'P')
            host->SetPower(value);
        else if (handle == 'B')
            host->SetBrake(value);
        else
            host->SetReverser(value);
        return Frame(now_ + 20);
    }
};
HOST_TEST_SUITE(Arbitration);

struct Step {
    char handle; /* 'P' power, 'B' brake, 'R' reverser */
    int32_t value;
    int32_t brake, power, reverser;
};

static std::string Describe(const Step &s)
{
    return std::string(1, s.handle) + " " + std::to_string(s.value);
}

TEST_P(Arbitration, TractionInterlockSequences)
{
    const Step sequence[] = {
        {'P', 3, 0, 3, 0}, {'B', 1, 1, 0, 0}, {'B', 0, 0, 0, 0}, {'P', 2, 0, 0, 0},
        {'P', 0, 0, 0, 0}, {'P', 1, 0, 1, 0},
        /* power taken from 0 under an applied brake, until the brake changes */
        {'P', 0, 0, 0, 0}, {'B', 2, 2, 0, 0}, {'P', 1, 2, 1, 0}, {'B', 1, 1, 0, 0},
        {'B', 0, 0, 0, 0}, {'P', 2, 0, 0, 0}};
    Start("tractioninterlock=1\n");
    for (const Step &s : sequence) {
        HandleCommand out = Do(s.handle, s.value);
        EXPECT_EQ(out.brake, s.brake) << Describe(s);
        EXPECT_EQ(out.power, s.power) << Describe(s);
    }
}

TEST_P(Arbitration, WithoutInterlockBrakeAndPowerCoexist)
{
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
    Start("tractioninterlock=1\n", 8, 5, 1);
    HandleCommand out = Do('B', 0);
    out = Do('P', 2);
    EXPECT_EQ(out.power, 2) << "moving the power handle from 0 clears the latch";
    Start("tractioninterlock=1\n", 8, 5, 1);
    EXPECT_EQ(Do('B', 3).power, 0);
}

TEST_P(Arbitration, ReverserControlOneOnlyAllowsNeutralWhileMoving)
{
    Start("reversercontrol=1\n");
    const Step standing[] = {{'R', 1, 0, 0, 1}};
    EXPECT_EQ(Do('R', standing[0].value).reverser, 1);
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
    EXPECT_EQ(Do('R', 0).reverser, 0);
    Frame(now_ + 20, 0.0f, 10.0);
    EXPECT_EQ(Do('R', 1).reverser, 0);
    EXPECT_EQ(Do('R', -1).reverser, 0);
    host->Initialize(2);
    EXPECT_EQ(Do('R', 1).reverser, 1);
}

TEST_P(Arbitration, NeutralReverserBrake)
{
    const struct { const char *config; int32_t brake; } cases[] = {
        {"neutralrvrbrake=1\n", 8}, {"neutralrvrbrake=2\n", 9}, {"neutralrvrbrake=-1\n", 9}};
    for (const auto &c : cases) {
        Start(c.config);
        EXPECT_EQ(Frame(0).brake, c.brake) << c.config << ": in force from the start";
        EXPECT_EQ(Do('R', 1).brake, 0) << c.config;
        EXPECT_EQ(Do('R', 0).brake, c.brake) << c.config;
        EXPECT_EQ(Do('R', 0).brake, c.brake) << c.config;
        EXPECT_EQ(Do('R', -1).brake, 0) << c.config << ": one report of neutral, one request";
        EXPECT_EQ(Do('R', 1).brake, 0) << c.config;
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
    const Step sequence[] = {
        {'B', 3, 3, 0, 0}, {'P', 4, 3, 4, 0}, {'R', 1, 3, 4, 1}, {'R', -1, 3, 4, -1},
        {'B', 0, 0, 4, -1}, {'P', 6, 0, 4, -1}, {'P', -1, 0, 4, -1}, {'P', 2, 0, 2, -1},
        {'B', 10, 0, 2, -1}, {'B', 9, 9, 2, -1}};
    for (const Step &s : sequence) {
        HandleCommand out = Do(s.handle, s.value);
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
