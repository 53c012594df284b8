/* Handle arbitration: the one place where the effective brake, power and
 * reverser are decided from the requests of the driver and every device. */
#pragma once
#include <cstdint>

#include "../host/atscauses.h"

void InitTrainControl(int32_t initialBrakeMode);
void DestroyTrainControl();

/* Place (on) or withdraw (!on) one request for a notch or position. The
 * source and its figures are only noted beside the counters: they never
 * change what the counters decide. */
void OperateBrake(int32_t notch, bool on, AtsRequestSource source, int32_t value = 0,
                  int32_t of = 0);
void OperatePower(int32_t notch, bool on, AtsRequestSource source, int32_t value = 0,
                  int32_t of = 0);
void OperateReverser(int32_t position, bool on, AtsRequestSource source);
/* A standing power request now held for another reason: only the note. */
void RetagPowerRequest(int32_t notch, AtsRequestSource from, AtsRequestSource to, int32_t value,
                       int32_t of);

void SetBrakeHandle(int32_t notch);
void SetPowerHandle(int32_t notch);
void SetReverserHandle(int32_t position);

/* The notch counts the counters were sized with at the last initialisation.
 * Devices request by these, so a request and its withdrawal always name the
 * same notch even if the host sends new vehicle data in between. */
int32_t ServiceBrakeNotch();   /* full service */
int32_t EmergencyBrakeNotch(); /* full service + 1 */
int32_t PowerNotchCount();

/* Request counters, for checks of the pairing; 0 for notches out of range. */
int32_t BrakeRequests(int32_t notch);
int32_t PowerRequests(int32_t notch);
int32_t ReverserRequests(int32_t position);

/* The requests in force with their sources, and the traction-interlock
 * latch while it holds the power at 0; returns how many there are. */
int32_t ListRequests(AtsRequest *out, int32_t capacity);
