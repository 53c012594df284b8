/* Diesel and steam traction models. */
#pragma once
#include "../host/atsapi.h"

void InitTraction();
void DestroyTraction();
void RunTraction();
void TractionKeyPressed(int32_t key);
void TractionSetData(const ATS_BEACONDATA &beacon);

/* Sets the gear, with its sounds and indicator. */
void ChangeGear(int32_t newGear);
