/* What the files of the traction module share: the state one part reads of
 * another, the steps the frame calls, and small arithmetic helpers. */
#pragma once
#include <cstdint>

#include "../config/confload.h"
#include "../host/atsapi.h"
#include "../host/atscauses.h"

/* Shared state (each defined in the file that owns it). */
extern bool automatic;             /* traction.cpp: automatic gears, cut-off, injector */
extern int32_t fuel;               /* fuel.cpp: the tank, diesel fuel or feed water */
extern int32_t cutoff;             /* cutoff.cpp */
extern int32_t stm_reverser;       /* cutoff.cpp: reverser the steam model requests */
extern int32_t stm_boilerPressure; /* boiler.cpp */

/* Fuel tank and filling points. */
void InitFuel();
void UpdateFuelIndicator();
void DieselFuelStep();
void SteamFillingStep();
void FuelBeacon(const ATS_BEACONDATA &beacon);

/* Engine temperature. */
void InitTemperature();
void NotchTemperatureStep();
void LoadTemperatureStep(int32_t engineSpeed);

/* Steam cut-off and regulator. */
void InitCutoff();
void CutoffKeyPressed(int32_t key);
void CutoffStep();

/* Steam boiler and injector. */
void InitBoiler();
void InjectorKeyPressed(int32_t key);
void BoilerStep();

/* The list settings the frames read, and the fuel lamp's second value,
 * resolved from the settings at every initialisation (traction.cpp). */
extern ConfigList heatingRates;     /* by power notch or load step */
extern ConfigList fuelConsumption;  /* by power notch */
extern bool fuelLowLamp;            /* the fuel indicator is a low-level lamp */
extern int32_t fuelLowPercent;      /* ... lit at or below this share of the capacity */

/* The key code matches an assigned key setting (-1 matches nothing). */
bool IsKey(ConfigKey key, int32_t code);

/* The effective reverser is not neutral and no brake is applied. */
bool Driving();

/* A model's power request for an allowance of A notches out of P: the
 * driver's notch less what the allowance falls short of P, at least 0. */
int32_t TractionRequest(int64_t allowance);

/* A standing power request of a traction model, and who holds it. */
struct HeldPower {
    int32_t notch;
    AtsRequestSource source;
};
/* Moves a standing power request to another notch: old one out first. */
void MovePowerRequest(HeldPower &held, int32_t notch, AtsRequestSource source, int32_t value,
                      int32_t of);

