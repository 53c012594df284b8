/* Handle arbitration. */
#include "traincontrol.h"

#include <new>

#include "../config/confload.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"

/* Counts beyond this are no train's; the cap keeps the counter arrays and
 * the notch arithmetic bounded whatever the host sends. */
static const int32_t MAX_NOTCHES = 1000;

static int32_t reverserLock[3];
static int32_t *powerLock = nullptr;
static int32_t *brakeLock = nullptr;
static int32_t brakeCount = 0; /* full-service notch the counters are sized for */
static int32_t powerCount = 0;
static bool tractionInterlock = false;
static bool initialized = false;
/* The neutral-reverser brake notch requested, or -1: one request at most. */
static int32_t neutralBrakeNotch = -1;

static int32_t ClampNotches(int32_t count)
{
    return count < 0 ? 0 : count > MAX_NOTCHES ? MAX_NOTCHES : count;
}

int32_t ServiceBrakeNotch() { return brakeCount; }
int32_t EmergencyBrakeNotch() { return brakeCount + 1; }
int32_t PowerNotchCount() { return powerCount; }

int32_t BrakeRequests(int32_t notch)
{
    return brakeLock && notch >= 0 && notch <= brakeCount + 1 ? brakeLock[notch] : 0;
}

int32_t PowerRequests(int32_t notch)
{
    return powerLock && notch >= 0 && notch <= powerCount ? powerLock[notch] : 0;
}

int32_t ReverserRequests(int32_t position)
{
    return position >= -1 && position <= 1 ? reverserLock[position + 1] : 0;
}

static bool InterlockCutsPower()
{
    return tractionInterlock && Opt(K_tractioninterlock) == 1;
}

void OperateBrake(int32_t notch, bool on)
{
    if (!brakeLock || notch < 0 || notch > brakeCount + 1)
        return;
    brakeLock[notch] += on ? 1 : -1;
    int32_t effective = brakeCount + 1;
    while (effective >= 0 && brakeLock[effective] <= 0)
        effective--;
    if (effective < 0)
        return;
    gHandles.brake = effective;
    if (effective > 0) {
        tractionInterlock = true;
        if (Opt(K_tractioninterlock) == 1)
            gHandles.power = 0;
    }
}

void OperatePower(int32_t notch, bool on)
{
    if (!powerLock || notch < 0 || notch > powerCount)
        return;
    powerLock[notch] += on ? 1 : -1;
    if (InterlockCutsPower()) {
        gHandles.power = 0;
        return;
    }
    for (int32_t effective = 0; effective <= powerCount; effective++) {
        if (powerLock[effective] > 0) {
            gHandles.power = effective;
            return;
        }
    }
}

void OperateReverser(int32_t position, bool on)
{
    if (position < -1 || position > 1)
        return;
    reverserLock[position + 1] += on ? 1 : -1;
    if (reverserLock[1] > 0)
        gHandles.reverser = 0;
    else if (reverserLock[2] > 0)
        gHandles.reverser = 1;
    else if (reverserLock[0] > 0)
        gHandles.reverser = -1;
    SetPanel(Opt(K_effectivervrindex), gHandles.reverser == -1 ? 2 : gHandles.reverser);
}

void SetBrakeHandle(int32_t notch)
{
    OperateBrake(gDriver.brake, false);
    OperateBrake(notch, true);
    gDriver.brake = notch;
}

void SetPowerHandle(int32_t notch)
{
    if (notch == 0 || gDriver.power == 0)
        tractionInterlock = false;
    OperatePower(gDriver.power, false);
    OperatePower(notch, true);
    gDriver.power = notch;
}

/* The neutral-reverser brake follows the driver's reverser, but as one
 * request: a repeated report of the same position neither stacks nor
 * withdraws what was never placed. */
static void FollowNeutralBrake(int32_t position)
{
    int32_t setting = Opt(K_neutralrvrbrake);
    bool wanted = setting != 0 && position == 0;
    if (neutralBrakeNotch != -1 && !wanted) {
        OperateBrake(neutralBrakeNotch, false);
        neutralBrakeNotch = -1;
    } else if (neutralBrakeNotch == -1 && wanted) {
        neutralBrakeNotch = setting == 1 ? ServiceBrakeNotch() : EmergencyBrakeNotch();
        OperateBrake(neutralBrakeNotch, true);
    }
}

void SetReverserHandle(int32_t position)
{
    bool moving = gState.speed != 0.0f;
    int32_t control = Opt(K_reversercontrol);
    if (control == 1 && moving && position != 0)
        return;
    OperateReverser(gDriver.reverser, false);
    OperateReverser(position, true);
    gDriver.reverser = position;
    FollowNeutralBrake(position);
    if (control == 2 && moving)
        OperateReverser(0, true);
}

static int32_t InitialBrakeNotch(int32_t mode)
{
    if (mode == 1)
        return EmergencyBrakeNotch();
    if (mode == 0)
        return ServiceBrakeNotch();
    return 0;
}

void InitTrainControl(int32_t initialBrakeMode)
{
    brakeCount = ClampNotches(gTrainspecs.brakeNotches);
    powerCount = ClampNotches(gTrainspecs.powerNotches);
    gDriver = DriverHandles{InitialBrakeNotch(initialBrakeMode), 0, 0};
    tractionInterlock = false;
    neutralBrakeNotch = -1;
    powerLock = new (std::nothrow) int32_t[powerCount + 1]();
    brakeLock = new (std::nothrow) int32_t[brakeCount + 2]();
    reverserLock[0] = reverserLock[1] = reverserLock[2] = 0;

    OperateReverser(0, true);
    OperatePower(0, true);
    OperateBrake(gDriver.brake, true);
    FollowNeutralBrake(0);
    initialized = true;
}

void DestroyTrainControl()
{
    if (!initialized)
        return;
    delete[] powerLock;
    delete[] brakeLock;
    powerLock = nullptr;
    brakeLock = nullptr;
}
