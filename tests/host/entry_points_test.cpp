/* The entry points as a host drives them: the initialisation gate, the
 * mirroring of the host's arrays, and the hand-over of the reverser and of
 * beacons to the devices. */
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"

class EntryPoints : public HostTest {};
HOST_TEST_SUITE(EntryPoints);

TEST_P(EntryPoints, ReportsInterfaceVersion)
{
    LoadPlugin();
    // The number is written out instead of using ATS_VERSION, so a change to that constant cannot
    // pass here unnoticed.
    EXPECT_EQ(host->GetPluginVersion(), 0x00020000);
}

/* Initial brake modes, with SetVehicleSpec before or after the first
 * Initialize. */
TEST_P(EntryPoints, InitialBrakeByModeInBothOrders)
{
    // With eight service notches, mode 1 gives the emergency notch, 8 + 1 = 9, and mode 0 gives
    // full service, 8. The other modes tried, 2, 5 and -1, release the brake.
    const struct { bool specFirst; int32_t mode, brake; } cases[] = {
        {true, 1, 9}, {true, 0, 8}, {true, 2, 0}, {true, 5, 0},
        {false, 1, 9}, {false, 0, 8}, {false, 2, 0}, {false, -1, 0}};
    for (const auto &c : cases) {
        LoadPlugin();
        if (c.specFirst) {
            host->SetVehicleSpec(Spec(8, 5));
            EXPECT_EQ(Frame(0).brake, 9) << "SetVehicleSpec initialises with the emergency brake";
            host->Initialize(c.mode);
        } else {
            host->Initialize(c.mode);
            EXPECT_EQ(Frame(0).brake, 0) << "nothing is initialised before SetVehicleSpec";
            host->SetVehicleSpec(Spec(8, 5));
        }
        HandleCommand out = Frame(20);
        EXPECT_EQ(out.brake, c.brake) << "mode " << c.mode << (c.specFirst ? " after" : " before");
        EXPECT_EQ(out.power, 0);
        EXPECT_EQ(out.reverser, 0);
        EXPECT_EQ(out.constantSpeed, 0);
    }
}

TEST_P(EntryPoints, LaterVehicleSpecDoesNotInitialiseAgain)
{
    Start("");
    host->SetBrake(3);
    host->SetVehicleSpec(Spec(4, 2));
    // Notch 3 fits both the old eight notches and the new four, so what shows here is that the
    // second SetVehicleSpec did not reset the driver's handle.
    EXPECT_EQ(Frame(0).brake, 3);
    host->Initialize(1);
    // Emergency lies one above the service notches: 4 + 1 = 5 with the new counts, where the old
    // eight would still give 9.
    EXPECT_EQ(Frame(20).brake, 5) << "the new counts take effect at the next initialisation";
}

TEST_P(EntryPoints, NewNotchCountsMidRunStayConsistent)
{
    Start("doorapplybrake=2\n");
    // Counts changed mid-run have to wait for an initialisation. Against two notches, brake 7
    // would be out of range and the door's emergency brake would be 3. The 7 and 9 expected below
    // belong to the eight notches from the start, and the later change to 30 does not move them
    // either.
    host->SetVehicleSpec(Spec(2, 1));
    host->SetBrake(7);
    EXPECT_EQ(Frame(0).brake, 7);
    host->DoorOpen();
    EXPECT_EQ(Frame(20).brake, 9);
    host->SetVehicleSpec(Spec(30, 30));
    host->DoorClose();
    EXPECT_EQ(Frame(40).brake, 7);
    host->SetPower(5);
    EXPECT_EQ(Frame(60).power, 5);
}

TEST_P(EntryPoints, EventsBeforeTheFirstInitialisationAreIgnored)
{
    // Both settings make a leaked event visible: an early reverser move would show on panel
    // element 3, and an early door opening would apply the emergency brake.
    WriteConfig("reverserindex=3\ndoorapplybrake=2\n");
    LoadPlugin();
    host->SetReverser(1);
    host->SetBrake(4);
    host->SetPower(2);
    host->KeyDown(0);
    host->KeyUp(0);
    host->HornBlow(1);
    host->DoorOpen();
    host->SetBeaconData(Beacon(44003, 0, 0));
    host->Initialize(2);
    // This close comes after Initialize but before the vehicle data, so it must be dropped like
    // the open before it. Were either remembered, the single open and close at the end of the case
    // might not give 9 and then 0.
    host->DoorClose();
    HandleCommand out = Frame(0);
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(Panel(3), 0);
    host->SetVehicleSpec(Spec(8, 5));
    out = Frame(20);
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(out.reverser, 0);
    host->DoorOpen();
    EXPECT_EQ(Frame(40).brake, 9) << "the door requests are paired from the initialisation on";
    host->DoorClose();
    EXPECT_EQ(Frame(60).brake, 0);
}

