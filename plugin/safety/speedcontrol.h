/* Overspeed control. */
#pragma once

void InitSpeedControl();
void DestroySpeedControl();
/* Does nothing while the whole km/h equal the last evaluated value. */
void CheckSpeed(float speed);
