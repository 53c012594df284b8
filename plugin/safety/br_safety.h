/* AWS and TPWS train protection. */
#pragma once
#include "../host/atsapi.h"

void InitBRSafety();
void DestroyBRSafety();
void BRSafety();
void BRSafetyKeyPressed(int32_t key);
void BRSafetyKeyReleased(int32_t key);
/* Acts only while the startup test is pending; the AWS acknowledge key ends it. */
void BRSafetyReverserMovedOff();
void SetBRSafetyStatus(const ATS_BEACONDATA &beacon);