TEST_P(EntryPoints, SignalChangesNothing)
{
    Start("reverserindex=3\neffectivervrindex=4\n");
    host->SetReverser(1);
    HandleCommand before = Frame(0);
    // The arrays are copied into vectors because Panel() and Sound() give access to the live
    // arrays; comparing those after the signals would compare them with themselves.
    std::vector<int32_t> panel(host->Panel(), host->Panel() + ATS_ARRAY_SIZE);
    std::vector<int32_t> sound(host->Sound(), host->Sound() + ATS_ARRAY_SIZE);
    for (int32_t aspect : {0, 1, 5, -1, 255, INT32_MAX})
        host->SetSignal(aspect);
    HandleCommand after = Frame(20);
    EXPECT_EQ(after.brake, before.brake);
    EXPECT_EQ(after.power, before.power);
    EXPECT_EQ(after.reverser, before.reverser);
    EXPECT_EQ(std::vector<int32_t>(host->Panel(), host->Panel() + ATS_ARRAY_SIZE), panel);
    EXPECT_EQ(std::vector<int32_t>(host->Sound(), host->Sound() + ATS_ARRAY_SIZE), sound);
}

TEST_P(EntryPoints, DisposeAfterARun)
{
    Start("powerpickuppoints=1,2,3\n");
    host->SetPower(3);
    Frame(0);
    // The plug-in is unloaded and loaded again on the same host object, with no new LoadPlugin
    // call. Power notch 3 from the first run must not reappear in the second.
    host->Dispose();
    host->Load();
    host->Initialize(2);
    EXPECT_EQ(Frame(20).power, 0);
}

/* The vehicle data open the gate; the latest Initialize mode before it,
 * or emergency when none came, sets the driver's first brake. */
