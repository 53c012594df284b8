#include "run/words.h"

#include <cstdio>

#include "plugin/host/atsapi.h"

std::string Fixed(double value, int decimals)
{
    char text[64];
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
