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
 * steps of so many metres (of the unit's), resolved at initialisation,
 * with the count last shown. Slots beyond the elements repeat the last
 * one, the finest: writing its count again changes nothing, and every
 * frame then writes all slots without counting them. */
enum { METER_SLOTS = 5 };
static struct {
    int32_t index;
    int32_t count;
    double step;
} meterElements[METER_SLOTS];
static int meterElementCount = 0;
static double meterUnit = 1.0;

/* Distances known to give the counts held: no count falls as the distance
 * grows, so every distance between two that give them gives them too, and
 * a frame inside the band only writes them again. Empty while low is
 * above high. */
static double meterLow = INFINITY;
static double meterHigh = -INFINITY;

static void ResolveTravelMeter()
{
    static const struct {
        ConfigKey key;
        double step;
    } elements[] = {
        {K_travelmeter100, 100000.0}, {K_travelmeter10, 10000.0}, {K_travelmeter1, 1000.0},
        {K_travelmeter01, 100.0},     {K_travelmeter001, 10.0},
    };
    static_assert(sizeof elements / sizeof elements[0] == METER_SLOTS, "a slot per element");
    meterElementCount = 0;
    meterLow = INFINITY;
    meterHigh = -INFINITY;
    if (Opt(K_travelmetermode) == -1)
        return;
    for (const auto &element : elements) {
        int32_t index = Opt(element.key);
        /* An element outside the panel would write nothing. */
        if (index >= 0 && index < ATS_ARRAY_SIZE)
            meterElements[meterElementCount++] = {index, 0, element.step};
    }
    if (meterElementCount > 0)
        for (int i = meterElementCount; i < METER_SLOTS; i++)
            meterElements[i] = meterElements[meterElementCount - 1];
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

/* Whether the distance gives the counts held. */
static bool MeterShows(double distance)
{
    for (int i = 0; i < METER_SLOTS; i++)
        if (Truncate(distance / meterElements[i].step) != meterElements[i].count)
            return false;
    return true;
}

/* The counts at the distance, and a band around it: the finest element's
 * step bounds the cell the distance lies in, and each end of it, drawn in
 * a little so that the division's rounding cannot reach the next count,
 * joins the band only where it shows the same counts. */
static void CountTravelMeter(double distance)
{
    for (int i = 0; i < METER_SLOTS; i++)
        meterElements[i].count = Truncate(distance / meterElements[i].step);
    meterLow = distance;
    meterHigh = distance;
    double step = meterElements[METER_SLOTS - 1].step;
    double whole = std::trunc(distance / step);
    double low = (distance < 0 ? whole - 1 : whole) * step + step * 1e-6;
    double high = (distance < 0 ? whole : whole + 1) * step - step * 1e-6;
    if (low < distance && MeterShows(low))
        meterLow = low;
    if (high > distance && MeterShows(high))
        meterHigh = high;
}

static void ShowTravelMeter()
{
    if (meterElementCount == 0)
        return;
    double distance = gState.location / meterUnit;
    if (!(distance >= meterLow && distance <= meterHigh))
        CountTravelMeter(distance);
    int32_t *panel = gPanel;
    for (int i = 0; i < METER_SLOTS; i++)
        panel[meterElements[i].index] = meterElements[i].count;
}

void RunMiscellaneous()
{
    int32_t lamp = Opt(K_klaxonindicator);
    if (lamp != -1 && hornTimer != -1 && tOn(hornTimer, gState.time, hornDuration))
        SetPanel(lamp, 0);
    ShowTravelMeter();
}
