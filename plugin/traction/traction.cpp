/* Traction framework: the model's frame, keys and beacons, the ammeter and
 * the diesel gearbox. */
#include "traction.h"

#include <cmath>

#include "../control/traincontrol.h"
#include "../host/atsplugin.h"
#include "../host/refusals.h"
#include "../host/tools.h"
#include "traction_internal.h"

enum { TRACTION_STEAM = 1, TRACTION_DIESEL = 2 };

enum { TOP_ENGINE_SPEED = 1000, AUTO_CHOICE_INTERVAL = 2000 };

bool automatic = false;

static int32_t gear = 0;
static int32_t gears = 1;
static HeldPower gear_maxPower = {0, ATS_BY_GEARBOX};
static int32_t gearLoopTimer = -1;
/* Kept across initialisations on purpose: only the load starts it afresh. */
static int32_t autoTimer = 0;

ConfigList heatingRates;
ConfigList fuelConsumption;
bool fuelLowLamp = false;
int32_t fuelLowPercent = 0;

static ConfigList ammeterValues;
static ConfigList gearRatios;
static ConfigList gearFadeIn;
static ConfigList gearFadeOut;
static int32_t gearLoopPause = 0; /* the running sound's pause after a gear change */

static void ResolveTractionSettings()
{
    ResolveList(K_heatingrate, heatingRates);
    ResolveList(K_fuelconsumption, fuelConsumption);
    fuelLowLamp = OptCount(K_fuelindicator) >= 2;
    fuelLowPercent = OptAt(K_fuelindicator, 1, 0);
    ResolveList(K_ammetervalues, ammeterValues);
    ResolveList(K_gearratios, gearRatios);
    ResolveList(K_gearfadeinrange, gearFadeIn);
    ResolveList(K_gearfadeoutrange, gearFadeOut);
    gearLoopPause = OptAt(K_gearloopsound, 1, 0);
}

bool IsKey(ConfigKey key, int32_t code)
{
    return Opt(key) != -1 && Opt(key) == code;
}

bool Driving()
{
    return gHandles.reverser != 0 && gHandles.brake == 0;
}

int32_t TractionRequest(int64_t allowance)
{
    int64_t request = allowance + gDriver.power - PowerNotchCount();
    return request < 0 ? 0 : Saturate(request);
}

void MovePowerRequest(HeldPower &held, int32_t notch, AtsRequestSource source, int32_t value,
                      int32_t of)
{
    if (notch == held.notch) {
        if (source != held.source)
            RetagPowerRequest(notch, held.source, source, value, of);
        held.source = source;
        return;
    }
    OperatePower(held.notch, false, held.source);
    held = HeldPower{notch, source};
    OperatePower(notch, true, source, value, of);
}

static bool GearboxFitted()
{
    return Opt(K_traction) == TRACTION_DIESEL && Opt(K_gearratios) > 0;
}

/* The running sound is only driven when it has a pause to restart after. */
static bool RunningSoundDriven()
{
    return Opt(K_gearloopsound) != -1 && OptCount(K_gearloopsound) >= 2;
}

void InitTraction()
{
    ResolveTractionSettings();
    InitTemperature();
    InitFuel();
    gear = 0;
    gears = gearRatios.count;
    gear_maxPower = HeldPower{0, ATS_BY_GEARBOX};
    if (GearboxFitted())
        OperatePower(0, true, ATS_BY_GEARBOX, 0, gears);
    gearLoopTimer = -1;
    InitCutoff();
    InitBoiler();
    automatic = false;
}

/* Dispose scraps the lists before this: a frame after it sees the first
 * values alone, as the settings then stand. */
void DestroyTraction()
{
    ResolveTractionSettings();
}

void ChangeGear(int32_t newGear)
{
    if (newGear == gear)
        return;
    int32_t upSound = Opt(K_gearchangesound);
    int32_t downSound = OptAt(K_gearchangesound, 1, upSound);
    SetSound(newGear > gear ? upSound : downSound, SoundPlayOnce);
    gear = newGear;
    SetPanel(Opt(K_gearindicator), gear);
    if (RunningSoundDriven()) {
        SetSound(Opt(K_gearloopsound), SoundStop);
        gearLoopTimer = gear != 0 ? gState.time : -1;
    }
}

/* Engine speed 0 ... 1000 from the train's speed in the current gear. */
static int32_t EngineSpeed()
{
    if (gear < 1)
        return 0;
    float speed = ListAt(gearRatios, gear - 1) * std::fabs(gState.speed);
    if (!(speed > 0.0f))
        return 0;
    return speed >= TOP_ENGINE_SPEED ? TOP_ENGINE_SPEED : static_cast<int32_t>(speed);
}

/* Power notches the gear allows at this engine speed: none at its bottom
 * and top, rising and falling over the fade ranges. Whole numbers
 * throughout, so that a share that comes out even is never a float's
 * rounding short of it (13 notches faded over 13 units would lose one). */
