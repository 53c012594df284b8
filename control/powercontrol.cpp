/* Power-supply gaps and the driver's reminder. */
#include "powercontrol.h"

void InitPowerControl() {}
void DestroyPowerControl() {}
void PowerControl() {}
void PowerControlKeyPressed(int32_t) {}
void PowerBeacon(const ATS_BEACONDATA &) {}
