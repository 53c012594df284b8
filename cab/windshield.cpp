/* Windscreen wipers and rain drops. */
#include "windshield.h"

void InitWindshield() {}
void DestroyWindshield() {}
void AnimateWindshield() {}
void WindshieldKeyPressed(int32_t) {}
void WindshieldBeacon(const ATS_BEACONDATA &) {}
