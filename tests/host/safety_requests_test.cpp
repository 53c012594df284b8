/* The safety devices' brake requests: each its own, placed once and
 * withdrawn once, whatever the host sends. */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

// The driver's notch and the safety request share one scale, so EMERGENCY is one step above
// FULL_SERVICE and a test can tell from the brake value which kind of request is in force.
const int32_t FULL_SERVICE = 8, EMERGENCY = 9;

class SafetyRequests : public HostTest {};
HOST_TEST_SUITE(SafetyRequests);

// The values index names[] and keys[] in the test below, so all three must keep the same order.
enum Device { AWS_DEVICE, TPWS_DEVICE, VIGILANCE_DEVICE };

TEST_P(SafetyRequests, EmergencyRequestsAreSeparateInEveryReleaseOrder)
{
    const char *names[] = {"aws", "tpws", "vigilance"};
    // Must begin in ascending order: next_permutation then steps through all six orders and
    // returns false when it wraps round.
    std::vector<Device> order = {AWS_DEVICE, TPWS_DEVICE, VIGILANCE_DEVICE};
    do {
        SCOPED_TRACE(::testing::Message() << names[order[0]] << ", " << names[order[1]]
                                          << ", " << names[order[2]]);
        Start("system=2\nawsdelay=3000\ntpwsresetkey=1\ntpwsbrakecancel=2\n"
              "vigilance=1\nvigilancekey=2\nindependentvigilance=1\n"
              "vigilanceinactivespeed=-1\nvigilanceinterval=1000\n"
              "vigilancedelay1=0\nvigilancedelay2=0\n");
        // The driver's own notch 3 is what should show through once the last request has gone.
        host->SetBrake(3);
        Frame(1000, 0.0f, 0);
        host->SetBeaconData(Beacon(44001, 0, 0));
        host->SetBeaconData(Beacon(44003, 0, 0));
        // The AWS warning began at 1000, so with awsdelay=3000 it runs out here. Both vigilance
        // delays are zero, and each further frame moves vigilance on by one stage.
        Frame(4000); /* AWS brake; vigilance lamp */
        Frame(4020); /* vigilance alarm */
        // One request is enough to give this value. That all three were placed is shown by the
        // loop: each device comes last in two of the orders and must then hold EMERGENCY alone.
        ASSERT_EQ(Frame(4040).brake, EMERGENCY); /* vigilance brake */
        for (size_t i = 0; i < order.size(); i++) {
            const int32_t keys[] = {0, 1, 2};
            host->KeyDown(keys[order[i]]);
            // With three devices, i = 0 and 1 still expect EMERGENCY, and i = 2 expects the
            // driver's 3.
            EXPECT_EQ(Frame(now_ + 20).brake, i + 1 < order.size() ? EMERGENCY : 3)
                << "after releasing " << names[order[i]];
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

/* A small deterministic generator, so that every run sends the same. */
struct Sequence {
    uint32_t state;
    int32_t Next(int32_t below)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed state
        // would overflow with undefined behaviour.
        state = state * 1103515245u + 12345u;
        // Gives 0 to below - 1, and below must be positive. From state 1 the first step gives
        // 1103527590, whose upper half is 16838, so Next(10) returns 8.
        return static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(below));
    }
};

/* Any mix of host calls leaves no request behind once every device has been
 * released, and never one withdrawn too often: afterwards each device's
 * brake takes effect again and goes again. */
TEST_P(SafetyRequests, RandomHostCallsKeepTheRequestsPaired)
{
    const float speeds[] = {0.0f, 0.0f, 0.4f, 25.0f, 55.0f, 95.0f, -12.0f};
    for (uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(seed);
        Sequence random = {seed};
        // Twelve seeds cover all nine pairs of the two brake cancel modes and all four pairs of
        // the vigilance switches. Seed 7 gives 1, 2, 1 and 1.
        std::string cancels = "awsbrakecancel=" + std::to_string(seed % 3) +
                              "\ntpwsbrakecancel=" + std::to_string(seed / 3 % 3) +
                              "\nvigilancecancellable=" + std::to_string(seed % 2) +
                              "\nvigilanceautorelease=" + std::to_string(seed / 2 % 2) + "\n";
        Start("system=2\nawsacknowledgekey=0,11\ntpwsresetkey=1\ntpwsoverridekey=3\n"
              "tpwsstopdelay=2\ntpwsoverridelifetime=5\nstartuptest=2\n"
              "vigilance=1\nvigilancekey=2\nvigilanceinterval=4000,2000\n"
              "vigilancedelay1=1000\nvigilancedelay2=1000\n"
              "overspeedcontrol=1\nwarningspeed=60\noverspeed=80\nsafespeed=30\n"
              "doorapplybrake=2\n" + cancels);
        int32_t time = 1000;
        Frame(time, 0.0f, 0);
        for (int call = 0; call < 400; call++) {
            switch (random.Next(10)) {
            case 0:
            case 1:
            case 2:
                // The step is 0 to 2499 ms, so time may stand still between frames but never runs
                // backwards.
                Frame(time += random.Next(2500), speeds[random.Next(7)], 0);
                break;
            case 3:
                host->SetBeaconData(Beacon(44000 + random.Next(5), random.Next(6) - 1,
                                           random.Next(120)));
                break;
            // Presses and releases are drawn independently, so a key may go down twice or come up
            // without having been pressed.
            case 4: host->KeyDown(random.Next(5)); break;
            case 5: host->KeyUp(random.Next(5)); break;
            case 6: host->SetBrake(random.Next(10)); break;
            case 7: host->SetReverser(random.Next(3) - 1); break;
            case 8:
                if (random.Next(2))
                    host->DoorOpen();
                else
                    host->DoorClose();
                break;
            default:
                // Reached for one draw in ten, then one in twenty of those: about two
                // initialisations in 400 calls, at whatever state the devices are in.
                if (random.Next(20) == 0)
                    host->Initialize(2);
                else
                    host->SetPower(random.Next(6));
                break;
            }
        }
        /* Release everything: doors, driver, overspeed, then at a stand for
         * longer than the stop delay every device's key. */
        host->DoorClose();
        host->SetBrake(0);
        Frame(time += 20, 1.0f, 0);
        Frame(time += 20, 0.0f, 0);
        Frame(time += 3000);
        for (int32_t key : {0, 0, 1, 2})
            host->KeyDown(key);
        Frame(time += 20);
        // Shows that no request is left over. A request withdrawn too often could also read 0
        // here, so the steps below make devices brake afresh.
        ASSERT_EQ(Frame(time += 20).brake, 0);

        // 100 is above overspeed=80 and asks for full service; the next frame at 0 is below
        // safespeed=30 and lets it go.
        EXPECT_EQ(Frame(time += 20, 100.0f, 0).brake, FULL_SERVICE);
        EXPECT_EQ(Frame(time += 20, 0.0f, 0).brake, 0);
        host->SetBeaconData(Beacon(44001, 0, 0));
        EXPECT_EQ(Frame(time += 3000).brake, EMERGENCY);
        host->KeyDown(0);
        Frame(time += 20);
        EXPECT_EQ(Frame(time += 20).brake, 0);
        host->SetBeaconData(Beacon(44003, 0, 0));
        EXPECT_EQ(Frame(time += 20).brake, EMERGENCY);
    }
}

} // namespace
