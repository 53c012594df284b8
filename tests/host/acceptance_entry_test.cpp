/* The entry points as a host drives them: the initialisation gate, the
 * mirroring of the host's arrays, and the hand-over of the reverser and of
 * beacons to the devices. */
#include <climits>
#include <vector>

#include "host_fixture.h"

class AcceptanceEntryPoints : public HostTest {};
HOST_TEST_SUITE(AcceptanceEntryPoints);

/* The vehicle data open the gate; the latest Initialize mode before it,
 * or emergency when none came, sets the driver's first brake. */
TEST_P(AcceptanceEntryPoints, OrderOfVehicleDataAndInitialisation)
{
    const int kVehicleData = INT_MIN;
    struct Case {
        const char *name;
        std::vector<int32_t> calls; /* kVehicleData: SetVehicleSpec, else Initialize(mode) */
        int32_t brake;
    } cases[] = {
        {"latest mode before the vehicle data counts", {0, 3, kVehicleData}, 0},
        {"latest emergency before the vehicle data", {2, 1, kVehicleData}, 9},
        {"emergency after a release", {kVehicleData, 2, 1}, 9},
        {"re-initialised after the vehicle data", {1, kVehicleData, 0}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig("");
        LoadPlugin();
        for (int32_t call : c.calls) {
            if (call == kVehicleData)
                host->SetVehicleSpec(Spec(8, 5));
            else
                host->Initialize(call);
        }
        HandleCommand h = Frame(100, 0.0f, 0.0);
        EXPECT_EQ(h.brake, c.brake);
        EXPECT_EQ(h.power, 0);
        EXPECT_EQ(h.reverser, 0);
        EXPECT_EQ(h.constantSpeed, 0);
    }
}

/* The first frame fills the host's arrays from the private ones: zero and
 * SoundStop, apart from what was written since loading. */
TEST_P(AcceptanceEntryPoints, FirstFrameCopiesThePrivateArrays)
{
    Start("reverserindex=12\nstartuptest=1\nawswarningsound=7\n");
    host->SetReverser(-1);
    host->NewArrays(77, 77);
    Frame(100, 0.0f, 0.0);
    for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Panel(i), i == 12 ? 2 : 0);
        EXPECT_EQ(Sound(i), i == 7 ? SoundPlayLooping : SoundStop);
    }
}

/* The display shows the reported position as it is (reverse as 2); every
 * position but neutral starts the AWS start-up test. */
TEST_P(AcceptanceEntryPoints, ReverserDisplayAndStartUpTest)
{
    struct Case {
        int32_t position, shown;
        bool hornStarts;
    } cases[] = {
        {1, 1, true}, {-1, 2, true}, {0, 0, false}, {5, 5, true}, {-2, -2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        Start("reverserindex=12\nstartuptest=1\nawswarningsound=7\n");
        Frame(100, 0.0f, 0.0);
        host->SetReverser(c.position);
        Frame(200);
        EXPECT_EQ(Panel(12), c.shown);
        EXPECT_EQ(Sound(7), c.hornStarts ? SoundPlayLooping : SoundStop);
    }
}

/* Only type 23 names a door side, from the low 8 bits of optional read as
 * a signed number; the doors count as open after an initialisation. */
TEST_P(AcceptanceEntryPoints, DoorSideBeacons)
{
    struct Case {
        int32_t type, optional;
        int32_t lamp50, lamp51;
    } cases[] = {
        {23, 255, 1, 0}, {23, 257, 0, 1}, {23, 2, 1, 1}, {23, 258, 1, 1},
        {23, -1, 1, 0},  {23, 511, 1, 0}, {23, 0, 0, 0}, {23, 3, 0, 0},
        {23, 254, 0, 0}, {24, 1, 0, 0},   {22, 1, 0, 0}, {0, 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "/" << c.optional);
        Start("doorindicator=50,51\n");
        Frame(100, 0.0f, 0.0);
        host->SetBeaconData(Beacon(c.type, 0, c.optional));
        Frame(200);
        EXPECT_EQ(Panel(50), c.lamp50);
        EXPECT_EQ(Panel(51), c.lamp51);
    }
}

/* Frames before the first initialisation still mirror the arrays. */
TEST_P(AcceptanceEntryPoints, FrameBeforeTheVehicleDataMirrorsTheArrays)
{
    WriteConfig("");
    LoadPlugin();
    host->NewArrays(77, 77);
    HandleCommand h = Frame(100, 0.0f, 0.0);
    EXPECT_EQ(h.brake, 0);
    EXPECT_EQ(h.power, 0);
    EXPECT_EQ(h.reverser, 0);
    EXPECT_EQ(h.constantSpeed, 0);
    EXPECT_EQ(Panel(0), 0);
    EXPECT_EQ(Panel(255), 0);
    EXPECT_EQ(Sound(0), SoundStop);
    EXPECT_EQ(Sound(255), SoundStop);
}
