/* A fixed drive for measuring the plug-in: a scripted driver takes a train
 * from stop to stop, passing beacons of every kind, pressing every key the
 * configuration assigns, with simple physics on the handles the plug-in
 * returns. The same drive serves the benchmarks, the instruction
 * counts and the allocation test, all linked to the plug-in statically. */
#pragma once
#include <cstdint>
#include <string>

#include "plugin/host/atsapi.h"

/* Every host call the drive makes; a power-gap beacon is told apart because
 * it alone may allocate. */
enum DriveCall {
    CALL_ELAPSE,
    CALL_SET_POWER,
    CALL_SET_BRAKE,
    CALL_SET_REVERSER,
    CALL_KEY_DOWN,
    CALL_KEY_UP,
    CALL_HORN_BLOW,
    CALL_DOOR_OPEN,
    CALL_DOOR_CLOSE,
    CALL_SET_SIGNAL,
    CALL_BEACON,
    CALL_GAP_BEACON,
    DRIVE_CALL_COUNT
};

extern const char *const driveCallNames[DRIVE_CALL_COUNT];

/* Called before (begin true) and after every host call of the drive. */
typedef void (*DriveProbe)(DriveCall call, bool begin);

struct Drive {
    int32_t frame;      /* frames driven since the start */
    int32_t time;       /* host clock, ms */
    int32_t frameTime;  /* ms from one frame to the next */
    float speed;        /* km/h */
    double location;    /* m */
    HandleCommand handles; /* what the latest frame returned */
    int32_t panel[ATS_ARRAY_SIZE];
    int32_t sound[ATS_ARRAY_SIZE];
    DriveProbe probe;
};

/* The text of a file, or an empty string. */
std::string ReadTextFile(const std::string &path);

/* The trains measured: the examples with every device on. */
enum { TRAIN_COUNT = 3 };
extern const char *const trainNames[TRAIN_COUNT];

/* An example configuration (examples/NAME/Varn_Zad1.cfg) with the bench
 * settings appended that switch on every device it leaves off. */
std::string TrainConfig(const std::string &name);

/* A configuration file of exactly 4096 bytes, from the diesel train's. */
std::string Config4K();

/* Where the plug-in linked into this program looks for its configuration:
 * beside the program, named after it with "cfg" for its last three letters. */
std::string ProgramConfigPath();

/* Writes the configuration, loads and initialises the plug-in for a train
 * with 8 brake and 5 power notches, and sets up the drive at a stand. */
void StartDrive(Drive *drive, const std::string &config, DriveProbe probe = nullptr);

/* The driver's actions and the beacons due at this frame, then the frame. */
void DriveStep(Drive *drive);

/* One frame after a pause of pauseMs: every timer of the plug-in has the
 * most steps to catch up, the boiler and the wiper blade their most. */
void DrivePause(Drive *drive, int32_t pauseMs);

void StopDrive(Drive *drive);
