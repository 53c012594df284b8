/* The traction module's tank: diesel fuel burnt per notch, or the steam
 * model's feed water; refilled at filling points while standing. */
#include "../control/traincontrol.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"
#include "traction_internal.h"

enum { FUEL_STEP = 1000, FILLING_POINT_BEACON = 22 };

int32_t fuel = 0;

static bool fuelFill = false;
static int32_t fuelTimer = 0;
static bool fuelCut = false; /* the empty-tank power cut is requested */

/* A gauge of the amount, or with a percentage a low-level lamp. */
void UpdateFuelIndicator()
{
    int32_t index = Opt(K_fuelindicator);
    if (index == -1)
        return;
    if (!fuelLowLamp) {
        SetPanel(index, fuel);
        return;
    }
    int32_t capacity = Opt(K_fuelcapacity);
    if (capacity > 0)
        SetPanel(index, int64_t{fuel} * 100 / capacity <= fuelLowPercent ? 1 : 0);
}

void InitFuel()
{
    fuel = Opt(K_fuelstartamount);
    UpdateFuelIndicator();
    fuelFill = false;
    fuelTimer = gState.time;
    fuelCut = false;
}

static bool Standstill()
{
    return gState.speed == 0.0f;
}

static void ShowFilling(bool filling)
{
    SetPanel(Opt(K_fuelfillindicator), filling ? 1 : 0);
}

/* One filling step: never above the capacity, which also brings down an
 * amount that started above it. */
static void Fill()
{
    int64_t filled = int64_t{fuel} + Opt(K_fuelfillspeed);
    int32_t capacity = Opt(K_fuelcapacity);
    fuel = filled > capacity ? capacity : Saturate(filled);
    UpdateFuelIndicator();
}

static void Consume()
{
    if (Opt(K_fuelconsumption) <= 0)
        return;
    int32_t rate = Driving() ? ListAt(fuelConsumption, gHandles.power) : Opt(K_fuelconsumption);
    if (fuel > 0) {
        fuel = Saturate(int64_t{fuel} - rate);
        if (fuel <= 0) {
            fuel = 0;
            OperatePower(0, true, ATS_BY_FUEL);
            fuelCut = true;
        }
    }
    UpdateFuelIndicator();
}

void DieselFuelStep()
{
    bool fired = tOn(fuelTimer, gState.time, FUEL_STEP);
    if (fired)
        Consume();
    bool filling = fuelFill && Standstill();
    ShowFilling(filling);
    if (!filling || !fired)
        return;
    if (fuelCut) {
        OperatePower(0, false, ATS_BY_FUEL);
        fuelCut = false;
    }
    Fill();
}

/* The steam model consults the timer only while filling, so a stop starts
 * filling at once and steps follow 1000 ms apart without catching up. */
void SteamFillingStep()
{
    bool filling = fuelFill && Standstill();
    ShowFilling(filling);
    if (filling && tOn(fuelTimer, gState.time, FUEL_STEP)) {
        Fill();
        fuelTimer = gState.time;
    }
}

/* Entry and exit beacons read the other way round when reversing. */
void FuelBeacon(const ATS_BEACONDATA &beacon)
{
    if (beacon.type != FILLING_POINT_BEACON)
        return;
    if (gState.speed > 0.0f)
        fuelFill = beacon.optional == 1;
    else if (gState.speed < 0.0f)
        fuelFill = beacon.optional != 1;
}
