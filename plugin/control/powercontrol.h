/* Power-supply gaps and the driver's reminder. */
#pragma once
#include "../host/atsapi.h"

void InitPowerControl();
void DestroyPowerControl();
void PowerControl();
void PowerControlKeyPressed(int32_t key);
void PowerBeacon(const ATS_BEACONDATA &beacon);
