/* The plug-in's sixteen entry points and the fixed order in which each hands
 * its event to the subsystems. */
#include "atsplugin.h"

#include <cstring>

#include "../cab/misc.h"
#include "../cab/windshield.h"
#include "../config/confload.h"
#include "../control/powercontrol.h"
#include "../control/traincontrol.h"
#include "../safety/br_safety.h"
#include "../safety/speedcontrol.h"
#include "../safety/vigilance.h"
#include "../traction/traction.h"
#include "platform.h"
#include "tools.h"

ATS_VEHICLESPEC gTrainspecs;
ATS_VEHICLESTATE gState;
HandleCommand gHandles;
DriverHandles gDriver;

static int32_t memPanelReserve[ATS_ARRAY_SIZE];
static int32_t memSoundReserve[ATS_ARRAY_SIZE];
int32_t *gPanel = memPanelReserve;
int32_t *gSound = memSoundReserve;

static bool trainspecsSet = false;
static int32_t initBrake = 1;

/* What the open doors requested since the last initialisation, so that the
 * close withdraws exactly that: -1 for no brake request. */
static bool doorPowerRequested = false;
static int32_t doorBrakeNotch = -1;

/* Until the next frame every write lands in the private arrays, and that
 * frame hands all of them to the host. */
static void UsePrivateArrays()
{
    gPanel = memPanelReserve;
    gSound = memSoundReserve;
}

/* The state of a freshly loaded plug-in: every lamp dark, every sound
 * stopped. An initialisation starts from it too, so that what an earlier
 * run wrote (a lamp of an index since moved, an alarm whose device has
 * restarted) never reaches the host again. */
static void ClearPrivateArrays()
{
    PlatformFloatScope floatState;
    for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
        memPanelReserve[i] = 0;
        memSoundReserve[i] = SoundStop;
    }
}

ATS_EXPORT void ATS_CALL Load()
{
    ClearPrivateArrays();
    UsePrivateArrays();
}

ATS_EXPORT void ATS_CALL Dispose()
{
    PlatformFloatScope floatState;
    ScrapConfig();
    DestroyTrainControl();
    DestroyPowerControl();
    DestroyWindshield();
    DestroyBRSafety();
    DestroyVigilance();
    DestroySpeedControl();
    DestroyMiscellaneous();
    DestroyTraction();
}

ATS_EXPORT int32_t ATS_CALL GetPluginVersion()
{
    PlatformFloatScope floatState;
    return ATS_VERSION;
}

ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC spec)
{
    PlatformFloatScope floatState;
    gTrainspecs = spec;
    if (!trainspecsSet) {
        trainspecsSet = true;
        Initialize(initBrake);
    }
}

ATS_EXPORT void ATS_CALL Initialize(int32_t mode)
{
    PlatformFloatScope floatState;
    initBrake = mode;
    if (!trainspecsSet) {
        UsePrivateArrays();
        return;
    }
    ClearPrivateArrays();
    UsePrivateArrays();

    ScrapConfig();
    SetDefaults();
    LoadConfig();

    doorPowerRequested = false;
    doorBrakeNotch = -1;
    DestroyTrainControl();
    InitTrainControl(mode);
    DestroyPowerControl();
    InitPowerControl();
    DestroyWindshield();
    InitWindshield();
    DestroyBRSafety();
    InitBRSafety();
    DestroyVigilance();
    InitVigilance();
    DestroySpeedControl();
    InitSpeedControl();
    DestroyMiscellaneous();
    InitMiscellaneous();
    DestroyTraction();
    InitTraction();
}

/* The first frame after Load or an initialisation, or one with arrays new
 * to the plug-in, gets all 256 elements of the private array. */
static void AdoptHostArray(int32_t *&current, int32_t *host, const int32_t *reserve)
{
    if (host == current)
        return;
    current = host;
    memcpy(host, reserve, ATS_ARRAY_SIZE * sizeof *host);
}

