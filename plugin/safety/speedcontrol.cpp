/* Overspeed control: a warning at warningspeed=, the full service brake at
 * overspeed=, both held until the speed is down to safespeed=. */
#include "speedcontrol.h"

#include <cstdint>

#include "../config/confload.h"
#include "../control/traincontrol.h"
#include "../host/atsapi.h"
#include "../host/tools.h"

static int32_t scSpeed;      /* whole km/h at the last evaluation */
static bool brakingSequence; /* the full service request is in force */

static void OverspeedIndicator(int32_t value) { SetPanel(Opt(K_overspeedindicator), value); }
static void Alarm(int32_t command) { SetSound(Opt(K_overspeedalarm), command); }

/* Whole km/h toward zero, held inside the range whose absolute value an
 * integer can take, whatever the host reports. */
static int32_t WholeSpeed(float speed)
{
    int32_t whole = Truncate(speed);
    return whole < -INT32_MAX ? -INT32_MAX : whole;
}

/* Out of the frame's way: the request and its figures are rare. */
[[gnu::cold]] static void OverspeedBrake(bool on)
{
    if (on)
        OperateBrake(ServiceBrakeNotch(), true, ATS_BY_OVERSPEED, scSpeed, Opt(K_overspeed));
    else
        OperateBrake(ServiceBrakeNotch(), false, ATS_BY_OVERSPEED);
}

void InitSpeedControl()
{
    scSpeed = 0;
    brakingSequence = false;
}

void DestroySpeedControl() {}

void CheckSpeed(float speed)
{
    if (Opt(K_overspeedcontrol) == 0)
        return;
    int32_t whole = WholeSpeed(speed);
    if (whole == scSpeed)
        return;
    scSpeed = whole < 0 ? -whole : whole;
    if (scSpeed >= Opt(K_warningspeed)) {
        OverspeedIndicator(1);
        Alarm(SoundPlayLooping);
    }
    if (scSpeed >= Opt(K_overspeed) && !brakingSequence) {
        OverspeedIndicator(1);
        Alarm(SoundPlayLooping);
        OverspeedBrake(true);
        brakingSequence = true;
    } else if (scSpeed <= Opt(K_safespeed)) {
        OverspeedIndicator(0);
        Alarm(SoundStop);
        if (brakingSequence)
            OverspeedBrake(false);
        brakingSequence = false;
    }
}
