/* What every device shares: interval timers, indicator lamps (steady or
 * blinking) and the guarded writers of the host's arrays. */
#pragma once
#include <cstdint>

#include "../config/confload.h"
#include "atsplugin.h"

/* Interval timer on the host's clock: 0 is not started (the call starts
 * it); a firing advances the timer by exactly one interval. */
bool tOn(int32_t &timer, int32_t now, int32_t interval);

/* A panel lamp, steady or blinking, tied to a settings key whose first value
 * is the panel index and whose second value, if any, is the blink period. */
struct Indicator {
    const ConfigValue *setting;
    int32_t showValue;
    int32_t blinkTimer; /* -1: steady */
    bool lit;
};

Indicator NewIndicator(ConfigKey key, int32_t showValue);
void ShowIndicator(Indicator &indicator);

/* Every panel and sound write goes through these: an index outside the
 * host's 256 elements (-1 for "none" among them) writes nothing. Inline,
 * since a frame makes many of them. The mark is read only by the first
 * frame after an initialisation; setting it always is cheaper than asking
 * which array is in use. */
inline void SetPanel(int32_t index, int32_t value)
{
    if (index >= 0 && index < ATS_ARRAY_SIZE) {
        gPanel[index] = value;
        gPanelWritten[index] = true;
    }
}

inline void SetSound(int32_t index, int32_t value)
{
    if (index >= 0 && index < ATS_ARRAY_SIZE) {
        gSound[index] = value;
        gSoundWritten[index] = true;
    }
}

/* Settings can hold any 32-bit value: arithmetic on them runs in 64 bits
 * and comes back saturated; floating-point results come back truncated
 * toward zero, held in range, NaN as 0. */
int32_t Saturate(int64_t value);
int32_t Truncate(double value);

/* The plug-in's own pseudo-random generator (the classic rand sequence,
 * 0 ... 32767), never seeded, identical in every build. */
int32_t Rand();
