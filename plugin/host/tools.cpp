/* What every device shares: interval timers, indicator lamps (steady or
 * blinking) and the guarded writers of the host's arrays. */
#include "tools.h"

#include <cmath>

#include "atsplugin.h"

bool tOn(int32_t &timer, int32_t now, int32_t interval)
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

Indicator NewIndicator(ConfigKey key, int32_t showValue)
{
    return Indicator{&gOpts[key], showValue, -1, false};
}

void ShowIndicator(Indicator &indicator)
{
    int32_t index = indicator.setting->value;
    if (index == -1)
        return;
    const ConfigValue *period = indicator.setting->next;
    if (indicator.blinkTimer != -1 && period &&
        tOn(indicator.blinkTimer, gState.time, period->value))
        indicator.lit = !indicator.lit;
    SetPanel(index, indicator.lit ? indicator.showValue : 0);
}

int32_t Saturate(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

int32_t Truncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

static uint32_t randState = 1;

int32_t Rand()
{
    randState = randState * 214013u + 2531011u;
    return static_cast<int32_t>((randState >> 16) & 0x7fff);
}
