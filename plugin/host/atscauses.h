/* Who placed each request in force: the native library's one export beyond
 * the sixteen, so that a host on the desk can say why a handle is where it
 * is. The Windows DLLs do not have it. */
#pragma once
#include <cstdint>

enum AtsRequestKind : int32_t { ATS_REQUEST_BRAKE, ATS_REQUEST_POWER, ATS_REQUEST_REVERSER };

/* value and of say more where the device has a figure for it (see each). */
enum AtsRequestSource : int32_t {
    ATS_BY_DRIVER,
    ATS_BY_AWS,             /* value: the time allowed to acknowledge, ms */
    ATS_BY_TPWS,            /* value: beacon type that tripped; of: its speed limit */
    ATS_BY_VIGILANCE,       /* value: the time allowed after the lamp, ms */
    ATS_BY_OVERSPEED,       /* value: speed, km/h; of: the overspeed limit */
    ATS_BY_DOORS,
    ATS_BY_POWER_GAP,       /* value: pickups in gaps; of: pickups */
    ATS_BY_REMINDER,
    ATS_BY_NEUTRAL_REVERSER,
    ATS_BY_REVERSER_LOCK,
    ATS_BY_TRACTION_INTERLOCK, /* no request: the latch that holds power at 0 */
    ATS_BY_GEARBOX,         /* value: gear; of: gears */
    ATS_BY_FUEL,
    ATS_BY_TEMPERATURE,     /* value: temperature; of: the overheat limit */
    ATS_BY_CUTOFF,          /* value: cut-off, % */
    ATS_BY_BOILER,          /* value: pressure; of: the full pressure */
    ATS_BY_STEAM_REVERSER,
};

struct AtsRequest {
    int32_t kind;   /* AtsRequestKind */
    int32_t notch;  /* or reverser position */
    int32_t count;  /* requests of this device at this notch */
    int32_t source; /* AtsRequestSource */
    int32_t value, of;
};

/* Writes up to capacity records of the requests in force (count above 0)
 * and returns how many there are. */
#define ATS_REQUESTS_EXPORT "AtsRequests"
typedef int32_t (*AtsRequestsFunction)(AtsRequest *out, int32_t capacity);
