/* Reading and writing drives as bytes. */
#include "drive_script.h"

#include <cstdio>

// The position in this table is what a drive's bytes store, so reordering or inserting entries
// changes the meaning of existing inputs.
const int32_t kDriveBeaconTypes[] = {20, 21, 22, 23, 44000, 44001, 44002, 44003, 44004};
const int kDriveBeaconTypeCount = sizeof kDriveBeaconTypes / sizeof kDriveBeaconTypes[0];

namespace {

/* Bytes from RAW_MARKER on announce a raw 32-bit value. */
const uint8_t RAW_MARKER = 0xF0;
/* Op bytes below this are frames, so that most of a drive is driving. */
const uint8_t FRAME_OPS = 0x60;
/* Frame clock bytes: a step of 4 ms per unit below CLOCK_JUMP, a raw clock
 * time below LOCATION_JUMP, a raw location above. */
const uint8_t CLOCK_JUMP = 0xF8, LOCATION_JUMP = 0xFC;
/* Frame speed bytes: a change of (byte - 0x40) / 8 km/h below STANDSTILL,
 * standstill below CRUISE, 5 km/h per unit from CRUISE on. */
const uint8_t STANDSTILL = 0x80, CRUISE = 0xA0;
const float SPEED_LIMIT = 2000.0f;
// Lets a single byte carry small negative values: byte 0 stands for -8 and byte 0xEF for 231.
const int32_t OPTIONAL_BASE = -8;

/* The base of each one-number call's plausible values. */
int32_t ValueBase(DriveOp op)
{
    return op == DRIVE_REVERSER || op == DRIVE_INITIALIZE ? -1 : 0;
}

bool HasValue(DriveOp op)
{
    return op != DRIVE_DOOR_OPEN && op != DRIVE_DOOR_CLOSE && op != DRIVE_VERSION &&
           op != DRIVE_ELAPSE && op != DRIVE_BEACON;
}

/* A plausible notch count for the picks of handle positions. */
int32_t PlausibleCount(int32_t count, int32_t fallback)
{
    // Pick divides by a range built from this count. A raw count of -2 would make the brake range
    // zero, and a huge one would overflow it.
    return count >= 0 && count < 16 ? count : fallback;
}

} // namespace

uint8_t DriveReader::Byte()
{
    // Past the end every byte reads as zero, so a call cut off in the middle still completes with
    // defined values.
    return p_ < end_ ? *p_++ : 0;
}

int32_t DriveReader::Raw32()
{
    // Little-endian and assembled unsigned, so that the top byte may reach the sign bit: bytes 01
    // 02 00 00 give 513.
    uint32_t value = 0;
    for (int i = 0; i < 4; i++)
        value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(value);
}

int32_t DriveReader::Pick(int32_t base, int32_t range)
{
    uint8_t b = Byte();
    // With base -1 and range 3, byte 5 gives -1 + 5 % 3 = 1. From RAW_MARKER on, the next four
    // bytes supply the number, which may lie far outside the range.
    return b >= RAW_MARKER ? Raw32() : base + b % range;
}

void DriveReader::ReadSpec(DriveCall &call)
{
    // Elements in braces are evaluated left to right, so the brake byte comes before the power
    // byte, as DriveWriter writes them.
    call.spec = ATS_VEHICLESPEC{Pick(0, 16), Pick(0, 16), 0, 0, 1};
    // The host call keeps the count as read; only later handle picks use the plausible one.
    brakeNotches_ = PlausibleCount(call.spec.brakeNotches, 8);
    powerNotches_ = PlausibleCount(call.spec.powerNotches, 5);
}

void DriveReader::ReadFrame(DriveCall &call)
{
    uint8_t clock = Byte();
    // Stays 0 for both kinds of jump, so such a frame adds no distance from speed.
    int32_t dt = 0;
    if (clock < CLOCK_JUMP)
        dt = clock * 4;
    else if (clock < LOCATION_JUMP)
        time_ = Raw32();
    else
        location_ = Raw32() / 16.0;
    // Added unsigned because a raw clock time may lie near the limit of int32_t, where signed
    // addition would overflow; the clock wraps instead.
    time_ = static_cast<int32_t>(static_cast<uint32_t>(time_) + static_cast<uint32_t>(dt));

    uint8_t speed = Byte();
    // Relative to the last frame: byte 0x48 adds 1 km/h, and the range is -8 to +7.875.
    if (speed < STANDSTILL)
        speed_ += (speed - 0x40) / 8.0f;
    else if (speed < CRUISE)
        speed_ = 0.0f;
    else if (speed < RAW_MARKER)
        speed_ = (speed - CRUISE) * 5.0f;
    else
        speed_ = (Raw32() % 200001) / 100.0f;
    // Repeated relative changes could otherwise climb without bound; a raw speed is already within
    // 2000 km/h either way.
    speed_ = speed_ > SPEED_LIMIT ? SPEED_LIMIT : speed_ < -SPEED_LIMIT ? -SPEED_LIMIT : speed_;
    // The new speed counts for the whole step: 36 km/h over 20 ms is 0.2 m.
    location_ += speed_ / 3.6 * dt / 1000.0;

    call.state = ATS_VEHICLESTATE{};
    call.state.location = location_;
    call.state.speed = speed_;
    call.state.time = time_;
}