static int32_t GearAllowance(int32_t engineSpeed)
{
    if (gear == 0)
        return 0;
    int64_t power = PowerNotchCount();
    int32_t fadeIn = ListAt(gearFadeIn, gear - 1);
    int32_t fadeOut = ListAt(gearFadeOut, gear - 1);
    /* Either test holding means its range is above 0, and the quotient
     * lies between 0 and the notch count. */
    if (engineSpeed < fadeIn)
        return static_cast<int32_t>(engineSpeed * power / fadeIn);
    if (engineSpeed > int64_t{TOP_ENGINE_SPEED} - fadeOut)
        return static_cast<int32_t>((TOP_ENGINE_SPEED - engineSpeed) * power / fadeOut);
    return static_cast<int32_t>(power);
}

static void AutomaticEngagement()
{
    if (gear == 0 && automatic && gHandles.reverser != 0 && gHandles.brake == 0 && gDriver.power != 0)
        ChangeGear(1);
}

/* Every 2000 ms: neutral when the train is not driven, otherwise one gear up
 * near the top of the engine speed or one down near its bottom. */
static void AutomaticChoice(int32_t engineSpeed)
{
    if (gear < 1 || !automatic || !tOn(autoTimer, gState.time, AUTO_CHOICE_INTERVAL))
        return;
    autoTimer = gState.time;
    if (!Driving()) {
        ChangeGear(0);
        return;
    }
    int64_t up = (AUTO_CHOICE_INTERVAL - int64_t{ListAt(gearFadeOut, gear - 1)}) / 2;
    int64_t down = ListAt(gearFadeIn, gear - 1) / 2;
    if (engineSpeed > (up < 800 ? up : 800) && gear < gears)
        ChangeGear(gear + 1);
    else if (engineSpeed < (down > 200 ? down : 200) && gear > 1)
        ChangeGear(gear - 1);
}

static void RestartRunningSound()
{
    if (gearLoopTimer != -1 && tOn(gearLoopTimer, gState.time, gearLoopPause)) {
        gearLoopTimer = -1;
        SetSound(Opt(K_gearloopsound), SoundPlayLooping);
    }
}

static void GearboxStep()
{
    int32_t engineSpeed = EngineSpeed();
    SetPanel(Opt(K_tachometer), fuel > 0 ? engineSpeed : 0);
    if (Opt(K_heatingpart) == 2)
        LoadTemperatureStep(engineSpeed);
    AutomaticEngagement();
    /* The allowance and the choice see this frame's engine speed even when
     * the engagement has just put the gear in. */
    int32_t allowance = GearAllowance(engineSpeed);
    AutomaticChoice(engineSpeed);
    int32_t notch = TractionRequest(allowance);
    if (notch != gear_maxPower.notch)
        MovePowerRequest(gear_maxPower, notch, ATS_BY_GEARBOX, gear, gears);
    RestartRunningSound();
}

static void ShowAmmeter()
{
    int32_t index = Opt(K_ammeter);
    if (index >= 0 && index < ATS_ARRAY_SIZE)
        gPanel[index] = Driving() ? ListAt(ammeterValues, gHandles.power) : 0;
}

void RunTraction()
{
    if (Opt(K_heatingpart) == 1)
        NotchTemperatureStep();
    if (Opt(K_traction) == TRACTION_DIESEL) {
        DieselFuelStep();
        if (GearboxFitted())
            GearboxStep();
    }
    if (Opt(K_traction) == TRACTION_STEAM) {
        CutoffStep();
        BoilerStep();
        SteamFillingStep();
    }
    ShowAmmeter();
}

/* Gears change with the power handle at 0 and within the gearbox; a
 * refused change is noted where a gearbox is fitted. */
static void GearKey(bool within, int32_t newGear)
{
    if (within && gDriver.power == 0)
        ChangeGear(newGear);
    else if (GearboxFitted() && gDriver.power != 0)
        NoteRefusal(ATS_REFUSED_GEAR_POWER_ON, gDriver.power);
    else if (GearboxFitted())
        NoteRefusal(ATS_REFUSED_GEAR_AT_END, gear, gears);
}

void TractionKeyPressed(int32_t key)
{
    CutoffKeyPressed(key);
    InjectorKeyPressed(key);
    if (IsKey(K_geardownkey, key))
        GearKey(gear > 0, gear - 1);
    if (IsKey(K_gearupkey, key))
        GearKey(gear < gears, gear + 1);
    if (IsKey(K_automatic, key)) {
        automatic = !automatic;
        SetPanel(Opt(K_automaticindicator), automatic ? 1 : 0);
    }
}

void TractionSetData(const ATS_BEACONDATA &beacon)
{
    FuelBeacon(beacon);
}
