/* What every device shares: interval timers, indicator lamps (steady or
 * blinking) and the guarded writers of the host's arrays. */
#pragma once
#include <cmath>
#include <cstdint>

#include "../config/confload.h"
#include "atsplugin.h"

/* Interval timer on the host's clock: 0 is not started (the call starts
 * it); a firing advances the timer by exactly one interval. Inline, since
 * every device asks it every frame. */
inline bool tOn(int32_t &timer, int32_t now, int32_t interval)
{
    if (timer == 0) {
        timer = now;
        return false;
    }
    /* Differences and advances wrap like the host's 32-bit clock. */
    if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(timer)) < interval)
        return false;
    timer = static_cast<int32_t>(static_cast<uint32_t>(timer) + static_cast<uint32_t>(interval));
    return true;
}

int32_t tFiringsStepwise(int32_t &timer, int32_t now, int32_t interval, int32_t limit);

/* The firings that calls of tOn in a row would make before the first that
 * does not fire, at most limit of them, with the timer left as they leave
 * it: a timer far behind catches up in one division, not a call a step. */
inline int32_t tFirings(int32_t &timer, int32_t now, int32_t interval, int32_t limit)
{
    if (interval <= 0 || timer <= 0)
        return tFiringsStepwise(timer, now, interval, limit);
    int32_t behind = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(timer));
    if (behind < interval)
        return 0;
    int32_t firings = behind / interval < limit ? behind / interval : limit;
    timer = static_cast<int32_t>(static_cast<uint32_t>(timer) +
                                 static_cast<uint32_t>(firings) * static_cast<uint32_t>(interval));
    return firings;
}

/* A panel lamp, steady or blinking, tied to a settings key whose first value
 * is the panel index and whose second value, if any, is the blink period. */
struct Indicator {
    const ConfigValue *setting;
    int32_t showValue;
    int32_t blinkTimer; /* -1: steady */
    bool lit;
};

Indicator NewIndicator(ConfigKey key, int32_t showValue);

/* Every panel and sound write goes through these: an index outside the
 * host's 256 elements (-1 for "none" among them) writes nothing. Inline,
 * since a frame makes many of them. */
inline void SetPanel(int32_t index, int32_t value)
{
    if (index >= 0 && index < ATS_ARRAY_SIZE)
        gPanel[index] = value;
}

inline void SetSound(int32_t index, int32_t value)
{
    if (index >= 0 && index < ATS_ARRAY_SIZE)
        gSound[index] = value;
}

/* The lamp's step in a frame: blinking, and what it shows. */
inline void ShowIndicator(Indicator &indicator)
{
    int32_t index = indicator.setting->value;
    if (index == -1)
        return;
    /* A steady lamp does not look for a period. */
    if (indicator.blinkTimer != -1) {
        const ConfigValue *period = indicator.setting->next;
        if (period && tOn(indicator.blinkTimer, gState.time, period->value))
            indicator.lit = !indicator.lit;
    }
    SetPanel(index, indicator.lit ? indicator.showValue : 0);
}

/* Settings can hold any 32-bit value: arithmetic on them runs in 64 bits
 * and comes back saturated; floating-point results come back truncated
 * toward zero, held in range, NaN as 0. */
inline int32_t Saturate(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

inline int32_t Truncate(double value)
{
    /* Inside the range the conversion alone; NaN fails both tests. */
    if (value > -2147483649.0 && value < 2147483648.0)
        return static_cast<int32_t>(value);
    return std::isnan(value) ? 0 : value > 0 ? INT32_MAX : INT32_MIN;
}

/* The plug-in's own pseudo-random generator (the classic rand sequence,
 * 0 ... 32767), never seeded, identical in every build. */
int32_t Rand();