ATS_EXPORT HandleCommand ATS_CALL Elapse(ATS_VEHICLESTATE state, int32_t *panel, int32_t *sound)
{
    PlatformFloatScope floatState;
    AdoptHostArray(gPanel, panel, memPanelReserve);
    AdoptHostArray(gSound, sound, memSoundReserve);
    gState = state;
    /* Until the first initialisation no subsystem has its settings. */
    if (trainspecsSet) {
        PowerControl();
        AnimateWindshield();
        BRSafety();
        CheckVigilance();
        CheckSpeed(gState.speed);
        RunMiscellaneous();
        RunTraction();
    }
    return gHandles;
}

/* Events before the first initialisation are ignored: no subsystem has been
 * set up to receive them, and the arbitration would discard their requests. */

ATS_EXPORT void ATS_CALL SetPower(int32_t notch)
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    SetPowerHandle(notch);
    VigilanceKeyPressed(notch, false);
}

ATS_EXPORT void ATS_CALL SetBrake(int32_t notch)
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    SetBrakeHandle(notch);
    VigilanceKeyPressed(notch, false);
}

ATS_EXPORT void ATS_CALL SetReverser(int32_t position)
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    SetPanel(Opt(K_reverserindex), position == -1 ? 2 : position);
    SetReverserHandle(position);
    VigilanceKeyPressed(position, false);
    if (position != 0)
        BRSafetyReverserMovedOff();
}

ATS_EXPORT void ATS_CALL KeyDown(int32_t key)
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    PowerControlKeyPressed(key);
    WindshieldKeyPressed(key);
    BRSafetyKeyPressed(key);
    VigilanceKeyPressed(key, true);
    TractionKeyPressed(key);
}

ATS_EXPORT void ATS_CALL KeyUp(int32_t key)
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    BRSafetyKeyReleased(key);
}

ATS_EXPORT void ATS_CALL HornBlow(int32_t hornType)
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    VigilanceKeyPressed(hornType, false);
    hornSounded(hornType);
}

static int32_t DoorBrakeNotch()
{
    switch (Opt(K_doorapplybrake)) {
    case 1: return ServiceBrakeNotch();
    case 2: return EmergencyBrakeNotch();
    default: return -1;
    }
}

ATS_EXPORT void ATS_CALL DoorOpen()
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    if (!doorPowerRequested && Opt(K_doorpowerlock) == 1) {
        doorPowerRequested = true;
        OperatePower(0, true, ATS_BY_DOORS);
    }
    if (doorBrakeNotch == -1) {
        doorBrakeNotch = DoorBrakeNotch();
        if (doorBrakeNotch != -1)
            OperateBrake(doorBrakeNotch, true, ATS_BY_DOORS);
    }
    setDoorState(true);
}

ATS_EXPORT void ATS_CALL DoorClose()
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    if (doorPowerRequested) {
        doorPowerRequested = false;
        OperatePower(0, false, ATS_BY_DOORS);
    }
    if (doorBrakeNotch != -1) {
        OperateBrake(doorBrakeNotch, false, ATS_BY_DOORS);
        doorBrakeNotch = -1;
    }
    setDoorState(false);
}

ATS_EXPORT void ATS_CALL SetSignal(int32_t)
{
    PlatformFloatScope floatState;
}

ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA beacon)
{
    PlatformFloatScope floatState;
    if (!trainspecsSet)
        return;
    PowerBeacon(beacon);
    WindshieldBeacon(beacon);
    SetBRSafetyStatus(beacon);
    TractionSetData(beacon);
    if (beacon.type == 23)
        setDoorSide(static_cast<int8_t>(beacon.optional & 0xff));
}

/* A simulator may free the library without calling Dispose (the
 * open-source one does at every unload): what Dispose would release is
 * released as the library goes. Dispose may run twice; the second finds
 * nothing left. */
#if defined(_WIN32)
#include <windows.h>

/* At process exit (a reserved pointer) the system takes everything back;
 * thread notifications need nothing. */
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        Dispose();
    return TRUE;
}
#else
__attribute__((destructor)) static void DisposeAtUnload()
{
    Dispose();
}
#endif
