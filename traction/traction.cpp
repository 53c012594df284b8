/* Diesel and steam traction models. */
#include "traction.h"

void InitTraction() {}
void DestroyTraction() {}
void RunTraction() {}
void TractionKeyPressed(int32_t) {}
void TractionSetData(const ATS_BEACONDATA &) {}
