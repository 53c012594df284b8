/* Frames and events allocate nothing: a long drive with every device on
 * counts the allocations of each host call. Only a power-gap beacon may
 * allocate (its gap records). */
#include <gtest/gtest.h>

#include "bench/drive.h"
#include "plugin/config/confload.h"

#include "counting_allocator.h"

namespace {

long callAllocations[DRIVE_CALL_COUNT];
long calls[DRIVE_CALL_COUNT];

void CountCall(DriveCall call, bool begin)
{
    if (begin) {
        StartCounting();
        return;
    }
    callAllocations[call] += StopCounting();
    calls[call]++;
}

/* Allocations of one call of f, outside the drive. */
template <typename F> long AllocationsOf(F f)
{
    StartCounting();
    f();
    return StopCounting();
}

} // namespace

class FrameAllocations : public ::testing::TestWithParam<const char *> {};

TEST_P(FrameAllocations, NoneInFramesOrEventsOverALongDrive)
{
    const std::string config = TrainConfig(GetParam());
    ASSERT_NE(config.find("traction="), std::string::npos) << GetParam();
    for (DriveCall call = CALL_ELAPSE; call < DRIVE_CALL_COUNT; call = DriveCall(call + 1))
        callAllocations[call] = calls[call] = 0;

    Drive drive;
    StartDrive(&drive, config, CountCall);
    EXPECT_GT(AllocationsOf([] { Initialize(2); }), 0) << "the counter sees the reader's buffers";
    /* Ten runs from stop to stop, twenty minutes, each stop ending in long
     * pauses in which every timer has the most to catch up. */
    for (int run = 0; run < 10; run++) {
        for (int frame = 0; frame < 6000; frame++)
            DriveStep(&drive);
        DrivePause(&drive, 10000);
        DrivePause(&drive, 60000);
    }
    StopDrive(&drive);

    for (DriveCall call = CALL_ELAPSE; call < DRIVE_CALL_COUNT; call = DriveCall(call + 1)) {
        EXPECT_GT(calls[call], 0) << driveCallNames[call] << " was called";
        if (call != CALL_GAP_BEACON) {
            EXPECT_EQ(callAllocations[call], 0) << driveCallNames[call] << ", " << calls[call]
                                                << " calls";
        }
    }
    EXPECT_GT(calls[CALL_ELAPSE], 60000);
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, FrameAllocations,
                         ::testing::ValuesIn(trainNames),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

/* Power gaps keep one record per pickup and gap: the counter sees them, so
 * it would see any device's allocation. */
TEST(FrameAllocationsCounter, SeesTheGapRecordsOfAPowerGapBeacon)
{
    Drive drive;
    StartDrive(&drive, TrainConfig("emu"));
    drive.speed = 50.0f;
    DrivePause(&drive, 20);
    EXPECT_EQ(AllocationsOf([] { SetBeaconData(ATS_BEACONDATA{20, 0, 0.0f, 30}); }),
              OptCount(K_powerpickuppoints))
        << "one record per pickup";
    EXPECT_EQ(AllocationsOf([] { SetBeaconData(ATS_BEACONDATA{21, 0, 0.0f, 30}); }), 0);
    StopDrive(&drive);
}
