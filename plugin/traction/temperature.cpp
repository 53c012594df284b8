/* Engine temperature: stepped once a second by power notch or by load,
 * with a warning lamp and alarm and an optional overheat power cut. */
#include "../control/traincontrol.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"
#include "traction_internal.h"

enum { TEMPERATURE_STEP = 1000 };

static int32_t hpTemperature = 0;
static int32_t tempTimer = 0;
/* The overheat cut is held until the next initialisation; one request is
 * enough to hold it, so later steps above the threshold add none. */
static bool overheatCut = false;

void InitTemperature()
{
    hpTemperature = 0;
    tempTimer = gState.time;
    overheatCut = false;
    SetPanel(Opt(K_thermometer), 0);
}

static void IncreaseTemperature(int32_t amount)
{
    int64_t temperature = int64_t{hpTemperature} + amount;
    hpTemperature = temperature < 0 ? 0 : Saturate(temperature);
    SetPanel(Opt(K_thermometer), hpTemperature);
    bool warning = hpTemperature >= Opt(K_overheatwarn);
    SetPanel(Opt(K_overheatindicator), warning ? 1 : 0);
    SetSound(Opt(K_overheatalarm), warning ? SoundPlayLooping : SoundStop);
    if (hpTemperature >= Opt(K_overheat) && Opt(K_overheatresult) == 1 && !overheatCut) {
        OperatePower(0, true, ATS_BY_TEMPERATURE, hpTemperature, Opt(K_overheat));
        overheatCut = true;
    }
}

void NotchTemperatureStep()
{
    if (tOn(tempTimer, gState.time, TEMPERATURE_STEP))
        IncreaseTemperature(Driving() ? ListAt(heatingRates, gHandles.power) : Opt(K_heatingrate));
}

/* Load steps 0 ... 10 from the engine speed and the driver's notch; idle
 * whenever no power reaches the wheels, the tank is empty or the train has
 * no power notches to scale by. */
static int64_t LoadStep(int32_t engineSpeed)
{
    int32_t notches = PowerNotchCount();
    if (gHandles.reverser == 0 || gHandles.power == 0 || fuel <= 0 || notches <= 0)
        return 0;
    return int64_t{engineSpeed} * gDriver.power / notches / 100;
}

void LoadTemperatureStep(int32_t engineSpeed)
{
    if (tOn(tempTimer, gState.time, TEMPERATURE_STEP))
        IncreaseTemperature(ListAt(heatingRates, LoadStep(engineSpeed)));
}
