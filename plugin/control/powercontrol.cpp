/* Power-supply gaps and the driver's reminder.
 *
 * Every gap beacon passed going forwards adds one record per pickup; each
 * frame follows the pickups into and out of the gaps and cuts or limits the
 * power through the arbitration. A record normally lives until its pickup
 * has left the gap beyond its end. Records the train never finishes
 * (backed out of, or never reached because the train reversed) would stay
 * until the next initialisation; so that shunting over a gap beacon cannot
 * grow the list without end, it holds at most MAX_GAPS records, and a full
 * list makes room by dropping its oldest record that is not entered (such
 * a record holds no request, so nothing is left unpaired). If every record
 * is entered, the new one is not made. */
#include "powercontrol.h"

#include <new>

#include "../config/confload.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"
#include "traincontrol.h"

struct Gap {
    double start; /* location at which the pickup reaches the gap */
    uint32_t length;
    bool entered;
    Gap *next;
};

/* Far more than any train's pickups in the gaps ahead of and under it. */
static const int MAX_GAPS = 4096;

static Gap *gaplist = nullptr;
static Gap **gapTail = &gaplist; /* link at which the next record goes */
static int gapCount = 0;
static int pickupPoints = 1;
static int gappedPickups = 0; /* entered records, behaviours 1 and 3 */
static bool gapCut = false;   /* behaviour 3's cut is in force */
static bool reminder = false;

static void FreeGaps()
{
    while (gaplist) {
        Gap *next = gaplist->next;
        delete gaplist;
        gaplist = next;
    }
    gapTail = &gaplist;
    gapCount = 0;
}

/* Frees the record that link points at; link then holds its successor. */
static void UnlinkGap(Gap **link)
{
    Gap *gap = *link;
    *link = gap->next;
    if (gapTail == &gap->next)
        gapTail = link;
    delete gap;
    gapCount--;
}

void InitPowerControl()
{
    /* The arbitration has just discarded every request: nothing to withdraw. */
    FreeGaps();
    gappedPickups = 0;
    gapCut = false;
    reminder = false;
    pickupPoints = OptCount(K_powerpickuppoints);
    SetPanel(Opt(K_powerindicator), 1);
}

void DestroyPowerControl()
{
    FreeGaps();
}

/* Frees the oldest record without a pickup in its gap; false if none. */
static bool DropOldestIdleGap()
{
    for (Gap **link = &gaplist; *link; link = &(*link)->next) {
        if (!(*link)->entered) {
            UnlinkGap(link);
            return true;
        }
    }
    return false;
}

static void AppendGap(double start, uint32_t length)
{
    if (gapCount >= MAX_GAPS && !DropOldestIdleGap())
        return;
    Gap *gap = new (std::nothrow) Gap{start, length, false, nullptr};
    if (!gap)
        return;
    *gapTail = gap;
    gapTail = &gap->next;
    gapCount++;
}

static void CreateGap(int32_t length)
{
    for (const ConfigValue *offset = &gOpts[K_powerpickuppoints]; offset; offset = offset->next)
        AppendGap(gState.location + offset->value, static_cast<uint32_t>(length));
}

void PowerBeacon(const ATS_BEACONDATA &beacon)
{
    /* A gap is announced only to a train running into it. */
    if (beacon.type != 20 || Opt(K_powergapbehaviour) == 0 || beacon.optional == 0 ||
        !(gState.speed > 0.0f))
        return;
    CreateGap(beacon.optional);
}

/* The notch the power is limited to with g pickups in gaps: the share of
 * notches removed is rounded, halves upwards. In whole numbers, as
 * (2 n g + p) / 2p, so that a half is never a float's rounding short of it
 * (7 of 10 pickups on 45 notches remove 32) whatever the host's rounding
 * mode. More pickups gapped than the train has (overlapping gaps) give a
 * negative notch, which the arbitration ignores for the request and the
 * withdrawal alike. */
static int32_t LimitNotch(int g)
{
    int64_t notches = PowerNotchCount();
    int64_t pickups = pickupPoints;
    return static_cast<int32_t>(notches - (2 * notches * g + pickups) / (2 * pickups));
}

/* Power is available while some pickup is out of every gap; overlapping
 * gaps can count more pickups in gaps than the train has. */
static void ShowProportionalLamp()
{
    SetPanel(Opt(K_powerindicator), gappedPickups < pickupPoints ? 1 : 0);
}

static void EnterGap()
{
    switch (Opt(K_powergapbehaviour)) {
    case 2:
        OperatePower(0, true, ATS_BY_POWER_GAP, 1, pickupPoints);
        SetPanel(Opt(K_powerindicator), 0);
        break;
    case 3:
        gappedPickups++;
        if (gappedPickups == pickupPoints && !gapCut) {
            OperatePower(0, true, ATS_BY_POWER_GAP, gappedPickups, pickupPoints);
            gapCut = true;
            SetPanel(Opt(K_powerindicator), 0);
        }
        break;
    default:
        gappedPickups++;
        OperatePower(LimitNotch(gappedPickups), true, ATS_BY_POWER_GAP, gappedPickups, pickupPoints);
        ShowProportionalLamp();
        break;
    }
}

static void ExitGap()
{
    switch (Opt(K_powergapbehaviour)) {
    case 2:
        OperatePower(0, false, ATS_BY_POWER_GAP);
        SetPanel(Opt(K_powerindicator), 1);
        break;
    case 3:
        gappedPickups--;
        if (gappedPickups == 0 && gapCut) {
            OperatePower(0, false, ATS_BY_POWER_GAP);
            gapCut = false;
            SetPanel(Opt(K_powerindicator), 1);
        }
        break;
    default:
        /* Withdraw the limit placed when the count rose to this level. */
        OperatePower(LimitNotch(gappedPickups), false, ATS_BY_POWER_GAP);
        gappedPickups--;
        ShowProportionalLamp();
        break;
    }
}

/* At most one transition per record and frame; true on an exit. An entry
 * wins even beyond the gap's end, so a gap passed within one frame still
 * cuts for that frame. */
static bool FollowPickup(Gap &gap, float speed, double location)
{
    double end = gap.start + gap.length;
    if (speed > 0.0f && location > gap.start && !gap.entered) {
        gap.entered = true;
        EnterGap();
        return false;
    }
    bool leavesAhead = speed > 0.0f && location > end && gap.entered;
    bool backsOut = speed < 0.0f && location < gap.start && gap.entered;
    if (!leavesAhead && !backsOut)
        return false;
    gap.entered = false;
    ExitGap();
    return true;
}

void PowerControl()
{
    float speed = gState.speed;
    double location = gState.location;
    if (Opt(K_powergapbehaviour) == 0 || !gaplist)
        return;
    if (speed == 0.0f)
        return;
    Gap **link = &gaplist;
    while (*link) {
        Gap *gap = *link;
        if (FollowPickup(*gap, speed, location) && location > gap->start + gap->length)
            UnlinkGap(link);
        else
            link = &gap->next;
    }
}

void PowerControlKeyPressed(int32_t key)
{
    int32_t reminderKey = Opt(K_reminderkey);
    if (reminderKey == -1 || key != reminderKey)
        return;
    reminder = !reminder;
    OperatePower(0, reminder, ATS_BY_REMINDER);
    SetPanel(Opt(K_reminderindicator), reminder ? 1 : 0);
}
