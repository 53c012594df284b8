/* The cab's other devices: door lamps, horn lamp and travel meter. */
#pragma once
#include "../host/atsapi.h"

void InitMiscellaneous();
void DestroyMiscellaneous();
void RunMiscellaneous();
void setDoorState(bool open);
void setDoorSide(int32_t side);
void hornSounded(int32_t hornType);
