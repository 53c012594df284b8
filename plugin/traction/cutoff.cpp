/* Steam cut-off and regulator: the reverser follows the cut-off's
 * direction, and the power is limited by how far the cut-off is from the
 * best one for the speed and by the boiler pressure. */
#include <cmath>
#include <cstdlib>

#include "../control/traincontrol.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"
#include "traction_internal.h"

int32_t cutoff = 0;
int32_t stm_reverser = 0;

static int32_t cutoffChangeTimer = 0;
static HeldPower stm_power = {0, ATS_BY_CUTOFF};

/* Pressures known to give the same pressure allowance. The allowance never
 * falls as the pressure rises, so every pressure between two that gave it
 * gives it too: most frames find the pressure inside and skip the
 * division. low above high: nothing known yet. */
static struct {
    int32_t low;
    int32_t high;
    int32_t allowance;
} pressureBand;

/* The base speed and the ratio as the best cut-off's float arithmetic
 * takes them, converted once an initialisation. */
static float ratioBase = 0;
static float ratio = 0;

void InitCutoff()
{
    cutoff = 0;
    cutoffChangeTimer = gState.time;
    stm_reverser = 0;
    stm_power = HeldPower{0, ATS_BY_CUTOFF};
    pressureBand = {INT32_MAX, INT32_MIN, 0};
    ratioBase = static_cast<float>(Opt(K_cutoffratiobase));
    ratio = static_cast<float>(Opt(K_cutoffratio));
    if (Opt(K_traction) == 1) {
        OperateReverser(0, true, ATS_BY_STEAM_REVERSER);
        OperatePower(0, true, ATS_BY_CUTOFF);
    }
    SetPanel(Opt(K_cutoffindicator), 0);
}

/* Any key that finds the interval passed restarts the wait, so the cut-off
 * moves at most one unit per press and never faster than the interval. */
void CutoffKeyPressed(int32_t key)
{
    if (!tOn(cutoffChangeTimer, gState.time, Opt(K_cutoffchangespeed)))
        return;
    cutoffChangeTimer = gState.time;
    int64_t changed = cutoff;
    if (IsKey(K_cutoffincreasekey, key))
        changed++;
    else if (IsKey(K_cutoffdecreasekey, key))
        changed--;
    if (changed > Opt(K_cutoffmax))
        changed = Opt(K_cutoffmax);
    else if (changed < Opt(K_cutoffmin))
        changed = Opt(K_cutoffmin);
    cutoff = static_cast<int32_t>(changed);
}

/* In automatic mode a cut-off not yet effective in the driver's direction
 * jumps to that direction's limit. */
static void AutomaticCutoff()
{
    int64_t ineffective = Opt(K_cutoffineffective);
    if (gDriver.reverser == 1 && cutoff <= ineffective)
        cutoff = Opt(K_cutoffmax);
    else if (gDriver.reverser == -1 && cutoff >= -ineffective)
        cutoff = Opt(K_cutoffmin);
}

/* P - |O - C| / D truncated, where the best cut-off O is a whole number (at
 * or below the base speed): in integers, since in float a setting beyond
 * 2^24 loses its last units and the quotient can land on the whole number
 * it lies just above. */
static int64_t WholeCutoffAllowance(int64_t best, int64_t deviation)
{
    return (PowerNotchCount() * deviation - std::llabs(best - cutoff)) / deviation;
}

/* Direction of the cut-off (0 in the ineffective band) and the notches it
 * allows; in automatic mode above the base speed the cut-off is then set to
 * the best one, kept out of the ineffective band. */
