/* The page's messages (docs/cab.md) read and checked against the train:
 * a message that is no JSON, of a type not known, or with a value out of
 * the train's range is refused with the reason, never clamped. */
#pragma once
#include <optional>
#include <string>

#include "run/route.h"

struct PageMessage {
    enum Kind { DRIVE, HORN, DOORS, PLACE_BEACON, PLACE_SIGNAL, PAUSE, RUN, STEP, RATE };
    Kind kind = DRIVE;
    DriverAction action; /* DRIVE: keys and handles; HORN: the horn on press; DOORS */
    int horn = 0;        /* HORN: which; down says whether it is held */
    bool down = false;
    RouteBeacon beacon{}; /* PLACE_BEACON: at is metres ahead of the train */
    int32_t aspect = 0;   /* PLACE_SIGNAL */
    int rate = 1;         /* RATE */
};

/* The message, or none with why set. */
std::optional<PageMessage> ReadPageMessage(const std::string &text, const Train &train,
                                           std::string &why);
