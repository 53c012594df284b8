/*
 * Turns the run's numbers into the words its output shows. Values without a word fall back to the
 * number itself, so an unexpected one stays visible. The two beacon functions differ here:
 * BeaconMeaning gives nullptr, which callers must test, while BeaconMark always gives a text.
 */
#include "run/words.h"

#include <cstdio>

#include "check/keyinfo.h"
#include "plugin/host/atsapi.h"

std::string Fixed(double value, int decimals)
{
    char text[64];
    // snprintf cuts the text at 63 characters instead of overrunning the buffer.
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string ReverserText(int32_t position)
{
    return position == 1 ? "forward" : position == 0 ? "neutral" : position == -1 ? "reverse"
                                                                               : std::to_string(position);
}

std::string SoundText(int32_t value)
{
    return value == SoundPlayLooping ? "loop" : value == SoundPlayOnce ? "once"
                                            : value == SoundStop       ? "stop"
                                                                       : std::to_string(value);
}

std::string HostKeyText(int32_t code)
{
    const char *name = HostKeyName(code);
    return name ? name : "code " + std::to_string(code);
}

const char *BeaconMeaning(int32_t type)
{
    switch (type) {
    case 20: return "power gap";
    case 21: return "rain";
    case 22: return "filling point";
    case 23: return "door side";
    case 44000: return "AWS magnet";
    case 44001: return "AWS magnet, always warns";
    case 44002: return "TPWS overspeed sensor of a signal";
    case 44003: return "TPWS train stop";
    case 44004: return "TPWS overspeed sensor";
    }
    return nullptr;
}

const char *BeaconMark(int32_t type)
{
    // Marks are coarser than meanings: 44000 and 44001 share one, as do 44002 and 44004. A type
    // added to BeaconMeaning needs its case here too, or it is marked plain "beacon".
    switch (type) {
    case 20: return "gap";
    case 21: return "rain";
    case 22: return "filling";
    case 23: return "door side";
    case 44000: case 44001: return "AWS";
    case 44002: case 44004: return "TPWS OSS";
    case 44003: return "TPWS TSS";
    }
    return "beacon";
}
