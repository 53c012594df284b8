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
