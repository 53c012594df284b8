/* What every device shares: interval timers, indicator lamps (steady or
 * blinking) and the guarded writers of the host's arrays. */
#include "tools.h"

#include "atsplugin.h"

/* Rare settings (a timer not started, an interval of 0 or less) and a
 * timer at or below 0, whose catch-up may land on 0, the not-started mark
 * that stops it: call by call, wrapping as tOn does. */
int32_t tFiringsStepwise(int32_t &timer, int32_t now, int32_t interval, int32_t limit)
{
    int32_t firings = 0;
    while (firings < limit && tOn(timer, now, interval))
        firings++;
    return firings;
}

Indicator NewIndicator(ConfigKey key, int32_t showValue)
{
    return Indicator{&gOpts[key], showValue, -1, false};
}

static uint32_t randState = 1;

int32_t Rand()
{
    randState = randState * 214013u + 2531011u;
    return static_cast<int32_t>((randState >> 16) & 0x7fff);
}