TEST_P(EntryPoints, OrderOfVehicleDataAndInitialisation)
{
    // Stands for SetVehicleSpec in the lists of calls. The value must differ from each Initialize
    // mode in the table, or that mode would be replayed as vehicle data.
    const int VEHICLE_DATA = INT_MIN;
    struct Case {
        const char *name;
        std::vector<int32_t> calls; /* VEHICLE_DATA: SetVehicleSpec, else Initialize(mode) */
        int32_t brake;
    } cases[] = {
        {"latest mode before the vehicle data counts", {0, 3, VEHICLE_DATA}, 0},
        {"latest emergency before the vehicle data", {2, 1, VEHICLE_DATA}, 9},
        {"emergency after a release", {VEHICLE_DATA, 2, 1}, 9},
        {"re-initialised after the vehicle data", {1, VEHICLE_DATA, 0}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig("");
        LoadPlugin();
        // Replays the calls in table order. In the first row mode 0 alone would give brake 8, but
        // mode 3 follows it before the vehicle data, so the brake starts at 0.
        for (int32_t call : c.calls) {
            if (call == VEHICLE_DATA)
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

/* Only type 23 names a door side, from the low 8 bits of optional read as
 * a signed number; the doors count as open after an initialisation. */
TEST_P(EntryPoints, DoorSideBeacons)
{
    // Worked from the low 8 bits: 511 leaves 255, which is -1 when signed and lights the first
    // lamp; 257 leaves 1 and lights the second; 258 leaves 2 and lights both. 254 is -2 and names
    // no side, as do 0 and 3.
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

// These cases turn on where a write lands. Before the first frame it goes into the plug-in's
// private arrays; once a frame has handed over the host's arrays it goes there and the private
// ones keep their old contents. Arrays not seen before are filled from the private ones.
class Mirroring : public HostTest {};
HOST_TEST_SUITE(Mirroring);

/* The first frame fills the host's arrays from the private ones: zero and
 * SoundStop, apart from what was written since loading. */
TEST_P(Mirroring, FirstFrameCopiesThePrivateArrays)
{
    const struct {
        const char *config;
        int32_t time;
        int sound; /* the one sound started since loading, or -1 */
    } cases[] = {
        {"reverserindex=12\n", 0, -1},
        {"reverserindex=12\nstartuptest=1\nawswarningsound=7\n", 100, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config);
        Start(c.config);
        host->SetReverser(-1);
        // The fill value 77 is neither zero nor SoundStop, so an element that the copy misses
        // cannot pass for a copied one.
        host->NewArrays(77, 77);
        Frame(c.time, 0.0f, 0.0);
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            ASSERT_EQ(Panel(i), i == 12 ? 2 : 0) << "panel " << i;
            ASSERT_EQ(Sound(i), i == c.sound ? SoundPlayLooping : SoundStop) << "sound " << i;
        }
    }
}

TEST_P(Mirroring, WritesGoStraightToTheHostArraysOnceAdopted)
{
    Start("reverserindex=12\n");
    host->NewArrays(77, 77);
    Frame(0);
    host->SetReverser(1);
    EXPECT_EQ(Panel(12), 1) << "seen before the next frame";
    EXPECT_EQ(Panel(13), 0);
}

TEST_P(Mirroring, NewArraysReceiveEverythingWrittenSinceLoad)
{
    Start("reverserindex=12\neffectivervrindex=13\n");
    Frame(0);
    host->SetReverser(1);
    // The move to forward came after the first frame, so its 1 exists only in the arrays being
    // replaced here. The new ones are filled from the private copy, which still holds 0 for
    // element 12, and the fill values 55 and 66 must be gone.
    host->NewArrays(55, 66);
    Frame(20);
    EXPECT_EQ(Panel(12), 0) << "written into the old host array, not the private one";
    EXPECT_EQ(Panel(13), 0);
    EXPECT_EQ(Panel(14), 0);
    EXPECT_EQ(Sound(0), SoundStop);
}

TEST_P(Mirroring, InitialiseMidRunShowsTheFreshStart)
{
    Start("reverserindex=12\n");
    // Made before the first frame, this move leaves a 2 in the private array, while the later move
    // to forward puts a 1 in the host's. After Initialize the element must be 0, and a wrong value
    // tells which of the two survived.
    host->SetReverser(-1);
    Frame(0);
    host->SetReverser(1);
    EXPECT_EQ(Panel(12), 1);
    host->Initialize(2);
    Frame(20);
    EXPECT_EQ(Panel(12), 0) << "neither the value before the first frame nor the frames' own";
    host->SetReverser(0);
    EXPECT_EQ(Panel(12), 0);
}

TEST_P(Mirroring, SameArraysAreNotCopiedAgain)
{
    Start("reverserindex=12\n");
    Frame(0);
    host->SetReverser(1);
    Frame(20);
    // Another copy from the private arrays, which still hold 0 for element 12, would wipe out the
    // 1 written after the first frame.
    Frame(40);
    EXPECT_EQ(Panel(12), 1);
}

/* Frames before the first initialisation still mirror the arrays. */
TEST_P(Mirroring, FrameBeforeTheVehicleDataMirrorsTheArrays)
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

class ReverserDisplay : public HostTest {};
HOST_TEST_SUITE(ReverserDisplay);

TEST_P(ReverserDisplay, ShowsTheDriversPositionWithReverseAsTwo)
{
    Start("reverserindex=12\neffectivervrindex=13\n");
    Frame(0);
    // The order of the rows matters: position 7 is displayed as reported, but the effective
    // reverser keeps the 2 left by the reverse before it.
    const struct { int32_t position, shown, effective; } moves[] = {
        {1, 1, 1}, {0, 0, 0}, {-1, 2, 2}, {7, 7, 2}};
    for (const auto &m : moves) {
        host->SetReverser(m.position);
        EXPECT_EQ(Panel(12), m.shown) << "position " << m.position;
        EXPECT_EQ(Panel(13), m.effective) << "position " << m.position;
    }
}

TEST_P(ReverserDisplay, ShowsTheDriverEvenWhenTheMoveIsRefused)
{
    Start("reverserindex=12\nreversercontrol=1\neffectivervrindex=13\n");
    // The frame comes first so that the plug-in knows the speed when the reverser moves; with this
    // reversercontrol setting the move is refused at 30.
    Frame(0, 30.0f, 0.0);
    host->SetReverser(1);
    EXPECT_EQ(Panel(12), 1);
    EXPECT_EQ(Frame(20).reverser, 0);
    EXPECT_EQ(Panel(13), 0);
}

TEST_P(ReverserDisplay, NoIndexWritesNothing)
{
    Start("");
    host->NewArrays(5, 5);
    Frame(0);
    host->SetReverser(-1);
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        ASSERT_EQ(Panel(i), 0);
}

TEST_P(ReverserDisplay, IndexOutsideThePanelWritesNothing)
{
    // 256 is the first index past the panel's end, and the other values lie further out or below
    // zero.
    for (const char *config : {"reverserindex=256\neffectivervrindex=-2\n",
                               "reverserindex=-5\neffectivervrindex=100000\n"}) {
        Start(config);
        Frame(0);
        host->SetReverser(1);
        // The move itself still takes effect, so the empty panel is due to the indices and not to
        // a lost event.
        EXPECT_EQ(Frame(20).reverser, 1);
        for (int i = 0; i < ATS_ARRAY_SIZE; i++)
            ASSERT_EQ(Panel(i), 0) << config;
    }
}

/* The display shows the reported position as it is (reverse as 2); every
 * position but neutral starts the AWS start-up test. */
TEST_P(ReverserDisplay, ShowsThePositionAsReportedAndStartsTheStartUpTest)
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

/* Two handlers that write the same element show which of them ran last. */
class DispatchOrder : public HostTest {};
HOST_TEST_SUITE(DispatchOrder);

// One event whose handlers share an element. The element is read straight after act, with no frame
// in between, so the expected value is that of the last handler: Sound(41) when sound is set,
// otherwise Panel(40).
struct OrderCase {
    const char *name;
    const char *config;
    float speed;
    std::function<void(PluginHost &)> act;
    bool sound;
    int32_t expected;
};

TEST_P(DispatchOrder, EventsReachTheirHandlersInOrder)
{
    // In the first row the display writes 1 for forward and the vigilance reset then clears the
    // lamp, leaving 0; the opposite order would leave 1. In the last row the horn lamp's 1 has to
    // outlast the reset's 0.
    const OrderCase cases[] = {
        {"reverser display, then the vigilance reset", "reverserindex=40\nvigilance=1\n"
         "vigilancelamp=40\n", 0.0f, [](PluginHost &h) { h.SetReverser(1); }, false, 0},
        {"reverser display, then the arbitration", "reverserindex=40\neffectivervrindex=40\n"
         "reversercontrol=2\n", 30.0f, [](PluginHost &h) { h.SetReverser(1); }, false, 0},
        {"vigilance reset, then the start-up test", "vigilance=1\nvigilancealarm=41\n"
         "startuptest=1\nawswarningsound=41\n", 0.0f, [](PluginHost &h) { h.SetReverser(1); },
         true, SoundPlayLooping},
        {"AWS acknowledgement, then the vigilance reset", "system=1\nawsacknowledgekey=0,40\n"
         "vigilance=1\nvigilancelamp=40\n", 0.0f, [](PluginHost &h) { h.KeyDown(0); }, false, 0},
        {"vigilance reset, then the horn lamp", "vigilance=1\nvigilancelamp=40\n"
         "klaxonindicator=40,1000\n", 0.0f, [](PluginHost &h) { h.HornBlow(0); }, false, 1},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(1000, c.speed, 0);
        c.act(*host);
        EXPECT_EQ(c.sound ? Sound(41) : Panel(40), c.expected);
    }
}

TEST_P(DispatchOrder, FrameStepsRunInOrder)
{
    /* Vigilance lamp due at 2000, TPWS lamp shown every frame, overspeed
     * control evaluating when the whole speed changes, horn lamp off 100 ms
     * after the horn. */
    const std::string vigilance = "vigilance=1\nvigilancelamp=40\nvigilanceinterval=1000\n";
    // At 2000 the first row has the TPWS lamp writing 0 and vigilance then lighting the element,
    // hence 1. In the second, 50 is below the safe speed of 100, so overspeed control puts out the
    // lamp vigilance has just lit. In the third, 50 exceeds the warning speed of 40, but the horn
    // lamp's switch-off comes last and leaves 0.
    const struct {
        const char *name;
        std::string config;
        int32_t expected;
    } cases[] = {
        {"TPWS lamps, then vigilance", vigilance + "system=2\ntpwsindicator=40\n", 1},
        {"vigilance, then overspeed control",
         vigilance + "overspeedcontrol=1\nsafespeed=100\noverspeedindicator=40\n", 0},
        {"overspeed control, then the horn lamp",
         "overspeedcontrol=1\nwarningspeed=40\noverspeedindicator=40\nklaxonindicator=40,100\n",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        Frame(1000, 30.0f, 0);
        // The horn resets vigilance at 1000, so its interval of 1000 ends with the next frame.
        // Where a horn lamp is configured, it is lit here and due off from 1100, which that same
        // frame carries out.
        host->HornBlow(0);
        // The speed changes from 30 to 50 because overspeed control evaluates only on a new whole
        // speed; at an unchanged speed it would not write the shared element in this frame.
        Frame(2000, 50.0f, 0);
        EXPECT_EQ(Panel(40), c.expected);
    }
}