void DriveReader::ReadBeacon(DriveCall &call)
{
    uint8_t type = Byte();
    call.beacon.type = type < RAW_MARKER ? kDriveBeaconTypes[type % kDriveBeaconTypeCount] : Raw32();
    call.beacon.signal = Pick(0, 8);
    call.beacon.distance = 0.0f;
    uint8_t optional = Byte();
    call.beacon.optional = optional < RAW_MARKER ? OPTIONAL_BASE + optional : Raw32();
}

// The first two calls are one SetVehicleSpec and one Initialize, even from empty input; after them
// each call starts with an op byte until the bytes run out.
bool DriveReader::Next(DriveCall &call)
{
    call = DriveCall{};
    // All four header values are read before the first call, so their layout is the same whichever
    // call goes first.
    if (phase_ == 0) {
        initializeFirst_ = Byte() & 1;
        ReadSpec(call);
        startSpec_ = call.spec;
        initMode_ = Pick(-1, 4);
    }
    if (phase_ < 2) {
        // True in exactly one of the two phases: in phase 0 if Initialize goes first, otherwise in
        // phase 1.
        bool initialize = (phase_ == 0) == initializeFirst_;
        call.op = initialize ? DRIVE_INITIALIZE : DRIVE_VEHICLE_SPEC;
        call.value = initMode_;
        call.spec = startSpec_;
        phase_++;
        return true;
    }
    if (p_ >= end_)
        return false;
    uint8_t op = Byte();
    // Adding 1 skips DRIVE_ELAPSE, which has its own byte range: 0x60 gives op 1, and the ops
    // repeat every DRIVE_OP_COUNT - 1 bytes.
    call.op = op < FRAME_OPS ? DRIVE_ELAPSE
                             : static_cast<DriveOp>(1 + (op - FRAME_OPS) % (DRIVE_OP_COUNT - 1));
    switch (call.op) {
    case DRIVE_ELAPSE: ReadFrame(call); break;
    case DRIVE_POWER: call.value = Pick(0, powerNotches_ + 1); break;
    // Reaches one notch above the brake count, whereas power stops at its own count.
    case DRIVE_BRAKE: call.value = Pick(0, brakeNotches_ + 2); break;
    case DRIVE_REVERSER: call.value = Pick(-1, 3); break;
    case DRIVE_KEY_DOWN:
    case DRIVE_KEY_UP: call.value = Pick(0, 16); break;
    case DRIVE_HORN: call.value = Pick(0, 4); break;
    case DRIVE_SIGNAL: call.value = Pick(0, 8); break;
    case DRIVE_BEACON: ReadBeacon(call); break;
    case DRIVE_INITIALIZE: call.value = Pick(-1, 4); break;
    case DRIVE_VEHICLE_SPEC: ReadSpec(call); break;
    case DRIVE_NEW_ARRAYS:
        call.value = Pick(-1, 4);
        call.value2 = Pick(-1, 4);
        break;
    default: break;
    }
    return true;
}

DriveWriter::DriveWriter(int32_t brakeNotches, int32_t powerNotches, int32_t initMode,
                         bool initializeFirst)
{
    // The header in the order Next reads it. Notch counts from 0 to 15 and modes from -1 to 2 come
    // back unchanged; others wrap in Pick.
    bytes_ = {static_cast<uint8_t>(initializeFirst), static_cast<uint8_t>(brakeNotches),
              static_cast<uint8_t>(powerNotches), static_cast<uint8_t>(initMode + 1)};
}

void DriveWriter::Op(DriveOp op)
{
    // The lowest byte that Next maps back to this op.
    bytes_.push_back(op == DRIVE_ELAPSE ? 0 : static_cast<uint8_t>(FRAME_OPS + op - 1));
}

void DriveWriter::Frame(int32_t dtMs, int32_t speedKmh)
{
    Op(DRIVE_ELAPSE);
    // Steps are multiples of 4 ms up to 988: 22 ms is stored as 5 and read as 20. A larger step
    // would land on the jump bytes.
    bytes_.push_back(static_cast<uint8_t>(dtMs / 4));
    // Speeds round down to 5 km/h, so 72 is read back as 70; 395 is the highest that stays below
    // RAW_MARKER.
    bytes_.push_back(speedKmh > 0 ? static_cast<uint8_t>(CRUISE + speedKmh / 5) : STANDSTILL);
}

