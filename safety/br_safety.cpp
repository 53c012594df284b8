/* AWS and TPWS train protection. */
#include "br_safety.h"

// Every hook here has an empty body, so calling one changes no state.
void InitBRSafety() {}
void DestroyBRSafety() {}
void BRSafety() {}
void BRSafetyKeyPressed(int32_t) {}
void BRSafetyKeyReleased(int32_t) {}
void BRSafetyReverserMovedOff() {}
void SetBRSafetyStatus(const ATS_BEACONDATA &) {}
