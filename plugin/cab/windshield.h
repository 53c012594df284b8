/* Windscreen wipers and rain drops. */
#pragma once
#include "../host/atsapi.h"

void InitWindshield();
void DestroyWindshield();
void AnimateWindshield();
void WindshieldKeyPressed(int32_t key);
void WindshieldBeacon(const ATS_BEACONDATA &beacon);
