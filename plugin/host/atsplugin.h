/* The library-wide copies of the host's records and arrays. */
#pragma once
#include <cstdint>

#include "atsapi.h"

/* The driver's own handle positions as last accepted by the arbitration. */
struct DriverHandles {
    int32_t brake;
    int32_t power;
    int32_t reverser;
};

extern ATS_VEHICLESPEC gTrainspecs;
extern ATS_VEHICLESTATE gState;
extern HandleCommand gHandles;
extern DriverHandles gDriver;
extern int32_t *gPanel;
extern int32_t *gSound;

/* Which elements the writers have touched since the plug-in last pointed
 * them at its private arrays after a frame: what the next frame passes on
 * to host arrays that hold the plug-in's earlier outputs already. */
extern bool gPanelWritten[ATS_ARRAY_SIZE];
extern bool gSoundWritten[ATS_ARRAY_SIZE];

/* The writers point at the private arrays: after Load or an initialisation,
 * until the next frame. */
bool WritingPrivateArrays();
