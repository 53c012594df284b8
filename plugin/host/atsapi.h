/* The host's ATS plug-in interface: its records and the sixteen entry
 * points, laid out and called as the host expects. */
#pragma once
#include <cstdint>

#if defined(_WIN32)
/* The calling convention decides who clears the stack on 32-bit Windows, so it must match the
   host's. */
#define ATS_CALL __stdcall
#define ATS_EXPORT extern "C"
#else
#define ATS_CALL
/* Keeps the entry points exported even when the library is built with hidden visibility. */
#define ATS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

struct ATS_VEHICLESPEC {
    int32_t brakeNotches;
    int32_t powerNotches;
    int32_t atsNotch;
    int32_t b67Notch;
    int32_t cars;
};

struct ATS_VEHICLESTATE {
    double location;
    /* Signed: below 0 the train runs backwards. */
    float speed;
    int32_t time;
    float bcPressure;
    float mrPressure;
    float erPressure;
    float bpPressure;
    float sapPressure;
    float current;
};

struct ATS_BEACONDATA {
    int32_t type;
    int32_t signal;
    float distance;
    /* Its meaning depends on type: a gap's length for type 20, the door side in the low byte for
       type 23. */
    int32_t optional;
};

struct HandleCommand {
    int32_t brake;
    int32_t power;
    int32_t reverser;
    int32_t constantSpeed;
};

static_assert(sizeof(ATS_VEHICLESPEC) == 20, "host record layout");
/* One double and eight four-byte fields: 8 + 32 = 40, without padding. */
static_assert(sizeof(ATS_VEHICLESTATE) == 40, "host record layout");
static_assert(sizeof(ATS_BEACONDATA) == 16, "host record layout");
static_assert(sizeof(HandleCommand) == 16, "host record layout");

/* Elapse may fill this many elements of each host array, so neither may be shorter. */
enum { ATS_ARRAY_SIZE = 256 };
enum { SoundStop = -10000, SoundPlayLooping = 0, SoundPlayOnce = 1 };
enum { ATS_VERSION = 0x00020000 };

ATS_EXPORT void ATS_CALL Load();
ATS_EXPORT void ATS_CALL Dispose();
ATS_EXPORT int32_t ATS_CALL GetPluginVersion();
ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC spec);
/* Before the first SetVehicleSpec this only stores the mode, with which that call then
   initialises. */
ATS_EXPORT void ATS_CALL Initialize(int32_t mode);
/* Both arrays must outlive the call, since later events write into them until an initialisation or
   another array replaces them. */
ATS_EXPORT HandleCommand ATS_CALL Elapse(ATS_VEHICLESTATE state, int32_t *panel, int32_t *sound);
ATS_EXPORT void ATS_CALL SetPower(int32_t notch);
ATS_EXPORT void ATS_CALL SetBrake(int32_t notch);
ATS_EXPORT void ATS_CALL SetReverser(int32_t position);
ATS_EXPORT void ATS_CALL KeyDown(int32_t key);
ATS_EXPORT void ATS_CALL KeyUp(int32_t key);
ATS_EXPORT void ATS_CALL HornBlow(int32_t hornType);
ATS_EXPORT void ATS_CALL DoorOpen();
ATS_EXPORT void ATS_CALL DoorClose();
ATS_EXPORT void ATS_CALL SetSignal(int32_t aspect);
ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA beacon);
