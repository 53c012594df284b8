/* Door lamps, horn lamp and travel meter. */
#include "misc.h"

void InitMiscellaneous() {}
void DestroyMiscellaneous() {}
void RunMiscellaneous() {}
void setDoorState(bool) {}
void setDoorSide(int32_t) {}
void hornSounded(int32_t) {}
