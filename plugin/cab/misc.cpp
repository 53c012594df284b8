/* The cab's other devices: door lamps, horn lamp and travel meter. */
#include "misc.h"

#include "../config/confload.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"

/* -1 and 1 name the two sides, 2 both, 0 none. It outlives initialisations:
 * the side was announced by a beacon the train will not pass again. */
static int8_t doorSide = 0;
static bool doorOpen = true;
static int32_t hornTimer = -1; /* -1: no blast has lit the lamp */
static int32_t hornDuration = 0;

static void setDoorIndicators()
{
    int32_t first = Opt(K_doorindicator);
    if (first == -1)
        return;
    const ConfigValue *second = gOpts[K_doorindicator].next;
    if (doorSide == 0 || !doorOpen) {
        SetPanel(first, 0);
        if (second)
            SetPanel(second->value, 0);
        return;
    }
    /* A side the doors did not open on keeps its lamp as it was. */
    if (doorSide == -1 || doorSide == 2)
        SetPanel(first, 1);
    if ((doorSide == 1 || doorSide == 2) && second)
        SetPanel(second->value, 1);
}

void setDoorState(bool open)
{
    doorOpen = open;
    setDoorIndicators();
}

void setDoorSide(int32_t side)
{
    if (side < -1 || side > 2)
        return;
    doorSide = static_cast<int8_t>(side);
    /* While moving, the new side shows at the next door event. */
    if (gState.speed == 0.0f)
        setDoorIndicators();
}

/* The travel meter's elements with a panel index, each counting whole
 * steps of so many metres (of the unit's), resolved at initialisation. */
static struct {
    int32_t index;
    double step;
} meterElements[5];
static int meterElementCount = 0;
static double meterUnit = 1.0;

static void ResolveTravelMeter()
{
    static const struct {
        ConfigKey key;
        double step;
    } elements[] = {
        {K_travelmeter100, 100000.0}, {K_travelmeter10, 10000.0}, {K_travelmeter1, 1000.0},
        {K_travelmeter01, 100.0},     {K_travelmeter001, 10.0},
    };
    meterElementCount = 0;
    if (Opt(K_travelmetermode) == -1)
        return;
    for (const auto &element : elements) {
        int32_t index = Opt(element.key);
        /* An element outside the panel would write nothing. */
        if (index >= 0 && index < ATS_ARRAY_SIZE)
            meterElements[meterElementCount++] = {index, element.step};
    }
    /* Kilometres per mile in single precision, as the meters have always
     * shown it (slightly below 1.609). */
    meterUnit = Opt(K_travelmetermode) == 1 ? 1.609f : 1.0f;
}

void InitMiscellaneous()
{
    doorOpen = true;
    setDoorIndicators();
    hornTimer = -1;
    hornDuration = 0;
    ResolveTravelMeter();
}

void DestroyMiscellaneous() {}

void hornSounded(int32_t hornType)
{
    int32_t lamp = Opt(K_klaxonindicator);
    int valuesListed = OptCount(K_klaxonindicator);
    /* The duration of each horn type is the value after the lamp's index. */
    if (lamp == -1 || hornType < 0 || hornType > 1 || valuesListed < hornType + 2)
        return;
    hornTimer = gState.time;
    hornDuration = OptAt(K_klaxonindicator, hornType + 1, 0);
    SetPanel(lamp, 1);
}

/* Within ten times the 32-bit range every element's count converts as it
 * is, the finest element counting tens of metres; beyond it, or for NaN,
 * each is held in range. */
static void ShowTravelMeter()
{
    if (meterElementCount == 0)
        return;
    double distance = gState.location / meterUnit;
    int32_t *panel = gPanel;
    if (distance > -21474836480.0 && distance < 21474836470.0) {
        for (int i = 0; i < meterElementCount; i++)
            panel[meterElements[i].index] = static_cast<int32_t>(distance / meterElements[i].step);
        return;
    }
    for (int i = 0; i < meterElementCount; i++)
        panel[meterElements[i].index] = Truncate(distance / meterElements[i].step);
}

void RunMiscellaneous()
{
    int32_t lamp = Opt(K_klaxonindicator);
    if (lamp != -1 && hornTimer != -1 && tOn(hornTimer, gState.time, hornDuration))
        SetPanel(lamp, 0);
    ShowTravelMeter();
}
