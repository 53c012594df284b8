/* The driver's vigilance device: a lamp after an interval without driver
 * activity, an alarm after a further delay, then the emergency brake. */
#include "vigilance.h"

#include <cmath>

#include "../config/confload.h"
#include "../control/traincontrol.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"

enum { WAITING = 0, LAMP = 1, ALARM = 2, BRAKE = 3 };
/* -2 in vigilanceinactivespeed= suspends by the reverser, not the speed. */
static const int32_t SUSPEND_IN_NEUTRAL = -2;

static int32_t vigilance; /* start of the current wait; 0: not yet started */
static int32_t phase;     /* BRAKE exactly while the emergency request is in force */
static ConfigList intervals; /* by power notch */
static double inactiveSpeed; /* the setting as the speed is compared with it */

static bool AtStandstill() { return gState.speed == 0.0f; }

static void Lamp(int32_t value) { SetPanel(Opt(K_vigilancelamp), value); }
static void Alarm(int32_t command) { SetSound(Opt(K_vigilancealarm), command); }

void InitVigilance()
{
    ResolveList(K_vigilanceinterval, intervals);
    inactiveSpeed = Opt(K_vigilanceinactivespeed);
    vigilance = 0;
    phase = WAITING;
    Lamp(0);
    Alarm(SoundStop);
}

/* Dispose scraps the lists before this: a frame after it sees the first
 * value alone, as the settings then stand. */
void DestroyVigilance()
{
    ResolveList(K_vigilanceinterval, intervals);
}

static bool Suspended()
{
    if (Opt(K_vigilanceinactivespeed) == SUSPEND_IN_NEUTRAL)
        return gHandles.reverser == 0;
    return std::fabs(static_cast<double>(gState.speed)) <= inactiveSpeed;
}

/* The interval for the effective power notch; notches beyond the list use
 * its last value. */
static int32_t Interval()
{
    return ListAt(intervals, gHandles.power);
}

/* Back to a fresh wait, the brake withdrawn if it was applied. */
static void Reset()
{
    Lamp(0);
    Alarm(SoundStop);
    if (phase == BRAKE)
        OperateBrake(EmergencyBrakeNotch(), false, ATS_BY_VIGILANCE);
    vigilance = gState.time;
    phase = WAITING;
}

void CheckVigilance()
{
    if (Opt(K_vigilance) == 0)
        return;
    int32_t now = gState.time;
    /* One step of the sequence per frame; once the lamp is lit, the
     * sequence goes on even if the train stops. */
    switch (phase) {
    case WAITING:
        if (Suspended()) {
            vigilance = now;
        } else if (tOn(vigilance, now, Interval())) {
            Lamp(1);
            phase = LAMP;
        }
        break;
    case LAMP:
        if (tOn(vigilance, now, Opt(K_vigilancedelay1))) {
            Alarm(SoundPlayLooping);
            phase = ALARM;
        }
        break;
    case ALARM:
        if (tOn(vigilance, now, Opt(K_vigilancedelay2))) {
            OperateBrake(EmergencyBrakeNotch(), true, ATS_BY_VIGILANCE, Opt(K_vigilancedelay2));
            phase = BRAKE;
        }
        break;
    default:
        if (Opt(K_vigilanceautorelease) == 1 && AtStandstill())
            Reset();
        break;
    }
}

void VigilanceKeyPressed(int32_t value, bool isKey)
{
    if (Opt(K_vigilance) == 0)
        return;
    int32_t key = Opt(K_vigilancekey);
    bool vigilanceKey = isKey && key != -1 && value == key;
    if (phase == BRAKE) {
        /* Only the vigilance key releases the brake, and only at a stand
         * unless the brake may be cancelled while moving. */
        if (vigilanceKey && (AtStandstill() || Opt(K_vigilancecancellable) == 1))
            Reset();
    } else if (Opt(K_independentvigilance) == 0 || vigilanceKey) {
        Reset();
    }
}
