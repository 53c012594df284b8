/* A drive as bytes: the host's start (vehicle data and initialisation, in
 * either order) and then any sequence of the host's calls with their
 * arguments, times, speeds, locations and beacons. A fuzzer mutates the
 * bytes, a seeded generator makes them, and every byte string is a valid
 * drive, so that both explore the same space of host behaviour.
 *
 * Most values are read as plausible ones (notches of the train, the usual
 * key codes, the known beacon types, small steps of the clock); a marker
 * byte instead takes four raw bytes, so that hostile values come up too. */
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "atshost/backend/pluginhost.h"

enum DriveOp : uint8_t {
    DRIVE_ELAPSE,
    DRIVE_POWER,
    DRIVE_BRAKE,
    DRIVE_REVERSER,
    DRIVE_KEY_DOWN,
    DRIVE_KEY_UP,
    DRIVE_HORN,
    DRIVE_DOOR_OPEN,
    DRIVE_DOOR_CLOSE,
    DRIVE_SIGNAL,
    DRIVE_BEACON,
    DRIVE_INITIALIZE,
    DRIVE_VEHICLE_SPEC,
    DRIVE_NEW_ARRAYS,
    DRIVE_VERSION,
    DRIVE_OP_COUNT
};

struct DriveCall {
    DriveOp op;
    int32_t value;  /* the argument of the one-number calls; panel fill of new arrays */
    int32_t value2; /* sound fill of new arrays */
    ATS_VEHICLESPEC spec;
    ATS_VEHICLESTATE state;
    ATS_BEACONDATA beacon;
};

class DriveReader {
public:
    DriveReader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    /* The next call; false once the bytes are used up (the start's two calls
     * always come, from zero bytes if need be). */
    bool Next(DriveCall &call);

private:
    uint8_t Byte();
    int32_t Raw32();
    int32_t Pick(int32_t base, int32_t range); /* base + byte % range, or raw */
    void ReadSpec(DriveCall &call);
    void ReadFrame(DriveCall &call);
    void ReadBeacon(DriveCall &call);

    const uint8_t *p_, *end_;
    int phase_ = 0;
    bool initializeFirst_ = false;
    int32_t initMode_ = 2;
    ATS_VEHICLESPEC startSpec_ = {};
    int32_t brakeNotches_ = 8, powerNotches_ = 5;
    int32_t time_ = 0;
    float speed_ = 0;
    double location_ = 0;
};

/* Writes the bytes that DriveReader reads back as the same calls, for seed
 * drives written by hand. */
class DriveWriter {
public:
    DriveWriter(int32_t brakeNotches, int32_t powerNotches, int32_t initMode,
                bool initializeFirst = false);
    /* A frame dtMs (0 ... 988, rounded down to 4 ms) after the last one at
     * the given speed (0 ... 395 km/h, rounded down to 5 km/h). */
    void Frame(int32_t dtMs, int32_t speedKmh);
    /* Frames every stepMs for durationMs at the given speed. */
    void Run(int32_t durationMs, int32_t stepMs, int32_t speedKmh);
    /* One-number calls with a plausible value: DRIVE_POWER 0 ... 15, DRIVE_BRAKE
     * 0 ... 15, DRIVE_REVERSER -1 ... 1, keys 0 ... 15, horn 0 ... 3, signal
     * 0 ... 7, DRIVE_INITIALIZE -1 ... 2. */
    void Call(DriveOp op, int32_t value = 0);
    /* A beacon of a known type with optional -8 ... 231 and signal 0 ... 7. */
    void Beacon(int32_t type, int32_t signal, int32_t optional);
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    void Op(DriveOp op);
    std::vector<uint8_t> bytes_;
};

struct DriveResult {
    HandleCommand handles; /* of Elapse */
    int32_t version;       /* of GetPluginVersion */
};

/* Makes the call on a loaded plug-in. */
DriveResult Perform(PluginHost &host, const DriveCall &call);

/* One line, for traces of a failing drive. */
std::string DescribeCall(const DriveCall &call);

/* The beacon types the plug-in knows, in the order the reader picks them. */
extern const int32_t kDriveBeaconTypes[];
extern const int kDriveBeaconTypeCount;