static int32_t CutoffAllowance(int32_t &direction)
{
    int64_t ineffective = Opt(K_cutoffineffective);
    int32_t deviation = Opt(K_cutoffdeviation);
    float base = ratioBase;
    float speed = gState.speed;
    float best;
    bool bySpeed;
    if (cutoff > ineffective && deviation != 0) {
        direction = 1;
        bySpeed = speed > base;
        best = bySpeed ? Opt(K_cutoffmax) - (speed - base) * ratio / 10 : Opt(K_cutoffmax);
    } else if (cutoff < -ineffective && deviation != 0) {
        direction = -1;
        bySpeed = std::fabs(speed) > base;
        best = bySpeed ? Opt(K_cutoffmin) + (std::fabs(speed) - base) * ratio / 10 : Opt(K_cutoffmin);
    } else {
        direction = 0;
        return 0;
    }
    int64_t whole = direction == 1 ? Opt(K_cutoffmax) : Opt(K_cutoffmin);
    int64_t allowance = bySpeed ? Truncate(PowerNotchCount() - std::fabs(best - cutoff) / deviation)
                                : WholeCutoffAllowance(whole, deviation);
    if (allowance < 0)
        allowance = 0;
    if (automatic && bySpeed) {
        int64_t limit = direction * (ineffective + 1);
        float edge = static_cast<float>(limit);
        bool beyond = direction == 1 ? best > edge : best < edge;
        cutoff = beyond ? Truncate(best) : Saturate(limit);
    }
    return Saturate(allowance);
}

/* Notches the boiler pressure allows: notch n from a pressure fraction of
 * (n - 1) / P + 0.01 of the range above the minimum. Worked exactly in
 * integers so that the thresholds fall where they are stated. */
static int32_t WorkedPressureAllowance(int32_t pressure)
{
    int64_t power = PowerNotchCount();
    if (power == 0)
        return 0;
    int64_t minimum = Opt(K_boilerminpressure);
    int64_t range = int64_t{Opt(K_boilermaxpressure)} - minimum;
    int64_t above = pressure > minimum ? pressure - minimum : 0;
    /* A range of nothing is a single working pressure: above it the boiler
     * gives full power, at or below it none. */
    if (range == 0) {
        above = above > 0 ? 1 : 0;
        range = 1;
    }
    return Saturate((100 * power * above + (100 - power) * range) / (100 * range));
}

static int32_t PressureAllowance()
{
    int32_t pressure = stm_boilerPressure;
    if (pressure >= pressureBand.low && pressure <= pressureBand.high)
        return pressureBand.allowance;
    int32_t allowance = WorkedPressureAllowance(pressure);
    bool known = pressureBand.low <= pressureBand.high;
    if (!known || allowance != pressureBand.allowance)
        pressureBand = {pressure, pressure, allowance};
    else if (pressure < pressureBand.low)
        pressureBand.low = pressure;
    else
        pressureBand.high = pressure;
    return allowance;
}

/* The boiler or the cut-off, whichever gives less, holds the request. */
[[gnu::cold]] static void MoveSteamRequest(int32_t notch, AtsRequestSource source)
{
    if (source == ATS_BY_BOILER)
        MovePowerRequest(stm_power, notch, source, stm_boilerPressure, Opt(K_boilermaxpressure));
    else
        MovePowerRequest(stm_power, notch, source, cutoff, 0);
}

void CutoffStep()
{
    if (automatic)
        AutomaticCutoff();
    int32_t direction;
    int32_t cutoffAllowance = CutoffAllowance(direction);
    if (direction != stm_reverser) {
        OperateReverser(stm_reverser, false, ATS_BY_STEAM_REVERSER);
        stm_reverser = direction;
        OperateReverser(direction, true, ATS_BY_STEAM_REVERSER);
    }
    SetPanel(Opt(K_cutoffindicator), cutoff);
    int32_t pressureAllowance = PressureAllowance();
    bool boilerLimits = pressureAllowance < cutoffAllowance;
    int32_t notch = TractionRequest(boilerLimits ? pressureAllowance : cutoffAllowance);
    AtsRequestSource source = boilerLimits ? ATS_BY_BOILER : ATS_BY_CUTOFF;
    if (notch != stm_power.notch || source != stm_power.source)
        MoveSteamRequest(notch, source);
}
