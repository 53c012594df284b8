/* Overspeed control. */
#include "speedcontrol.h"

// The passed speed is ignored, and no call keeps state.
void InitSpeedControl() {}
void DestroySpeedControl() {}
void CheckSpeed(float) {}
