/* Steam boiler and injector: water turns into pressure at a fixed rate, the
 * safety valves blow off above a set pressure, the injector feeds water
 * from the tank at a cost in pressure and the engine uses steam. */
#include <cmath>
#include <cstdlib>

#include "../control/traincontrol.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"
#include "traction_internal.h"

enum { BOILER_STEP = 1000, MAX_RAISING_STEPS = 100, MS_PER_MINUTE = 60000 };

int32_t stm_boilerPressure = 0;

static int32_t stm_boilerWater = 0;
static int32_t boilingTimer = 0;
static int32_t drainTimer = 0;
static bool stm_injector = false;
static int32_t injectorTimer = 0;
static bool stm_blowOff = false;

/* Worked out from the settings at every initialisation, since a frame
 * cannot change them: the steam-raising interval and the water levels at
 * which the automatic injector turns on and off. */
static int32_t raisingInterval = 0;
static int32_t injectorOnBelow = 0;
static int32_t injectorOffAbove = 0;

void InitBoiler()
{
    stm_boilerPressure = Opt(K_boilermaxpressure);
    stm_boilerWater = Opt(K_boilermaxwaterlevel);
    boilingTimer = gState.time;
    drainTimer = gState.time;
    injectorTimer = gState.time;
    stm_injector = false;
    int32_t rate = Opt(K_boilerwatertosteamrate);
    raisingInterval = rate == 0 ? 0 : MS_PER_MINUTE / rate;
    injectorOnBelow = Opt(K_boilermaxwaterlevel) / 8;
    injectorOffAbove = Opt(K_boilermaxwaterlevel) / 4;
    stm_blowOff = false;
}

static void SwitchInjector(bool on)
{
    injectorTimer = gState.time;
    stm_injector = on;
    SetPanel(Opt(K_injectorindicator), on ? 1 : 0);
}

void InjectorKeyPressed(int32_t key)
{
    if (IsKey(K_injectortogglekey, key))
        SwitchInjector(!stm_injector);
}

static void AddPressure(int64_t amount)
{
    stm_boilerPressure = Saturate(stm_boilerPressure + amount);
}

/* Pressure after steps of steam raising, each one unit up and, while the
 * valves blow off, four down, saturated step by step: only a first step
 * from the very top loses its unit to the saturation. */
static int32_t RaisedPressure(int32_t pressure, int32_t steps)
{
    if (!stm_blowOff)
        return Saturate(int64_t{pressure} + steps);
    int64_t first = Saturate(int64_t{pressure} + 1) - int64_t{4};
    return Saturate(first - int64_t{3} * (steps - 1));
}

/* One unit of water to one unit of pressure per interval, at most 100 in a
 * frame however far the clock has run; a rate of 0 raises no steam. The
 * timer fires once more than the steps it makes when water or the frame's
 * limit stops it. */
static void RaiseSteam()
{
    if (Opt(K_boilerwatertosteamrate) == 0)
        return;
    int32_t possible = stm_boilerWater <= 0 ? 0
                       : stm_boilerWater < MAX_RAISING_STEPS ? stm_boilerWater
                                                              : MAX_RAISING_STEPS;
    int32_t firings = tFirings(boilingTimer, gState.time, raisingInterval, possible + 1);
    int32_t steps = firings < possible ? firings : possible;
    if (steps == 0)
        return;
    stm_boilerWater -= steps;
    stm_boilerPressure = RaisedPressure(stm_boilerPressure, steps);
    SetPanel(Opt(K_boilerwaterlevelindicator), stm_boilerWater);
}

static void SafetyValves()
{
    if (stm_boilerPressure > Opt(K_boilerblowoffpressure) && !stm_blowOff)
        stm_blowOff = true;
    else if (stm_boilerPressure < Opt(K_boilermaxpressure))
        stm_blowOff = false;
}

/* On below an eighth of the full level, off above a quarter. */
static void AutomaticInjector()
{
    if (!stm_injector && stm_boilerWater < injectorOnBelow)
        SwitchInjector(true);
    else if (stm_injector && stm_boilerWater > injectorOffAbove)
        SwitchInjector(false);
}

static void InjectorStep()
{
    if (!stm_injector || stm_boilerPressure <= 0 || fuel <= 0 ||
        stm_boilerWater >= Opt(K_boilermaxwaterlevel) || !tOn(injectorTimer, gState.time, BOILER_STEP))
        return;
    int32_t rate = Opt(K_injectorrate);
    int64_t left = int64_t{fuel} - rate;
    fuel = left < 0 ? 0 : Saturate(left);
    UpdateFuelIndicator();
    stm_boilerWater = Saturate(int64_t{stm_boilerWater} + rate);
    AddPressure(-(rate / 4));
}

/* Regulator use scaled by the speed and by the cut-off against its full
 * forward setting; with a full setting of 0 the cut-off does not scale it.
 * (|speed| / 25 + 1) is taken as (|speed| + 25) / 25 and divided out last,
 * so that a use of a whole number of units is not rounded one below it. */
static void SteamUse()
{
    if (stm_reverser == 0 || !tOn(drainTimer, gState.time, BOILER_STEP))
        return;
    int64_t power = PowerNotchCount();
    int64_t regulator = power == 0 ? 0 : Opt(K_regulatorpressureuse) * int64_t{gDriver.power} / power;
    double use = (std::fabs(static_cast<double>(gState.speed)) + 25) * Saturate(regulator);
    double divisor = 25;
    int64_t full = std::llabs(int64_t{Opt(K_cutoffmax)});
    if (full != 0) {
        use *= static_cast<double>(std::llabs(int64_t{cutoff}));
        divisor *= static_cast<double>(full);
    }
    AddPressure(-int64_t{Truncate(use / divisor)});
}

void BoilerStep()
{
    RaiseSteam();
    SafetyValves();
    if (automatic)
        AutomaticInjector();
    InjectorStep();
    SteamUse();
    if (stm_boilerPressure < 0)
        stm_boilerPressure = 0;
    SetPanel(Opt(K_boilerpressureindicator), stm_boilerPressure);
}