void DriveWriter::Run(int32_t durationMs, int32_t stepMs, int32_t speedKmh)
{
    // stepMs must be positive for the loop to end. The last frame may overshoot: 1000 ms in steps
    // of 30 takes 34 frames.
    for (int32_t t = 0; t < durationMs; t += stepMs)
        Frame(stepMs, speedKmh);
}

void DriveWriter::Call(DriveOp op, int32_t value)
{
    Op(op);
    // Subtracting the base reverses Pick: reverser -1 is stored as 0. Calls without a number must
    // add no byte, or the reader would take it for the next op.
    if (HasValue(op))
        bytes_.push_back(static_cast<uint8_t>(value - ValueBase(op)));
}

void DriveWriter::Beacon(int32_t type, int32_t signal, int32_t optional)
{
    Op(DRIVE_BEACON);
    int index = 0;
    // Stops at the last entry, so a type not in the table is written as that one.
    while (index < kDriveBeaconTypeCount - 1 && kDriveBeaconTypes[index] != type)
        index++;
    bytes_.push_back(static_cast<uint8_t>(index));
    bytes_.push_back(static_cast<uint8_t>(signal));
    bytes_.push_back(static_cast<uint8_t>(optional - OPTIONAL_BASE));
}

DriveResult Perform(PluginHost &host, const DriveCall &call)
{
    // Only Elapse and GetPluginVersion fill in a result; after other calls it stays zero.
    DriveResult result = {};
    switch (call.op) {
    case DRIVE_ELAPSE: result.handles = host.Elapse(call.state); break;
    case DRIVE_POWER: host.SetPower(call.value); break;
    case DRIVE_BRAKE: host.SetBrake(call.value); break;
    case DRIVE_REVERSER: host.SetReverser(call.value); break;
    case DRIVE_KEY_DOWN: host.KeyDown(call.value); break;
    case DRIVE_KEY_UP: host.KeyUp(call.value); break;
    case DRIVE_HORN: host.HornBlow(call.value); break;
    case DRIVE_DOOR_OPEN: host.DoorOpen(); break;
    case DRIVE_DOOR_CLOSE: host.DoorClose(); break;
    case DRIVE_SIGNAL: host.SetSignal(call.value); break;
    case DRIVE_BEACON: host.SetBeaconData(call.beacon); break;
    case DRIVE_INITIALIZE: host.Initialize(call.value); break;
    case DRIVE_VEHICLE_SPEC: host.SetVehicleSpec(call.spec); break;
    case DRIVE_NEW_ARRAYS: host.NewArrays(call.value, call.value2); break;
    case DRIVE_VERSION: result.version = host.GetPluginVersion(); break;
    default: break;
    }
    return result;
}

std::string DescribeCall(const DriveCall &call)
{
    // Indexed by op, so the order must follow DriveOp.
    static const char *const names[DRIVE_OP_COUNT] = {
        "Elapse", "SetPower", "SetBrake", "SetReverser", "KeyDown", "KeyUp",
        "HornBlow", "DoorOpen", "DoorClose", "SetSignal", "SetBeaconData", "Initialize",
        "SetVehicleSpec", "(host passes new arrays)", "GetPluginVersion"};
    char text[160];
    switch (call.op) {
    case DRIVE_ELAPSE:
        // Nine digits for a float and seventeen for a double are enough to recover the exact
        // values from a printed call.
        snprintf(text, sizeof text, "Elapse(time %d, speed %.9g, location %.17g)",
                 call.state.time, call.state.speed, call.state.location);
        break;
    case DRIVE_BEACON:
        snprintf(text, sizeof text, "SetBeaconData(type %d, signal %d, optional %d)",
                 call.beacon.type, call.beacon.signal, call.beacon.optional);
        break;
    case DRIVE_VEHICLE_SPEC:
        snprintf(text, sizeof text, "SetVehicleSpec(brakeNotches %d, powerNotches %d)",
                 call.spec.brakeNotches, call.spec.powerNotches);
        break;
    case DRIVE_NEW_ARRAYS:
        snprintf(text, sizeof text, "%s(panel fill %d, sound fill %d)", names[call.op],
                 call.value, call.value2);
        break;
    default:
        if (HasValue(call.op))
            snprintf(text, sizeof text, "%s(%d)", names[call.op], call.value);
        else
            snprintf(text, sizeof text, "%s()", names[call.op]);
        break;
    }
    return text;
}
