/* What every device shares: interval timers, indicator lamps (steady or
 * blinking) and the guarded writers of the host's arrays. */
#include "tools.h"

#include "atsplugin.h"

int32_t tFirings(int32_t &timer, int32_t now, int32_t interval, int32_t limit)
{
    int32_t firings = 0;
    if (interval <= 0 || timer == 0) {
        /* Rare settings: the step-by-step way, which wraps as tOn does. */
        while (firings < limit && tOn(timer, now, interval))
            firings++;
        return firings;
    }
    int32_t behind = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(timer));
    if (behind < interval)
        return 0;
    firings = behind / interval < limit ? behind / interval : limit;
    timer = static_cast<int32_t>(static_cast<uint32_t>(timer) +
                                 static_cast<uint32_t>(firings) * static_cast<uint32_t>(interval));
    return firings;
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

static uint32_t randState = 1;

int32_t Rand()
{
    randState = randState * 214013u + 2531011u;
    return static_cast<int32_t>((randState >> 16) & 0x7fff);
}
