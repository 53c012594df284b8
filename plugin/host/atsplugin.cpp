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
bool gPanelWritten[ATS_ARRAY_SIZE];
bool gSoundWritten[ATS_ARRAY_SIZE];

/* The host arrays that frames were last given; none after Load. */
static int32_t *hostPanel = nullptr;
static int32_t *hostSound = nullptr;

static bool trainspecsSet = false;
static int32_t initBrake = 1;

/* What the open doors requested since the last initialisation, so that the
 * close withdraws exactly that: -1 for no brake request. */
static bool doorPowerRequested = false;
static int32_t doorBrakeNotch = -1;

/* Writes land in the private array until the next frame. The marks start
 * afresh only when the writers turn away from a host array: two
 * initialisations without a frame between them keep the first one's. */
static void UsePrivateArray(int32_t *&current, int32_t *reserve, bool *written)
{
    if (current != reserve)
        memset(written, 0, ATS_ARRAY_SIZE * sizeof *written);
    current = reserve;
}

bool WritingPrivateArrays()
{
    return gPanel == memPanelReserve;
}

static void UsePrivateArrays()
{
    UsePrivateArray(gPanel, memPanelReserve, gPanelWritten);
    UsePrivateArray(gSound, memSoundReserve, gSoundWritten);
}

ATS_EXPORT void ATS_CALL Load()
{
    PlatformFloatScope floatState;
    for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
        memPanelReserve[i] = 0;
        memSoundReserve[i] = SoundStop;
    }
    UsePrivateArrays();
    hostPanel = nullptr;
    hostSound = nullptr;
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
    UsePrivateArrays();
    initBrake = mode;
    if (!trainspecsSet)
        return;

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

/* A host array that is new to the plug-in receives everything written
 * since Load. The array of the frames before an initialisation already
 * holds what the devices wrote into it later, and the host's own changes
 * (a sound played once turned into "continue"): it receives only what was
 * written since, so that no value that was replaced comes back. */
static void AdoptHostArray(int32_t *&current, int32_t *host, int32_t *&adopted,
                           const int32_t *reserve, const bool *written)
{
    if (host == current)
        return;
    bool holdsOutputs = host == adopted;
    current = host;
    adopted = host;
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        if (!holdsOutputs || written[i])
            host[i] = reserve[i];
}

ATS_EXPORT HandleCommand ATS_CALL Elapse(ATS_VEHICLESTATE state, int32_t *panel, int32_t *sound)
{
    PlatformFloatScope floatState;
    AdoptHostArray(gPanel, panel, hostPanel, memPanelReserve, gPanelWritten);
    AdoptHostArray(gSound, sound, hostSound, memSoundReserve, gSoundWritten);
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
