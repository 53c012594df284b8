/* Who placed each request in force, and what the plug-in refused: the
 * native library's two exports beyond the sixteen, so that a host on the
 * desk can say why a handle is where it is. The Windows DLLs do not have
 * them; the Windows desk host calls the same functions in its own copy of
 * the plug-in's code. */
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

/* What the driver tried that the plug-in refused, and why: the native
 * library's second export beyond the sixteen. */
enum AtsRefusalReason : int32_t {
    ATS_REFUSED_TPWS_RESET_MOVING,  /* a TPWS reset while the train moves */
    ATS_REFUSED_TPWS_RESET_EARLY,   /* value: ms of the stop delay left */
    ATS_REFUSED_TPWS_OVERRIDE,      /* value: 1 a TPWS brake demand, 2 the start-up test */
    ATS_REFUSED_AWS_NO_WARNING,     /* an AWS acknowledge with nothing to acknowledge */
    ATS_REFUSED_AWS_BRAKE_MOVING,   /* the AWS brake goes only at a stand */
    ATS_REFUSED_GEAR_POWER_ON,      /* value: the driver's power notch */
    ATS_REFUSED_GEAR_AT_END,        /* value: gear; of: gears */
    ATS_REFUSED_REVERSER_MOVING,    /* value: the position asked for */
    ATS_REFUSED_POWER_DOORS_OPEN,   /* value: the notch asked for */
};

struct AtsRefusal {
    int32_t serial; /* 1 for the first noted since the library was loaded */
    int32_t reason; /* AtsRefusalReason */
    int32_t value, of;
};

/* Writes up to capacity records of the latest refusals, oldest first, and
 * returns how many it holds (at most 16: a host reads them after each
 * event, by the serial numbers it has not seen). */
#define ATS_REFUSALS_EXPORT "AtsRefusals"
typedef int32_t (*AtsRefusalsFunction)(AtsRefusal *out, int32_t capacity);
